// Reading the old high-score tables: layout by size, then ten entries.
#include "legacy_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// Neither layout has a header or magic number; the size is all there is.
const legacy_layout layouts[] = {
    {410, 41, 0, 4, 8, 12, 16, 20, "Found high score file for lexidrift < 0.5.0."},
    {440, 44, 4, 8, 0, 12, 16, 20, "Found high score file for lexidrift 0.5.0 - 0.5.3."},
};
constexpr std::size_t largest_file = 440;

std::uint32_t u32_at(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

float f32_at(const unsigned char *p)
{
    std::uint32_t bits = u32_at(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

legacy_record decode_record(const legacy_layout &layout, const unsigned char *p)
{
    legacy_record r{};
    r.score = u32_at(p + layout.score_at);
    r.rate = f32_at(p + layout.rate_at);
    r.aux = u32_at(p + layout.aux_at);
    r.total_rate = f32_at(p + layout.total_rate_at);
    r.error_percent = f32_at(p + layout.error_percent_at);
    std::memcpy(r.name, p + layout.name_at, legacy_name_size);
    return r;
}

// A short read would leave zero fill that looks like real entries, so a file
// that does not deliver all the bytes its size promised is an error.
void read_exactly(const char *src_path, unsigned char *buf, std::size_t size)
{
    std::FILE *f = std::fopen(src_path, "rb");
    if (!f)
        fail("Cannot open %s for reading!\n", src_path);
    std::size_t got = std::fread(buf, 1, size, f);
    bool short_read = got != size || std::ferror(f);
    std::fclose(f);
    if (short_read)
        fail("Error during read of high score.\n");
}

}  // namespace

void fail(const char *fmt, const char *arg)
{
    std::fprintf(stderr, fmt, arg);
    std::exit(1);
}

const legacy_layout *layout_for_size(std::uint64_t size)
{
    for (const legacy_layout &l : layouts)
        if (l.file_size == size)
            return &l;
    return nullptr;
}

legacy_table decode_legacy_table(const legacy_layout &layout, const unsigned char *bytes)
{
    legacy_table t{};
    for (std::size_t i = 0; i < legacy_table_entries; i++)
        t.entries[i] = decode_record(layout, bytes + i * layout.entry_size);
    return t;
}

legacy_table read_legacy_table(const char *src_path)
{
    struct stat st;
    if (stat(src_path, &st) != 0)
        fail("Cannot retrieve status of %s\n", src_path);
    const legacy_layout *layout =
        st.st_size < 0 ? nullptr : layout_for_size(static_cast<std::uint64_t>(st.st_size));
    if (!layout)
        fail("%s: no valid high score file!\n", src_path);
    std::printf("%s\n", layout->banner);
    unsigned char buf[largest_file];
    read_exactly(src_path, buf, layout->file_size);
    return decode_legacy_table(*layout, buf);
}

void convert_file(const char *src_path, const char *dst_path)
{
    std::printf("Converting %s -> %s ...\n", src_path, dst_path);
    legacy_table table = read_legacy_table(src_path);
    write_score_lines(table, src_path, dst_path);
}
