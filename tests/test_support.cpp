/*
 * Builds binary table files for tests and runs programs under controlled conditions, returning
 * their status and captured output. The run helpers funnel into start_program, which forks a child
 * whose output goes to two temporary files, and finish, which waits for it and reads them back.
 * Between those two calls, output_so_far and prints can watch a running child without disturbing
 * it. A started_program owns its process and both descriptors until finish releases them, so
 * finish is called once for each start.
 */
#include "test_support.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

float float_bits(std::uint32_t bits)
{
    float f;
    // Copying the bytes keeps the exact pattern where a cast would convert the value: 0x3f800000
    // becomes 1.0f, not 1065353216.0f.
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

std::uint32_t bits_of(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

legacy_record make_record(std::uint32_t score, float rate, float total_rate, float error_percent,
                          const std::string &name, std::uint32_t aux)
{
    legacy_record r{};
    r.aux = aux;
    r.score = score;
    r.rate = rate;
    r.total_rate = total_rate;
    r.error_percent = error_percent;
    // A longer name is cut, and one that fills the field has no terminating zero; shorter names
    // are padded by the zeroed record.
    std::memcpy(r.name, name.data(), std::min(name.size(), legacy_name_size));
    return r;
}

namespace {

// Stores the lowest byte first whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void put_u32(std::string &out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out[at + i] = static_cast<char>(v >> (8 * i) & 0xff);
}

}  // namespace

std::string encode_table(std::size_t file_size, const std::vector<legacy_record> &records)
{
    // Written out field by field from the two documented entry layouts.
    const bool old = file_size == 410;
    // Ten entries fill either file: 10 * 41 = 410 and 10 * 44 = 440. Any size other than 410
    // selects the 44-byte layout, so file_size must have room for the records passed.
    const std::size_t entry = old ? 41 : 44;
    std::string out(file_size, '\0');
    for (std::size_t i = 0; i < records.size() && i < 10; i++) {
        const legacy_record &r = records[i];
        std::size_t at = i * entry;
        // The layouts differ in where aux sits: after score and rate in the old one, before them
        // in the other. For the second record, score lands at 41 or at 44 + 4 = 48.
        put_u32(out, at + (old ? 0 : 4), r.score);
        put_u32(out, at + (old ? 4 : 8), bits_of(r.rate));
        put_u32(out, at + (old ? 8 : 0), r.aux);
        put_u32(out, at + 12, bits_of(r.total_rate));
        put_u32(out, at + 16, bits_of(r.error_percent));
        std::memcpy(&out[at + 20], r.name, legacy_name_size);
        if (!old)
            out.replace(at + 41, 3, "\xa5\x5a\xff");  // filler must never show
    }
    return out;
}

// A file that cannot be opened gives an empty string, just as an empty file does.
std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

scratch_dir::scratch_dir()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/score-convert-test.XXXXXX";
    // mkdtemp replaces the X's in place, so it needs a writable, zero-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))
        throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

scratch_dir::~scratch_dir()
{
    // FTW_DEPTH visits a directory after its contents, so it is empty when removed; FTW_PHYS
    // removes symbolic links themselves and leaves their targets alone.
    nftw(
        path.c_str(),
        [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

const char *tool_path()
{
    return SCORE_CONVERT_BIN;
}

namespace {

std::string drain(int fd)
{
    std::string s;
    char buf[4096];
    // The child's writes moved the offset it shares with this descriptor, so reading must go back
    // to the start.
    lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0)
        s.append(buf, static_cast<std::size_t>(n));
    close(fd);
    return s;
}

int capture_file()
{
    char name[] = "/tmp/score-convert-out.XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0)
        throw std::runtime_error("mkstemp failed");
    // The open descriptor keeps the nameless file alive, and the system frees it after the last
    // close.
    unlink(name);
    return fd;
}

}  // namespace

run_result run_tool(const std::vector<std::string> &argv, const std::vector<std::string> &extra_env)
{
    return run_program(tool_path(), argv, extra_env);
}

started_program start_program(const char *path, const std::vector<std::string> &argv,
                              const std::vector<std::string> &extra_env)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // extra_env replaces inherited variables of the same name.
    auto overridden = [&extra_env](const char *var) {
        // The compared length includes the '=', so "PATH=x" replaces PATH but not PATH_INFO.
        // Entries must contain '=': without one the length wraps to 0 and every variable matches.
        for (const std::string &e : extra_env)
            if (std::strncmp(var, e.c_str(), e.find('=') + 1) == 0)
                return true;
        return false;
    };
    std::vector<char *> env;
    for (char **e = environ; *e; e++)
        if (!overridden(*e))
            env.push_back(*e);
    for (const std::string &e : extra_env)
        env.push_back(const_cast<char *>(e.c_str()));
    env.push_back(nullptr);

    // Files, unlike pipes, cannot fill up and block a child that nobody is reading from yet.
    started_program p{-1, capture_file(), capture_file()};
    p.pid = fork();
    if (p.pid < 0)
        throw std::runtime_error("fork failed");
    if (p.pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(p.out, 1);
        dup2(p.err, 2);
        // What a user's shell hands a command: default dispositions and no
        // blocked signals, whatever the test runner itself was given.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(path, args.data(), env.data());
        // Reached only when execve fails. _exit skips the exit handlers and buffered output
        // inherited from the test runner.
        _exit(127);
    }
    return p;
}

run_result finish(const started_program &p)
{
    int ws = 0;
    while (waitpid(p.pid, &ws, 0) < 0 && errno == EINTR) {
    }
    run_result r;
    // An exit with 3 gives 3; death by SIGKILL (9) gives 137.
    r.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    r.out = drain(p.out);
    r.err = drain(p.err);
    return r;
}

std::string output_so_far(const started_program &p)
{
    std::string s;
    char buf[4096];
    ssize_t n;
    // pread leaves the shared offset alone; moving it would make the child's next write land in
    // the wrong place.
    for (off_t at = 0; (n = pread(p.out, buf, sizeof buf, at)) > 0; at += n)
        s.append(buf, static_cast<std::size_t>(n));
    return s;
}

bool prints(const started_program &p, const std::string &text)
{
    for (int i = 0; i < 1000; i++) {
        // Searching the whole output each time finds text that arrived in several writes.
        if (output_so_far(p).find(text) != std::string::npos)
            return true;
        usleep(10000);
    }
    return false;
}

run_result run_program(const char *path, const std::vector<std::string> &argv,
                       const std::vector<std::string> &extra_env)
{
    return finish(start_program(path, argv, extra_env));
}

run_result run_in_shell(const std::string &script, const std::vector<std::string> &args,
                        const std::vector<std::string> &extra_env)
{
    // Bash takes the first argument after the script as $0, so args start at $1.
    std::vector<std::string> argv = {"bash", "-c", script, tool_path()};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program("/bin/bash", argv, extra_env);
}

std::vector<std::string> with_fault(const std::string &fault, const std::string &path)
{
    // The fault library goes first; a sanitized tool must be told that is fine.
    return {std::string("LD_PRELOAD=") + SCORE_CONVERT_FAULTS_LIB, "SCORE_CONVERT_FAULT=" + fault,
            "SCORE_CONVERT_FAULT_PATH=" + path, "ASAN_OPTIONS=verify_asan_link_order=0"};
}

std::string shell_assignments(const std::vector<std::string> &env)
{
    std::string words;
    for (const std::string &e : env) {
        const std::size_t eq = e.find('=');
        // Only the value is quoted, since bash would not see a quoted name as an assignment: A=b c
        // becomes A='b c' and a space. Values must not contain a single quote.
        words += e.substr(0, eq + 1) + "'" + e.substr(eq + 1) + "' ";
    }
    return words;
}

run_result convert(const std::string &old_dir, const std::string &new_file)
{
    return run_tool({"score-convert", old_dir, new_file});
}

std::string test_name(const std::string &what)
{
    std::string name;
    for (char c : what)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}
