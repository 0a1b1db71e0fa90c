// score-convert: append the scores of old lexidrift high-score files to a
// new score list file.
#include "legacy_record.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr std::size_t path_buffer_size = 1024;

bool is_high_score_name(const char *name)
{
    return std::strncmp(name, "high.", 5) == 0;
}

// A path that does not fit is skipped, never truncated and used.
bool join_path(char *buf, const char *dir, const char *name)
{
    int n = std::snprintf(buf, path_buffer_size, "%s/%s", dir, name);
    return n >= 0 && static_cast<std::size_t>(n) < path_buffer_size;
}

void convert_entry(char *path, const char *dir, const char *name, const char *new_file)
{
    if (!is_high_score_name(name) || !join_path(path, dir, name))
        return;
    struct stat st;
    if (stat(path, &st) != 0)
        fail("stat: %s", path);
    if (S_ISREG(st.st_mode))
        convert_file(path, new_file);
}

// Linux hands a program started with no arguments at all an empty argv[0].
const char *invocation_name(int argc, char **argv)
{
    return argc > 0 && argv[0] && argv[0][0] ? argv[0] : "score-convert";
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        fail("usage: %s old_high_dir new_file\n", invocation_name(argc, argv));
    const char *old_high_dir = argv[1];
    const char *new_file = argv[2];

    DIR *dir = opendir(old_high_dir);
    if (!dir)
        fail("%s: opendir\n", old_high_dir);
    char path[path_buffer_size];
    for (;;) {
        errno = 0;
        const dirent *entry = readdir(dir);
        if (!entry)
            break;
        convert_entry(path, old_high_dir, entry->d_name, new_file);
    }
    // A failing directory read is not its end: files would go unconverted.
    if (errno != 0)
        fail("%s: readdir\n", old_high_dir);
    closedir(dir);
    return 0;
}
