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

// Progress held back goes out first, so that on a terminal the failure
// comes after the file it is about.
[[noreturn]] void fail(const failure &f)
{
    std::fflush(stdout);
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

// Where a path leads, followed as open() follows it: to an existing file,
// or, when its last name is not there (a dangling link included), to that
// name in an existing directory, where open() with O_CREAT would make it.
struct destination {
    bool known;
    bool exists;         // an existing file; otherwise a name to be made
    file_identity file;  // the existing file, or the directory of the name
    char name[NAME_MAX + 1];
};

bool same_place(const destination &a, const destination &b)
{
    return a.known && b.known && a.exists == b.exists && same_file(a.file, b.file) &&
           (a.exists || std::strcmp(a.name, b.name) == 0);
}

#ifdef O_PATH
constexpr int lookup_only = O_PATH;  // no permission to read the directory needed
#else
constexpr int lookup_only = O_RDONLY;
#endif

// The directory that path's last name is in, opened relative to base for
// lookups alone, and that name; -1 when the path ends in a directory ("/",
// ".", "..") or the directory cannot be reached.
int open_parent(int base, const char *path, const char **name)
{
    const char *slash = std::strrchr(path, '/');
    *name = slash ? slash + 1 : path;
    if (**name == '\0' || std::strcmp(*name, ".") == 0 || std::strcmp(*name, "..") == 0)
        return -1;
    char dir[PATH_MAX] = ".";
    if (slash) {
        const std::size_t len = slash == path ? 1 : static_cast<std::size_t>(slash - path);
        if (len >= sizeof dir)
            return -1;
        std::memcpy(dir, path, len);
        dir[len] = '\0';
    }
    return openat(base, dir, lookup_only | O_DIRECTORY | O_CLOEXEC);
}

// Links are read, never followed by an open, one at a time, each relative to
// the directory it is in; the directories a path names on the way are left to
// the kernel, which follows links in them as open() would. A chain longer
// than the kernel's own limit leads nowhere, as it does for open().
destination destination_of(int base, const char *path)
{
    constexpr int most_links = 40;
    destination d{};
    char current[PATH_MAX];
    if (std::strlen(path) >= sizeof current)
        return d;
    std::strcpy(current, path);
    int dir = -1;
    for (int links = 0; links <= most_links; links++) {
        const char *name;
        const int parent = open_parent(dir < 0 ? base : dir, current, &name);
        if (dir >= 0)
            close(dir);
        dir = parent;
        struct stat st;
        if (dir < 0)
            return d;
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT && std::strlen(name) < sizeof d.name && fstat(dir, &st) == 0) {
                d = {true, false, identity_of(st), {}};
                std::strcpy(d.name, name);
            }
            break;
        }
        if (!S_ISLNK(st.st_mode)) {
            d = {true, true, identity_of(st), {}};
            break;
        }
        char target[PATH_MAX];
        const ssize_t n = readlinkat(dir, name, target, sizeof target);
        if (n <= 0 || static_cast<std::size_t>(n) >= sizeof target)
            break;
        std::memcpy(current, target, static_cast<std::size_t>(n));
        current[n] = '\0';
    }
    close(dir);
    return d;
}

#ifdef _DIRENT_HAVE_D_TYPE
bool may_be_link(const dirent &entry)
{
    return entry.d_type == DT_LNK || entry.d_type == DT_UNKNOWN;
}
#else
bool may_be_link(const dirent &)
{
    return true;
}
#endif

// An entry that does not lead to an existing file may lead to where the new
// file will be made, which the first file's lines would create before the
// scan reaches the entry.
outcome check_not_link_to_new_file(const directory_scan &scan, const dirent &entry, const destination &made_at,
                                   const score_list_file &dst)
{
    struct stat st;
    if (!may_be_link(entry) || status_of(scan, entry, &st) == std::nullopt)
        return std::nullopt;
    if (same_place(destination_of(dirfd(scan.dir), entry.d_name), made_at))
        return failure{"%s: new file is one of the old high score files!\n", dst.path};
    return std::nullopt;
}

// The first pass, before anything is written: is the new file one of the
// files the scan would convert? Only a status call can tell (the inode
// numbers a directory lists are not those of files mounted over its entries,
// nor on every filesystem those that a status call gives), and nothing of it
// is kept. A new file not there yet can be reached by links alone. Failures
// are left to the scan proper, which reports them in directory order.
outcome check_new_file_not_listed(directory_scan &scan, const score_list_file &dst, const destination &made_at)
{
    if (!dst.identity.known && !made_at.known)
        return std::nullopt;
    const dirent *entry;
    while (!next_entry(scan, &entry) && entry) {
        struct stat st;
        if (!joins_as_candidate(scan, entry->d_name))
            continue;
        if (!dst.identity.known) {
            if (outcome o = check_not_link_to_new_file(scan, *entry, made_at, dst))
                return o;
            continue;
        }
        if (status_of(scan, *entry, &st) || !S_ISREG(st.st_mode))
            continue;
        if (outcome o = check_not_new_file(st, dst))
            return o;
    }
    rewinddir(scan.dir);
    return std::nullopt;
}

// A new file under a name the scan takes, in the directory the scan reads,
// is one of the files it converts whether it exists yet or not: the first
// file's lines would create it there. It is refused by where it would be
// made, whatever path names that directory and through whatever links the
// new file's own path leads there; the first pass catches an existing one
// reached in other ways. An existing one that is not a regular file (a FIFO)
// is skipped by the scan and may stay there.
outcome check_new_file_outside_scan(directory_scan &scan, const score_list_file &dst, const destination &made_at)
{
    struct stat scanned;
    if (!made_at.known || made_at.exists || !joins_as_candidate(scan, made_at.name))
        return std::nullopt;
    if (fstat(dirfd(scan.dir), &scanned) != 0 || !same_file(identity_of(scanned), made_at.file))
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
    guard_writes_against_signals();
    // Progress goes out at once where it is said (each file's two lines
    // together, each wait), so that it keeps its place among score lines sent
    // to the same pipe, at one write per file.
    std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
    if (argc != 3)
        fail({"usage: %s old_high_dir new_file\n", invocation_name(argc, argv)});
    score_list_file dst = score_list_at(argv[2]);
    if (outcome o = check_standard_streams(dst))
        fail(*o);

    directory_scan scan{opendir(argv[1]), argv[1], {}};
    if (!scan.dir)
        fail({errno == ENOMEM ? "error in calloc\n" : "%s: opendir\n", argv[1]});
    // Where a new file not there yet would be made (an existing one is known
    // by its identity).
    const destination made_at = dst.identity.known ? destination{} : destination_of(AT_FDCWD, dst.path);
    if (outcome o = check_new_file_outside_scan(scan, dst, made_at))
        fail(*o);
    if (outcome o = check_new_file_not_listed(scan, dst, made_at))
        fail(*o);
    if (outcome o = convert_directory(scan, dst))
        fail(*o);
    if (outcome o = close_kept_score_list(dst))
        fail(*o);
    closedir(scan.dir);
    return 0;
}
