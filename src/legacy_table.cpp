// Reading the old high-score tables: layout by size, then ten entries.
#include "legacy_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
bool read_all(int fd, unsigned char *buf, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = read(fd, buf, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buf += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The file is opened without blocking, so that a FIFO put in its place after
// the scan took its status cannot hang the run, and it must still be a
// regular file of the size that chose the layout.
outcome read_opened(int fd, const old_file &src, const score_list_file &dst, unsigned char *buf,
                    std::size_t size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return failure{"Cannot retrieve status of %s\n", src.path};
    if (!S_ISREG(st.st_mode) || st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) != size)
        return failure{"Error during read of high score.\n", ""};
    if (outcome o = check_not_new_file(st, dst))
        return o;
    if (!read_all(fd, buf, size))
        return failure{"Error during read of high score.\n", ""};
    return std::nullopt;
}

outcome read_exactly(const old_file &src, const score_list_file &dst, unsigned char *buf, std::size_t size)
{
    const int fd = openat(src.dir_fd, src.name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return failure{"Cannot open %s for reading!\n", src.path};
    outcome result = read_opened(fd, src, dst, buf, size);
    close(fd);
    return result;
}

}  // namespace

// Appending to a file while reading it as an old table would ruin both.
outcome check_not_new_file(const struct stat &old, const score_list_file &dst)
{
    if (same_file(identity_of(old), dst.identity))
        return failure{"%s: new file is one of the old high score files!\n", dst.path};
    return std::nullopt;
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

outcome read_legacy_table(const old_file &src, const score_list_file &dst, legacy_table *table)
{
    *table = legacy_table{};
    if (outcome o = check_not_new_file(src.status, dst))
        return o;
    const legacy_layout *layout =
        src.status.st_size < 0 ? nullptr : layout_for_size(static_cast<std::uint64_t>(src.status.st_size));
    if (!layout)
        return failure{"%s: no valid high score file!\n", src.path};
    std::printf("%s\n", layout->banner);
    std::fflush(stdout);  // the file's progress, before the file is read and its lines written
    unsigned char buf[largest_file];
    if (outcome o = read_exactly(src, dst, buf, layout->file_size))
        return o;
    *table = decode_legacy_table(*layout, buf);
    return std::nullopt;
}

outcome convert_file(const old_file &src, score_list_file &dst)
{
    std::printf("Converting %s -> %s ...\n", src.path, dst.path);
    legacy_table table;
    if (outcome o = read_legacy_table(src, dst, &table))
        return o;
    return write_score_lines(table, src.path, dst);
}
