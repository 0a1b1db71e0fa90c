// Preloaded into the tool by the fault tests, to make the world misbehave the
// way disks, other programs and users do. SCORE_CONVERT_FAULT selects:
//   short_read   reads of an old file come up short, then meet its end
//   readdir      two directory entries come through, then reading fails
//   swap_dir     at the first directory read, SCORE_CONVERT_FAULT_PATH is
//                renamed to PATH.away and PATH.other takes its place
//   fifo_swap    an old file is replaced by a FIFO just before it is opened
//   grow         an old file grows by a byte just before it is opened
//   deny_open    old files cannot be opened (permission denied)
//   slow_open    every open for writing first waits a fifth of a second, so
//                that a FIFO's reader sees the end of what came before
//   pause_write  the first write to the score list waits (see hold below)
//   tear_write   the first write to the score list puts out half its bytes,
//                waits, and reports them; later writes find the disk full
//   page_write   the first write that crosses a page boundary of a regular
//                file goes out as the kernel copies it, a page at a time: the
//                bytes up to the boundary, a wait, then the rest
//   no_dev_null  /dev/null cannot be opened, as in a bare container
//   no_memory    from the start of main, allocations succeed
//                SCORE_CONVERT_FAULT_AT - 1 times and then fail for good;
//                the first to fail creates SCORE_CONVERT_FAULT_PATH/failed
// hold: creates SCORE_CONVERT_FAULT_PATH/held, then waits until
// SCORE_CONVERT_FAULT_PATH/release exists.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool fault_is(const char *name)
{
    const char *mode = std::getenv("SCORE_CONVERT_FAULT");
    return mode && std::strcmp(mode, name) == 0;
}

std::string fault_path(const char *suffix)
{
    const char *p = std::getenv("SCORE_CONVERT_FAULT_PATH");
    return std::string(p ? p : "") + suffix;
}

template <class Fn>
Fn next_symbol(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

template <class Entry, class Fn>
Entry *faulty_readdir(DIR *dir, Fn real)
{
    static int calls = 0;
    ++calls;
    if (fault_is("readdir") && calls > 2) {
        errno = EIO;
        return nullptr;
    }
    if (fault_is("swap_dir") && calls == 1) {
        const std::string dir_path = fault_path("");
        rename(dir_path.c_str(), fault_path(".away").c_str());
        rename(fault_path(".other").c_str(), dir_path.c_str());
    }
    return real(dir);
}

bool is_old_file(const char *path)
{
    const char *base = std::strrchr(path, '/');
    return std::strncmp(base ? base + 1 : path, "high.", 5) == 0;
}

template <class Fn>
int faulty_openat(int dir_fd, const char *path, int flags, mode_t mode, Fn real)
{
    if (is_old_file(path) && (flags & O_ACCMODE) == O_RDONLY) {
        if (fault_is("deny_open")) {
            errno = EACCES;
            return -1;
        }
        if (fault_is("fifo_swap")) {
            unlinkat(dir_fd, path, 0);
            mkfifoat(dir_fd, path, 0644);
        }
        if (fault_is("grow")) {
            const int fd = real(dir_fd, path, O_WRONLY | O_APPEND | O_CLOEXEC, 0);
            if (fd >= 0 && ::write(fd, "x", 1) == 1)
                close(fd);
        }
    }
    return real(dir_fd, path, flags, mode);
}

void hold()
{
    const std::string held = fault_path("/held"), release = fault_path("/release");
    close(open(held.c_str(), O_WRONLY | O_CREAT, 0644));
    for (int i = 0; i < 3000 && access(release.c_str(), F_OK) != 0; i++)
        usleep(10000);
}

// A write split at the first page boundary of the file that it crosses,
// with a hold between the two copies; -2 when it crosses none.
template <class Fn>
ssize_t write_page_by_page(int fd, const void *buf, std::size_t n, Fn real)
{
    struct stat st;
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -2;
    const std::size_t to_boundary = static_cast<std::size_t>(page - st.st_size % page);
    if (n <= to_boundary)
        return -2;
    const ssize_t first = real(fd, buf, to_boundary);
    if (first != static_cast<ssize_t>(to_boundary))
        return first;
    hold();
    const ssize_t rest = real(fd, static_cast<const char *>(buf) + to_boundary, n - to_boundary);
    return rest < 0 ? first : first + rest;
}

// Allocations are counted from the start of main: before it, the C++
// runtime sets aside the reserve it throws bad_alloc from, as in any run.
using main_fn = int (*)(int, char **, char **);
main_fn real_main;
long allocations_left = -1;  // -1: not counting
char failed_marker[4096];

int main_running_out(int argc, char **argv, char **envp)
{
    const char *at = std::getenv("SCORE_CONVERT_FAULT_AT");
    std::snprintf(failed_marker, sizeof failed_marker, "%s/failed", fault_path("").c_str());
    allocations_left = at ? std::atol(at) - 1 : 0;
    return real_main(argc, argv, envp);
}

bool memory_ran_out()
{
    if (allocations_left < 0)
        return false;
    if (allocations_left > 0) {
        allocations_left--;
        return false;
    }
    static bool marked = false;
    if (!marked) {
        marked = true;
        close(open(failed_marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    }
    errno = ENOMEM;
    return true;
}

// The allocator the tool would have used (the C library's, or a
// sanitizer's). An allocation made while it is looked up is refused.
template <class Fn>
Fn next_allocator(Fn &kept, const char *name)
{
    static bool resolving = false;
    if (!kept && !resolving) {
        resolving = true;
        kept = next_symbol<Fn>(name);
        resolving = false;
    }
    return kept;
}

}  // namespace

extern "C" {

ssize_t read(int fd, void *buf, std::size_t n)
{
    static auto real = next_symbol<ssize_t (*)(int, void *, std::size_t)>("read");
    static bool came_short = false;
    if (fault_is("short_read") && fd > 2) {
        if (came_short)
            return 0;
        came_short = true;
        n /= 2;
    }
    return real(fd, buf, n);
}

ssize_t write(int fd, const void *buf, std::size_t n)
{
    static auto real = next_symbol<ssize_t (*)(int, const void *, std::size_t)>("write");
    static int writes = 0;
    static bool split = false;
    if (fd > 2 && fault_is("page_write") && !split) {
        const ssize_t w = write_page_by_page(fd, buf, n, real);
        split = w != -2;
        return split ? w : real(fd, buf, n);
    }
    if (fd <= 2 || !(fault_is("pause_write") || fault_is("tear_write")))
        return real(fd, buf, n);
    if (++writes > 1 && fault_is("tear_write")) {
        errno = ENOSPC;
        return -1;
    }
    if (writes > 1)
        return real(fd, buf, n);
    if (fault_is("pause_write")) {
        hold();
        return real(fd, buf, n);
    }
    const ssize_t half = real(fd, buf, n / 2);
    hold();
    return half;
}

int open(const char *path, int flags, ...)
{
    static auto real = next_symbol<int (*)(const char *, int, ...)>("open");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    if (fault_is("slow_open") && (flags & O_ACCMODE) != O_RDONLY)
        usleep(200000);
    if (fault_is("no_dev_null") && std::strcmp(path, "/dev/null") == 0) {
        errno = ENOENT;
        return -1;
    }
    return real(path, flags, mode);
}

int openat(int dir_fd, const char *path, int flags, ...)
{
    static auto real = next_symbol<int (*)(int, const char *, int, ...)>("openat");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
    va_end(ap);
    return faulty_openat(dir_fd, path, flags, mode, real);
}

struct dirent *readdir(DIR *dir)
{
    static auto real = next_symbol<struct dirent *(*)(DIR *)>("readdir");
    return faulty_readdir<struct dirent>(dir, real);
}

struct dirent64 *readdir64(DIR *dir)
{
    static auto real = next_symbol<struct dirent64 *(*)(DIR *)>("readdir64");
    return faulty_readdir<struct dirent64>(dir, real);
}

int __libc_start_main(main_fn main, int argc, char **argv, main_fn init, void (*fini)(), void (*rtld_fini)(),
                      void *stack_end)
{
    static auto real =
        next_symbol<int (*)(main_fn, int, char **, main_fn, void (*)(), void (*)(), void *)>("__libc_start_main");
    real_main = main;
    return real(fault_is("no_memory") ? main_running_out : main, argc, argv, init, fini, rtld_fini, stack_end);
}

void *malloc(std::size_t n)
{
    static void *(*next)(std::size_t);
    if (memory_ran_out() || !next_allocator(next, "malloc"))
        return nullptr;
    return next(n);
}

void *calloc(std::size_t count, std::size_t n)
{
    static void *(*next)(std::size_t, std::size_t);
    if (memory_ran_out() || !next_allocator(next, "calloc"))
        return nullptr;
    return next(count, n);
}

void *realloc(void *p, std::size_t n)
{
    static void *(*next)(void *, std::size_t);
    if (memory_ran_out() || !next_allocator(next, "realloc"))
        return nullptr;
    return next(p, n);
}
}
