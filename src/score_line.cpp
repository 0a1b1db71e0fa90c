// Writing score lines: one TAB-separated line per rebuilt entry, appended to
// the score list file.
#include "legacy_record.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends by plain write(2) so that every line is on its way before the next
// one is built and a failed line can be cut off again.
struct score_list {
    int fd;
    const char *path;
};

score_list open_score_list(const char *dst_path)
{
    int fd = open(dst_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        fail("Cannot open %s for writing!\n", dst_path);
    return {fd, dst_path};
}

bool write_all(int fd, const char *p, std::size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// A line either lands whole or not at all: on failure the file is cut back to
// its size before the line, where the file allows that (a device does not).
void append_line(const score_list &list, const std::string &line)
{
    struct stat st;
    bool sized = fstat(list.fd, &st) == 0 && S_ISREG(st.st_mode);
    if (write_all(list.fd, line.data(), line.size()))
        return;
    if (sized && ftruncate(list.fd, st.st_size) != 0) {
        // Nothing more can be done; the message below still tells the user.
    }
    fail("Cannot write to %s!\n", list.path);
}

void close_score_list(const score_list &list)
{
    if (close(list.fd) != 0 && errno != EINTR)
        fail("Cannot write to %s!\n", list.path);
}

void append_entry(const score_list &list, const legacy_record &record, const char *src_path)
{
    std::string escaped = escape_field(name_text(record));
    if (record.score == 0)
        return;
    std::optional<reconstruction> r = reconstruct(record);
    if (!r)
        return;
    std::string word_list = word_list_of(src_path);
    if (word_list.empty())
        fail("Cannot determine word list of %s.\n", src_path);
    append_line(list, format_score_line(record, *r, escaped, word_list));
}

}  // namespace

std::string name_text(const legacy_record &record)
{
    const void *nul = std::memchr(record.name, 0, legacy_name_size);
    std::size_t len = nul ? static_cast<std::size_t>(static_cast<const unsigned char *>(nul) - record.name)
                          : legacy_name_size;
    return std::string(reinterpret_cast<const char *>(record.name), len);
}

std::string escape_field(const std::string &text)
{
    std::string out;
    out.reserve(2 * text.size());
    for (char c : text) {
        if (c == '\t' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string word_list_of(const char *src_path)
{
    std::string path(src_path);
    std::size_t at = path.rfind("high.");
    return at == std::string::npos ? path : path.substr(at + 5);
}

std::string format_score_line(const legacy_record &record, const reconstruction &r,
                              const std::string &escaped_name, const std::string &word_list)
{
    // Both differences and the product are 32-bit in the score list format.
    std::uint32_t rest = static_cast<std::uint32_t>(r.total - r.words);
    std::uint32_t centis = r.duration * 100u;
    std::string line;
    line += std::to_string(record.score) + '\t' + std::to_string(rest) + '\t' +
            std::to_string(r.words) + '\t' + escaped_name + '\t' + word_list +
            "\trule.classic\t" + std::to_string(centis) + "\t0\n";
    return line;
}

void write_score_lines(const legacy_table &table, const char *src_path, const char *dst_path)
{
    score_list list = open_score_list(dst_path);
    try {
        for (const legacy_record &record : table.entries)
            append_entry(list, record, src_path);
    } catch (const std::bad_alloc &) {
        fail("error in calloc\n");
    }
    close_score_list(list);
}
