// Preloaded into the tool by the fault tests: makes reads of old files come
// up short, or directory reading fail midway, as a failing disk would.
// SCORE_CONVERT_FAULT=short_read or readdir selects the fault.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>

namespace {

bool fault_is(const char *name)
{
    const char *mode = std::getenv("SCORE_CONVERT_FAULT");
    return mode && std::strcmp(mode, name) == 0;
}

template <class Fn>
Fn next_symbol(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Two entries come through, then the directory fails.
template <class Entry, class Fn>
Entry *failing_readdir(DIR *dir, Fn real)
{
    static int calls = 0;
    if (fault_is("readdir") && ++calls > 2) {
        errno = EIO;
        return nullptr;
    }
    return real(dir);
}

}  // namespace

extern "C" {

std::size_t fread(void *ptr, std::size_t size, std::size_t n, std::FILE *f)
{
    static auto real = next_symbol<std::size_t (*)(void *, std::size_t, std::size_t, std::FILE *)>("fread");
    if (fault_is("short_read") && n > 1)
        n /= 2;
    return real(ptr, size, n, f);
}

struct dirent *readdir(DIR *dir)
{
    static auto real = next_symbol<struct dirent *(*)(DIR *)>("readdir");
    return failing_readdir<struct dirent>(dir, real);
}

struct dirent64 *readdir64(DIR *dir)
{
    static auto real = next_symbol<struct dirent64 *(*)(DIR *)>("readdir64");
    return failing_readdir<struct dirent64>(dir, real);
}
}
