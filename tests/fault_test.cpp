// The tool on failing disks and odd names: no partial line, no lost line.
#include "search_support.h"
#include "test_support.h"

#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const legacy_record ann = make_record(60, 8.0f, float_bits(0x41055555), float_bits(0x40800004), "ann");
const legacy_record kim = make_record(100, 10.0f, 10.0f, 0.0f, "kim");

std::string ann_line(const std::string &name, const std::string &list)
{
    return "60\t63\t12\t" + name + "\t" + list + "\trule.classic\t900\t0\n";
}

std::string escaped(const std::string &name)
{
    std::string out;
    for (char c : name)
        out += c == '\t' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out;
}

std::vector<std::string> directory_order(const std::string &dir)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (const dirent *e = readdir(d))
        if (std::strncmp(e->d_name, "high.", 5) == 0)
            names.push_back(e->d_name);
    closedir(d);
    return names;
}

std::string converting(const std::string &src, const std::string &dst)
{
    return "Converting " + src + " -> " + dst + " ...\n";
}

const std::string banner410 = "Found high score file for lexidrift < 0.5.0.\n";
const std::string banner440 = "Found high score file for lexidrift 0.5.0 - 0.5.3.\n";

// Waits up to ten seconds for a file the fault library creates.
bool appears(const std::string &path)
{
    for (int i = 0; i < 1000; i++) {
        if (access(path.c_str(), F_OK) == 0)
            return true;
        usleep(10000);
    }
    return false;
}

void release(const scratch_dir &d)
{
    write_file(d / "release", "");
}

std::size_t count_of(const std::string &text, const std::string &part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        n++;
    return n;
}

// The limit as a user sets it, with SIGXFSZ at its default: the tool must
// neither die on the signal nor leave part of a line.
TEST(Faults, FileSizeLimitEndsWithMessageAndWholeLines)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.en", encode_table(440, {ann, kim, ann}));
    // bash counts the limit in KiB; room is left for the first line only.
    const std::size_t limit = 9 * 1024;
    const std::string before = std::string(limit - ann_line("ann", "en").size() - 10, 'x') + "\n";
    write_file(d / "new", before);
    run_result r = run_in_shell("ulimit -f 9; exec \"$0\" \"$1\" \"$2\"", {d / "old", d / "new"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(converting(d / "old/high.en", d / "new") + banner440, r.out);
    EXPECT_EQ("Cannot write to " + d / "new" + "!\n", r.err);
    EXPECT_EQ(before + ann_line("ann", "en"), read_file(d / "new"));

    // Progress into a log already past the limit: lost, and the run goes on.
    const std::string log(20 * 1024, 'l');
    write_file(d / "log", log);
    r = run_in_shell("ulimit -f 9; exec \"$0\" \"$1\" \"$2\" >> \"$3\"", {d / "old", d / "list", d / "log"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(log, read_file(d / "log"));
    EXPECT_EQ(ann_line("ann", "en") + "100\t100\t10\tkim\ten\trule.classic\t1100\t0\n" + ann_line("ann", "en"),
              read_file(d / "list"));
}

// A small stack limit, as a user sets it: the slowest entries known, whose
// search takes the most room, convert as they do without it.
TEST(Faults, SmallStackLimitConvertsAsWithout)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    std::vector<legacy_record> table;
    int files = 0;
    for (const slow_entry &e : slow_entries()) {
        table.push_back(e.record);
        if (table.size() == 10) {
            write_file(d / ("old/high.s" + std::to_string(files++)), encode_table(440, table));
            table.clear();
        }
    }
    write_file(d / ("old/high.s" + std::to_string(files)), encode_table(440, table));
    const run_result plain = run_in_shell("exec \"$0\" \"$1\" \"$2\"", {d / "old", d / "plain"});
    ASSERT_EQ(0, plain.status) << plain.err;
    const run_result small = run_in_shell("ulimit -s 64; exec \"$0\" \"$1\" \"$2\"", {d / "old", d / "small"});
    EXPECT_EQ(0, small.status) << small.err;
    EXPECT_EQ("", small.err);
    EXPECT_EQ(read_file(d / "plain"), read_file(d / "small"));
}

// A FIFO whose reader leaves while the tool is about to write, with SIGPIPE
// at its default.
TEST(Faults, FifoWhoseReaderLeaves)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.en", encode_table(440, {ann}));
    mkfifo((d / "list").c_str(), 0644);
    const int reader = open((d / "list").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    started_program tool = start_program("/bin/bash", {"bash", "-c", "exec timeout -s KILL 60 \"$0\" \"$1\" \"$2\"",
                                                       tool_path(), d / "old", d / "list"},
                                         with_fault("pause_write", d.path));
    EXPECT_TRUE(appears(d / "held"));
    close(reader);
    release(d);
    run_result r = finish(tool);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(converting(d / "old/high.en", d / "list") + banner440, r.out);
    EXPECT_EQ("Cannot write to " + d / "list" + "!\n", r.err);
}

// A reader that takes the FIFO's end for the end of the list, like cat: the
// list must stay open across files, or the next open waits for ever.
TEST(Faults, FifoReaderGetsEveryFileAsOneStream)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    for (const char *name : {"high.a", "high.b", "high.c"})
        write_file(d / ("old/" + std::string(name)), encode_table(440, {ann, kim}));
    mkfifo((d / "list").c_str(), 0644);
    started_program reader = start_program("/bin/bash", {"bash", "-c", "exec timeout 30 cat \"$0\"", d / "list"});
    run_result r = run_in_shell("exec timeout -s KILL 20 \"$0\" \"$1\" \"$2\"", {d / "old", d / "list"},
                                with_fault("slow_open"));
    const run_result got = finish(reader);
    EXPECT_EQ(0, r.status) << r.err;
    std::string want;
    for (const std::string &file : directory_order(d / "old"))
        want += ann_line("ann", file.substr(5)) + "100\t100\t10\tkim\t" + file.substr(5) + "\trule.classic\t1100\t0\n";
    EXPECT_EQ(want, got.out);
}

// A writer that takes no lock (the game) appends while this run's torn write
// is held: its line must not be cut, even though the torn piece stays.
TEST(Faults, CutBackSparesAnUnlockedWriter)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.a", encode_table(440, {ann}));
    write_file(d / "list", "kept\n");
    started_program tool = start_program(tool_path(), {"score-convert", d / "old", d / "list"},
                                         with_fault("tear_write", d.path));
    ASSERT_TRUE(appears(d / "held"));
    const int game = open((d / "list").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_EQ(10, write(game, "game line\n", 10));
    close(game);
    release(d);
    run_result r = finish(tool);
    EXPECT_EQ(1, r.status);
    const std::string half = ann_line("ann", "a").substr(0, ann_line("ann", "a").size() / 2);
    EXPECT_EQ("kept\n" + half + "game line\n", read_file(d / "list"));
}

// The first run tears its write (a full disk) and is held there while a
// second run appends; the first must cut off only its own torn line.
TEST(Faults, FailedWriteKeepsAnotherWritersLines)
{
    scratch_dir d;
    mkdir((d / "first").c_str(), 0755);
    mkdir((d / "second").c_str(), 0755);
    write_file(d / "first/high.a", encode_table(440, {ann}));
    write_file(d / "second/high.b", encode_table(410, {ann, kim, ann}));
    write_file(d / "list", "kept\n");
    started_program first = start_program(tool_path(), {"score-convert", d / "first", d / "list"},
                                          with_fault("tear_write", d.path));
    ASSERT_TRUE(appears(d / "held"));
    started_program second = start_program(tool_path(), {"score-convert", d / "second", d / "list"});
    usleep(300000);  // time for the second run to append, or to wait for the first
    release(d);
    run_result a = finish(first), b = finish(second);
    EXPECT_EQ(1, a.status);
    EXPECT_EQ("Cannot write to " + d / "list" + "!\n", a.err);
    EXPECT_EQ(0, b.status) << b.err;
    const std::string kim_line = "100\t100\t10\tkim\tb\trule.classic\t1100\t0\n";
    EXPECT_EQ("kept\n" + ann_line("ann", "b") + kim_line + ann_line("ann", "b"), read_file(d / "list"));
}

// Lines as the fault-free conversion of one writer's directory gives them.
struct writer_dir {
    std::string dir;
    std::vector<std::string> lines;
};

std::vector<writer_dir> make_writer_dirs(const scratch_dir &d, int writers, int files)
{
    std::vector<writer_dir> out;
    for (int w = 0; w < writers; w++) {
        writer_dir wd{d / ("old" + std::to_string(w)), {}};
        mkdir(wd.dir.c_str(), 0755);
        for (int f = 0; f < files; f++) {
            const std::string list = "w" + std::to_string(w) + "f" + std::to_string(f);
            write_file(wd.dir + "/high." + list, encode_table(440, std::vector<legacy_record>(10, ann)));
            for (int i = 0; i < 10; i++)
                wd.lines.push_back(ann_line("ann", list));
        }
        out.push_back(wd);
    }
    return out;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        lines.push_back(text.substr(at, nl == std::string::npos ? std::string::npos : nl + 1 - at));
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return lines;
}

// Every line whole and from some writer, none more often than it was
// written, and every line of a writer that succeeded there.
void expect_whole_lines(const std::string &text, const std::vector<writer_dir> &dirs,
                        const std::vector<int> &statuses, const std::string &what)
{
    std::multiset<std::string> got, written;
    for (const std::string &l : lines_of(text))
        got.insert(l);
    for (const writer_dir &wd : dirs)
        written.insert(wd.lines.begin(), wd.lines.end());
    for (const std::string &l : got)
        ASSERT_LE(got.count(l), written.count(l)) << what << ": torn or extra line " << testing::PrintToString(l);
    for (std::size_t w = 0; w < dirs.size(); w++) {
        if (statuses[w] != 0)
            continue;
        for (const std::string &l : dirs[w].lines)
            ASSERT_EQ(written.count(l), got.count(l)) << what << ": writer " << w << " lost " << l;
    }
}

// A signal that ends the run comes while a write is held between two pages
// of the list, where the kernel would stop it: the run still ends by the
// signal, once the write is done, and the list holds every line of it. A
// signal the run was started with ignored (nohup's hangup; Ctrl-C in a
// background job of a script) stays ignored, and the run goes on to its end.
TEST(Faults, SignalDuringAWriteLeavesWholeLines)
{
    const long page = sysconf(_SC_PAGESIZE);
    ASSERT_GT(page, 0);
    const struct {
        const char *what, *script;  // "$3" is where the tool's process id goes
        int sig;
        bool ends_the_run;
    } cases[] = {
        {"SIGTERM", "echo $$ > \"$3/pid\"; exec \"$0\" \"$1\" \"$2\"", SIGTERM, true},
        {"SIGINT", "echo $$ > \"$3/pid\"; exec \"$0\" \"$1\" \"$2\"", SIGINT, true},
        {"SIGHUP", "echo $$ > \"$3/pid\"; exec \"$0\" \"$1\" \"$2\"", SIGHUP, true},
        {"SIGHUP under nohup", "echo $$ > \"$3/pid\"; exec nohup \"$0\" \"$1\" \"$2\"", SIGHUP, false},
        {"SIGINT to a background job of a script", "\"$0\" \"$1\" \"$2\" & echo $! > \"$3/pid\"; wait $!", SIGINT,
         false},
    };
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.a", encode_table(440, std::vector<legacy_record>(10, ann)));
        const std::string line = ann_line("ann", "a");
        // The page boundary falls inside the file's third line.
        const std::string before = std::string(page - 2 * line.size() - line.size() / 2 - 1, 'x') + "\n";
        write_file(d / "list", before);
        started_program tool =
            start_program("/bin/bash", {"bash", "-c", c.script, tool_path(), d / "old", d / "list", d.path},
                          with_fault("page_write", d.path));
        ASSERT_TRUE(appears(d / "held")) << c.what;
        kill(std::stoi(read_file(d / "pid")), c.sig);
        release(d);
        run_result r = finish(tool);
        EXPECT_EQ(c.ends_the_run ? 128 + c.sig : 0, r.status) << c.what << ": " << r.err;
        std::string want = before;
        for (int i = 0; i < 10; i++)
            want += line;
        EXPECT_EQ(want, read_file(d / "list")) << c.what;
    }
}

// Another program holds a lock on the list, a reader's shared one: the run
// says once whom it waits for, and its lines follow when the lock is gone.
// A FIFO with no reader yet: the run says so and waits for one.
TEST(Faults, WaitsAreAnnounced)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.a", encode_table(440, {ann}));
    write_file(d / "old/high.b", encode_table(410, {ann, kim}));
    std::string lines;
    for (const std::string &file : directory_order(d / "old"))
        lines += file == "high.a" ? ann_line("ann", "a")
                                  : ann_line("ann", "b") + "100\t100\t10\tkim\tb\trule.classic\t1100\t0\n";
    write_file(d / "list", "kept\n");
    const int reader = open((d / "list").c_str(), O_RDONLY | O_CLOEXEC);
    struct flock shared {};
    shared.l_type = F_RDLCK;
    shared.l_whence = SEEK_SET;
    ASSERT_EQ(0, fcntl(reader, F_SETLK, &shared));
    const std::string script = "exec timeout -s KILL 60 \"$0\" \"$1\" \"$2\"";
    started_program tool = start_program("/bin/bash", {"bash", "-c", script, tool_path(), d / "old", d / "list"});
    const std::string waiting =
        "Waiting for the lock on " + d / "list" + " held by process " + std::to_string(getpid()) + " ...\n";
    EXPECT_TRUE(prints(tool, waiting));
    struct stat st;
    EXPECT_EQ(0, stat((d / "list").c_str(), &st));  // reading the list would drop the lock
    EXPECT_EQ(5, st.st_size) << "written under another program's lock";
    close(reader);
    run_result r = finish(tool);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(1u, count_of(r.out, waiting)) << r.out;
    EXPECT_EQ("kept\n" + lines, read_file(d / "list"));

    mkfifo((d / "fifo").c_str(), 0644);
    tool = start_program("/bin/bash", {"bash", "-c", script, tool_path(), d / "old", d / "fifo"});
    EXPECT_TRUE(prints(tool, "Waiting for a reader of " + d / "fifo" + " ...\n"));
    const run_result got = run_in_shell("exec timeout 30 cat \"$1\"", {d / "fifo"});
    r = finish(tool);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(lines, got.out);
}

// A FIFO whose reader opens it and then does not read: once a write has
// waited a second or so the run says so, and it goes on waiting; when the
// reader reads at last, every line arrives whole. The lines are more than the
// pipe holds.
TEST(Faults, FifoReaderThatDoesNotReadIsWaitedForAfterAWord)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    for (int f = 0; f < 250; f++)
        write_file(d / ("old/high.f" + std::to_string(f)), encode_table(440, std::vector<legacy_record>(10, ann)));
    std::string want;
    for (const std::string &file : directory_order(d / "old"))
        for (int i = 0; i < 10; i++)
            want += ann_line("ann", file.substr(5));
    ASSERT_GT(want.size(), 65536u);
    mkfifo((d / "list").c_str(), 0644);
    const std::string reader_script = "exec 3< \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.05; done; exec timeout 30 cat <&3";
    started_program reader = start_program("/bin/bash", {"bash", "-c", reader_script, d / "list", d / "release"});
    started_program tool = start_program("/bin/bash", {"bash", "-c", "exec timeout -s KILL 60 \"$0\" \"$1\" \"$2\"",
                                                       tool_path(), d / "old", d / "list"});
    const std::string waiting = "Waiting for the reader of " + d / "list" + " to read ...\n";
    EXPECT_TRUE(prints(tool, waiting));
    release(d);
    const run_result r = finish(tool), got = finish(reader);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_LE(1u, count_of(r.out, waiting));
    EXPECT_TRUE(want == got.out) << "the reader got " << got.out.size() << " of " << want.size() << " bytes";
}

// A signal while the run waits (for another program's lock, for a FIFO's
// reader, for a reader that does not read) ends the run at once, by the
// signal, and nothing more is written.
TEST(Faults, SignalDuringAWaitEndsTheRunThere)
{
    const struct {
        const char *what, *waiting;  // the word the run waits after, without its path
    } cases[] = {
        {"a lock", "Waiting for the lock on "},
        {"a FIFO without a reader", "Waiting for a reader of "},
        {"a FIFO whose reader does not read", "Waiting for the reader of "},
    };
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        for (int f = 0; f < 250; f++)
            write_file(d / ("old/high.f" + std::to_string(f)), encode_table(440, std::vector<legacy_record>(10, ann)));
        const bool lock = c.what == cases[0].what, reads_not = c.what == cases[2].what;
        int holder = -1;
        if (lock) {
            write_file(d / "list", "kept\n");
            holder = open((d / "list").c_str(), O_RDWR | O_CLOEXEC);
            struct flock whole {};
            whole.l_type = F_WRLCK;
            whole.l_whence = SEEK_SET;
            ASSERT_EQ(0, fcntl(holder, F_SETLK, &whole));
        } else {
            mkfifo((d / "list").c_str(), 0644);
        }
        started_program reader{-1, -1, -1};
        if (reads_not)
            reader = start_program("/bin/bash", {"bash", "-c", "exec 3< \"$0\"; exec sleep 30", d / "list"});
        started_program tool = start_program(
            "/bin/bash", {"bash", "-c", "exec timeout -s KILL 60 \"$0\" \"$1\" \"$2\"", tool_path(), d / "old", d / "list"});
        EXPECT_TRUE(prints(tool, c.waiting + d / "list")) << c.what;
        usleep(100000);  // into the wait itself, past the word
        // timeout passes the signal on to the tool, as it would from a user.
        kill(tool.pid, SIGTERM);
        const run_result r = finish(tool);
        EXPECT_EQ(128 + SIGTERM, r.status) << c.what << ": " << r.out;
        if (lock) {
            EXPECT_EQ("kept\n", read_file(d / "list"));
            close(holder);
        }
        if (reads_not) {
            kill(reader.pid, SIGTERM);
            finish(reader);
        }
    }
}

// Memory runs out at each allocation of a run in turn, counted from the
// start of main, and stays out: the run ends as it would have, or with
// "error in calloc", never by an abort, and the list holds whole lines.
TEST(Faults, OutOfMemoryAtEveryAllocation)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's allocator stands in for the one the fault library makes fail";
#endif
    const struct {
        const char *what, *old_file, *list;  // the list below the scratch path
    } cases[] = {
        {"a run that converts", "high.en", "list"},
        {"a run that fails at the word list", "high.", "list"},
        {"a run that fails to write", "high.en", "the-score-list-on-a-full-disk"},
    };
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.de", encode_table(410, {ann, kim, ann, kim}));
        write_file(d / "old" + "/" + c.old_file, encode_table(440, std::vector<legacy_record>(10, kim)));
        symlink("/dev/full", (d / "the-score-list-on-a-full-disk").c_str());
        const std::string list = d / c.list;
        const std::string script = "exec \"$0\" \"$1\" \"$2\"";
        // What the list holds; /dev/full would read as zeros without end.
        auto list_text = [&list] {
            struct stat st;
            return stat(list.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? read_file(list) : "";
        };
        const run_result clean = run_in_shell(script, {d / "old", list});
        const std::string all_lines = list_text();
        const std::string faulty = shell_assignments(with_fault("no_memory", d.path));
        for (int at = 1;; at++) {
            ASSERT_LT(at, 100000) << c.what << ": the run never stopped allocating";
            unlink((d / "failed").c_str());
            if (c.list == std::string("list"))
                unlink(list.c_str());
            const run_result r =
                run_in_shell(faulty + "SCORE_CONVERT_FAULT_AT=" + std::to_string(at) + " " + script, {d / "old", list});
            const std::string what = std::string(c.what) + ", allocation " + std::to_string(at);
            if (access((d / "failed").c_str(), F_OK) != 0) {
                EXPECT_EQ(clean.status, r.status) << what;
                EXPECT_EQ(clean.out + clean.err, r.out + r.err) << what;
                break;
            }
            EXPECT_EQ(1, r.status) << what << ": " << r.err;
            EXPECT_TRUE(r.err == clean.err || r.err == "error in calloc\n") << what << ": " << r.err;
            EXPECT_EQ(0u, clean.out.compare(0, r.out.size(), r.out)) << what << ": " << r.out;
            const std::string got = list_text();
            EXPECT_EQ(0u, all_lines.compare(0, got.size(), got)) << what;
            EXPECT_TRUE(got.empty() || got.back() == '\n') << what;
        }
    }
}

TEST(Faults, ManyWritersAppendWholeLines)
{
    scratch_dir d;
    const std::vector<writer_dir> dirs = make_writer_dirs(d, 6, 20);
    for (int round = 0; round < 5; round++) {
        std::vector<started_program> runs;
        for (const writer_dir &wd : dirs)
            runs.push_back(start_program(tool_path(), {"score-convert", wd.dir, d / "list"}));
        std::vector<int> statuses;
        for (const started_program &p : runs)
            statuses.push_back(finish(p).status);
        for (int s : statuses)
            EXPECT_EQ(0, s);
        const std::string text = read_file(d / "list");
        std::size_t total = 0;
        for (const writer_dir &wd : dirs)
            total += wd.lines.size();
        EXPECT_EQ(total, lines_of(text).size()) << "round " << round;
        expect_whole_lines(text, dirs, statuses, "round " + std::to_string(round));
        unlink((d / "list").c_str());
    }
}
// Six runs at once on a disk that fills up (an 8 KiB tmpfs, mounted in a
// mount namespace of the test's own): runs fail, but the list never holds a
// torn line or loses one of a run that succeeded.
TEST(Faults, ManyWritersOnAFullDisk)
{
    if (run_program("/usr/bin/unshare", {"unshare", "--mount", "--map-root-user", "true"}).status != 0)
        GTEST_SKIP() << "needs unshare(1) and user namespaces to mount a small tmpfs";
    scratch_dir d;
    const std::vector<writer_dir> dirs = make_writer_dirs(d, 6, 3);  // lines for more than a page
    const int rounds = 40;
    const std::string script = R"(
        mkdir "$1/full" && mount -t tmpfs -o size=8k tmpfs "$1/full" || exit 77
        for round in $(seq )" + std::to_string(rounds) + R"(); do
            printf 'kept\n' > "$1/full/list"
            printf x > "$1/full/filler"  # takes the second of the two pages
            for w in 0 1 2 3 4 5; do
                ("$0" "$1/old$w" "$1/full/list" > /dev/null 2> "$1/err$w.$round"; echo $? > "$1/status$w.$round") &
            done
            wait
            cp "$1/full/list" "$1/list.$round"
            rm "$1/full/filler"
        done)";
    run_result r = run_program("/usr/bin/unshare", {"unshare", "--mount", "--map-root-user", "bash", "-c", script,
                                                    tool_path(), d.path});
    if (r.status == 77)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << r.err;
    ASSERT_EQ(0, r.status) << r.err;
    int failures = 0;
    for (int round = 1; round <= rounds; round++) {
        const std::string n = std::to_string(round), text = read_file(d / ("list." + n));
        ASSERT_EQ(0u, text.compare(0, 5, "kept\n")) << "round " << n;
        std::vector<int> statuses;
        for (std::size_t w = 0; w < dirs.size(); w++) {
            const std::string tag = std::to_string(w) + "." + n;
            statuses.push_back(std::stoi(read_file(d / ("status" + tag))));
            if (statuses.back() != 0) {
                failures++;
                EXPECT_EQ("Cannot write to " + d / "full/list" + "!\n", read_file(d / ("err" + tag)));
            }
        }
        expect_whole_lines(text.substr(5), dirs, statuses, "round " + n);
    }
    EXPECT_GT(failures, 0) << "the disk never filled up";
}

// The directory is renamed away during the scan and another put in its
// place: the run converts the directory it opened, and only that one.
TEST(Faults, DirectorySwappedDuringTheScan)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    mkdir((d / "old.other").c_str(), 0755);
    write_file(d / "old/high.a", encode_table(440, {ann}));
    write_file(d / "old.other/high.a", encode_table(440, {kim}));
    write_file(d / "old.other/high.b", encode_table(440, {kim}));
    run_result r = run_tool({"score-convert", d / "old", d / "new"}, with_fault("swap_dir", d / "old"));
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(converting(d / "old/high.a", d / "new") + banner440, r.out);
    EXPECT_EQ(ann_line("ann", "a"), read_file(d / "new"));
}

// Old files that change between the scan's look at them and their reading:
// cut short, grown, or replaced by a FIFO (which must not hang the run).
TEST(Faults, OldFileChangesUnderTheTool)
{
    const struct {
        const char *fault;
        std::size_t size;
    } cases[] = {{"short_read", 410}, {"grow", 440}, {"fifo_swap", 440}};
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.a", encode_table(c.size, {ann}));
        run_result r = run_in_shell("exec timeout -s KILL 60 \"$0\" \"$1\" \"$2\"", {d / "old", d / "new"},
                                    with_fault(c.fault));
        EXPECT_EQ(1, r.status) << c.fault;
        EXPECT_EQ(converting(d / "old/high.a", d / "new") + (c.size == 410 ? banner410 : banner440), r.out)
            << c.fault;
        EXPECT_EQ("Error during read of high score.\n", r.err) << c.fault;
        EXPECT_NE(0, access((d / "new").c_str(), F_OK)) << c.fault;
    }
}

TEST(Faults, DirectoryFailingMidway)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    for (const char *name : {"high.a", "high.b", "high.c", "high.d"})
        write_file(d / ("old/" + std::string(name)), encode_table(440, {ann}));
    run_result r = run_tool({"score-convert", d / "old", d / "new"}, with_fault("readdir"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(d / "old" + ": readdir\n", r.err);
}

TEST(Faults, EveryByteInNamesAndFileNames)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    // Player names: bytes 1 to 255, twenty to a name, ten names to a file.
    std::vector<std::string> names;
    for (int b = 1; b <= 255; b += 20) {
        std::string name;
        for (int c = b; c < b + 20 && c <= 255; c++)
            name += static_cast<char>(c);
        names.push_back(name);
    }
    for (std::size_t file = 0; file * 10 < names.size(); file++) {
        std::vector<legacy_record> records;
        for (std::size_t i = file * 10; i < names.size() && i < file * 10 + 10; i++)
            records.push_back(make_record(ann.score, ann.rate, ann.total_rate, ann.error_percent, names[i]));
        write_file(d / ("old/high.names" + std::to_string(file)), encode_table(440, records));
    }
    // File names: every byte but '/' after "high.w"; the word list is raw.
    for (int b = 1; b <= 255; b++)
        if (b != '/')
            write_file(d / ("old/high.w" + std::string(1, static_cast<char>(b))), encode_table(410, {ann}));
    run_result r = convert(d / "old", d / "new");
    ASSERT_EQ(0, r.status) << r.err;
    std::string want;
    for (const std::string &file : directory_order(d / "old")) {
        if (file.compare(0, 10, "high.names") == 0) {
            std::size_t first = std::stoul(file.substr(10)) * 10;
            for (std::size_t i = first; i < names.size() && i < first + 10; i++)
                want += ann_line(escaped(names[i]), file.substr(5));
        } else {
            want += ann_line("ann", file.substr(5));
        }
    }
    EXPECT_EQ(want, read_file(d / "new"));
}

long peak_kib_converting(std::size_t files)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    const std::string table = encode_table(440, {ann, kim});
    for (std::size_t i = 0; i < files; i++)
        write_file(d / ("old/high.f" + std::to_string(i)), table);
    // Under AddressSanitizer freed memory waits in a quarantine, which would
    // grow with the number of files although nothing is kept.
    run_result r = run_program(SCORE_CONVERT_PEAK_RSS, {"peak_rss", tool_path(), d / "old", d / "new"},
                               {"ASAN_OPTIONS=quarantine_size_mb=0:verify_asan_link_order=0"});
    EXPECT_EQ(0, r.status) << r.err;
    std::size_t want = 0;
    for (std::size_t i = 0; i < files; i++)
        want += 2 * ann_line("ann", "f" + std::to_string(i)).size() + 3;  // kim's line is 3 bytes longer
    EXPECT_EQ(want, read_file(d / "new").size()) << "every file gives its two lines";
    return std::stol(r.out);
}

TEST(Faults, TenThousandFilesInFlatMemory)
{
    const long small = peak_kib_converting(100), large = peak_kib_converting(10000);
    // A sanitized tool's bookkeeping grows by about 1.5 MiB; a table kept per
    // file would add more than 4 MiB.
    EXPECT_LE(large, small + 2560) << "peak resident KiB: 100 files " << small << ", 10000 files " << large;
    std::printf("peak resident KiB: 100 files %ld, 10000 files %ld\n", small, large);
}

}  // namespace
