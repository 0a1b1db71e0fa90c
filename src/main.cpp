// score-convert: append the scores of old lexidrift high-score files to a
// new score list file.
#include "legacy_record.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t path_buffer_size = 1024;

[[noreturn]] void fail(const failure &f)
{
    std::fprintf(stderr, f.format, f.arg);
    std::exit(1);
}

bool is_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

// A descriptor 0, 1 or 2 left closed by the caller would be taken by the
// score list when it is opened, and progress or failure messages would land
// in the list. Without /dev/null (a bare container) the run cannot go on.
outcome keep_standard_descriptors_open()
{
    for (int fd = 0; fd <= 2; fd++)
        if (!is_open(fd) && open("/dev/null", O_RDWR) != fd)
            return failure{"Cannot open %s for a closed standard descriptor!\n", "/dev/null"};
    return std::nullopt;
}

// A write past the file size limit, or to a pipe whose reader has gone, must
// fail like any other write, with its message, instead of ending the run
// without one.
void ignore_write_signals()
{
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

// Linux hands a program started with no arguments at all an empty argv[0].
const char *invocation_name(int argc, char **argv)
{
    return argc > 0 && argv[0] && argv[0][0] ? argv[0] : "score-convert";
}

// Standard output or error opened on the score list without O_APPEND writes
// from its own offset, over the lines appended meanwhile. A terminal, a pipe
// or a file opened for appending (>>) is fine.
outcome check_standard_stream(int fd, const score_list_file &dst, const char *format)
{
    struct stat st;
    if (!dst.identity.known || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const int flags = fcntl(fd, F_GETFL);
    if (flags == -1 || (flags & O_APPEND) || !same_file(identity_of(st), dst.identity))
        return std::nullopt;
    return failure{format, dst.path};
}

outcome check_standard_streams(const score_list_file &dst)
{
    if (outcome o = check_standard_stream(STDOUT_FILENO, dst, "%s: new file is standard output!\n"))
        return o;
    return check_standard_stream(STDERR_FILENO, dst, "%s: new file is standard error!\n");
}

struct directory_scan {
    DIR *dir;
    const char *dir_path;
    char path[path_buffer_size];  // the joined path of the current entry
};

// The next entry, or nullptr at the end; a failing read is not the end, or
// files would go unconverted.
outcome next_entry(directory_scan &scan, const dirent **entry)
{
    errno = 0;
    *entry = readdir(scan.dir);
    if (!*entry && errno != 0)
        return failure{"%s: readdir\n", scan.dir_path};
    return std::nullopt;
}

// A name that qualifies, joined into scan.path; a path that does not fit is
// skipped, never truncated and used.
bool joins_as_candidate(directory_scan &scan, const char *name)
{
    if (std::strncmp(name, "high.", 5) != 0)
        return false;
    const int n = std::snprintf(scan.path, path_buffer_size, "%s/%s", scan.dir_path, name);
    return n >= 0 && static_cast<std::size_t>(n) < path_buffer_size;
}

// The status of the entry, links followed.
outcome status_of(const directory_scan &scan, const dirent &entry, struct stat *st)
{
    if (fstatat(dirfd(scan.dir), entry.d_name, st, 0) != 0)
        return failure{"stat: %s", scan.path};
    return std::nullopt;
}

// The first pass, before anything is written: is the new file one of the
// files the scan would convert? Only a status call can tell (the inode
// numbers a directory lists are not those of files mounted over its entries,
// nor on every filesystem those that a status call gives), and nothing of it
// is kept. Failures are left to the scan proper, which reports them in
// directory order.
outcome check_new_file_not_listed(directory_scan &scan, const score_list_file &dst)
{
    const dirent *entry;
    while (!next_entry(scan, &entry) && entry) {
        struct stat st;
        if (!joins_as_candidate(scan, entry->d_name) || status_of(scan, *entry, &st) || !S_ISREG(st.st_mode))
            continue;
        if (outcome o = check_not_new_file(st, dst))
            return o;
    }
    rewinddir(scan.dir);
    return std::nullopt;
}

// The directory a path's last name is in: dir receives the path up to its
// last slash ("." when it has none), or false when that does not fit, and
// then the kernel refuses the path itself.
bool parent_of(const char *path, char (&dir)[PATH_MAX], const char **name)
{
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (!slash) {
        std::strcpy(dir, ".");
        return true;
    }
    const std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
    if (len >= PATH_MAX)
        return false;
    std::memcpy(dir, path, len);
    dir[len] = '\0';
    return true;
}

// A new file under a name the scan takes, in the directory the scan reads,
// is one of the files it converts whether it exists yet or not: the first
// file's lines would create it there. It is refused by where it is, whatever
// path names that directory; the first pass catches an existing one reached
// in other ways (links). An existing one that is not a regular file (a FIFO)
// is skipped by the scan and may stay there.
outcome check_new_file_outside_scan(directory_scan &scan, const score_list_file &dst)
{
    char dir[PATH_MAX];
    const char *name;
    struct stat scanned, parent;
    if (!dst.regular || !parent_of(dst.path, dir, &name) || !joins_as_candidate(scan, name))
        return std::nullopt;
    if (fstat(dirfd(scan.dir), &scanned) != 0 || stat(dir, &parent) != 0 ||
        !same_file(identity_of(scanned), identity_of(parent)))
        return std::nullopt;
    return failure{"%s: new file is one of the old high score files!\n", dst.path};
}

outcome convert_directory(directory_scan &scan, score_list_file &dst)
{
    for (;;) {
        const dirent *entry;
        if (outcome o = next_entry(scan, &entry))
            return o;
        if (!entry)
            return std::nullopt;
        if (!joins_as_candidate(scan, entry->d_name))
            continue;
        old_file src{dirfd(scan.dir), entry->d_name, scan.path, {}};
        if (outcome o = status_of(scan, *entry, &src.status))
            return o;
        if (!S_ISREG(src.status.st_mode))
            continue;
        if (outcome o = convert_file(src, dst))
            return o;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (outcome o = keep_standard_descriptors_open()) {
        if (!is_open(STDERR_FILENO))
            return 1;  // nowhere to say why
        fail(*o);
    }
    ignore_write_signals();
    // Progress goes out line by line, so that it keeps its place among score
    // lines sent to the same pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    if (argc != 3)
        fail({"usage: %s old_high_dir new_file\n", invocation_name(argc, argv)});
    score_list_file dst = score_list_at(argv[2]);
    if (outcome o = check_standard_streams(dst))
        fail(*o);

    directory_scan scan{opendir(argv[1]), argv[1], {}};
    if (!scan.dir)
        fail({errno == ENOMEM ? "error in calloc\n" : "%s: opendir\n", argv[1]});
    if (outcome o = check_new_file_outside_scan(scan, dst))
        fail(*o);
    if (outcome o = dst.identity.known ? check_new_file_not_listed(scan, dst) : std::nullopt)
        fail(*o);
    if (outcome o = convert_directory(scan, dst))
        fail(*o);
    if (outcome o = close_kept_score_list(dst))
        fail(*o);
    closedir(scan.dir);
    return 0;
}
