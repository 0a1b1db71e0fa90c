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
// hold: creates SCORE_CONVERT_FAULT_PATH/held, then waits until
// SCORE_CONVERT_FAULT_PATH/release exists.
#include <cerrno>
#include <cstdarg>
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
}
