// End-to-end runs of the built tool on scratch directories of old files.
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Entries whose rebuilt counts are known, each with its line minus the word
// list name: score, rest, words, name | rule.classic, centiseconds, 0.
struct known_entry {
    // The table entry fed to the tool; head and tail give the expected output line around the
    // place where the list name goes.
    legacy_record record;
    const char *head, *tail;
};

const known_entry ann = {make_record(60, 8.0f, float_bits(0x41055555), float_bits(0x40800004), "ann"),
                         "60\t63\t12\tann\t", "\trule.classic\t900\t0\n"};
// The name holds a real tab, the same byte that separates fields, so the expected line has a
// backslash in front of it: a, backslash, tab, b.
const known_entry tabbed = {make_record(100, 10.0f, 10.0f, 0.0f, "a\tb"), "100\t100\t10\ta\\\tb\t",
                            "\trule.classic\t1100\t0\n"};
// A name of one backslash comes out as two, which keeps it distinct from the backslash that
// escapes a tab.
const known_entry backslash = {make_record(500, 10.0f, float_bits(0x412aaaab), 6.25f, "\\"),
                               "500\t536\t40\t\\\\\t", "\trule.classic\t5400\t0\n"};
// All 21 letters of the name must come through, so a name cut short by even one letter fails the
// comparison.
const known_entry full_name = {make_record(385, float_bits(0x412a86bd), float_bits(0x4147286c),
                                           float_bits(0x41660566), "abcdefghijklmnopqrstu"),
                               "385\t453\t20\tabcdefghijklmnopqrstu\t", "\trule.classic\t3800\t0\n"};
// Has a score and a name, yet no output line is expected for it. The tool passes over it without a
// message, and the exit status stays 0.
const legacy_record unrebuildable = make_record(51, float_bits(0x3e4a81e9), float_bits(0x3e74898d), 17.1875f, "zed");
// A score of 0 marks the slot as unused here: no line is expected although the slot carries a
// name.
const legacy_record empty_slot = make_record(0, 8.0f, 8.0f, 0.0f, "nobody");

// The list name comes from the old file's name and not from the record, so one entry gives a
// different line for each file it is stored in.
std::string line(const known_entry &e, const std::string &list)
{
    return e.head + list + e.tail;
}

// Progress line expected on standard output for each old file taken. The tests compare whole
// outputs, so the paths must be spelled exactly as the tool was given them.
std::string converting(const std::string &src, const std::string &dst)
{
    return "Converting " + src + " -> " + dst + " ...\n";
}

// Expected for files of 410 bytes; the next constant goes with 440 bytes. In both cases it follows
// the "Converting" line.
const std::string banner410 = "Found high score file for lexidrift < 0.5.0.\n";
const std::string banner440 = "Found high score file for lexidrift 0.5.0 - 0.5.3.\n";

// The same six records in either layout, chosen by the table size in bytes. Skipped entries sit
// between kept ones, so a tool that stopped at the first skipped entry would lose the later lines.
std::string sample_table(std::size_t size)
{
    return encode_table(size, {ann.record, empty_slot, tabbed.record, unrebuildable, backslash.record,
                               full_name.record});
}

// Expected lines for sample_table: records 1, 3, 5 and 6 in table order, with the empty and the
// unrebuildable entry left out.
std::string sample_lines(const std::string &list)
{
    return line(ann, list) + line(tabbed, list) + line(backslash, list) + line(full_name, list);
}

TEST(Convert, BothLayoutsGiveTheSameLines)
{
    for (std::size_t size : {410u, 440u}) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.english", sample_table(size));
        // Earlier content must still be there afterwards, which shows that the new file is
        // appended to and not truncated.
        write_file(d / "scores", "kept\n");
        run_result r = convert(d / "old", d / "scores");
        EXPECT_EQ(0, r.status) << size;
        EXPECT_EQ(converting(d / "old/high.english", d / "scores") + (size == 410 ? banner410 : banner440), r.out);
        EXPECT_EQ("", r.err);
        EXPECT_EQ("kept\n" + sample_lines("english"), read_file(d / "scores"));
    }
}

TEST(Convert, TwoFilesAppendInDirectoryOrderAndRerunsAppendAgain)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.english", encode_table(440, {ann.record}));
    // The list name expected for high.high.x is "x", not "high.x".
    write_file(d / "old/high.high.x", encode_table(410, {tabbed.record}));
    run_result r = convert(d / "old", d / "new");
    ASSERT_EQ(0, r.status) << r.err;
    // The order in which a directory is read is not specified, so the test takes it from the
    // progress output and builds the expected lines to match. The ASSERT above makes sure that
    // both names were printed.
    bool english_first = r.out.find("high.english") < r.out.find("high.high.x");
    std::string lines = english_first ? line(ann, "english") + line(tabbed, "x")
                                      : line(tabbed, "x") + line(ann, "english");
    EXPECT_EQ(lines, read_file(d / "new"));
    // Nothing is deduplicated: a second run over the unchanged directory adds the same lines in
    // the same order once more.
    EXPECT_EQ(0, convert(d / "old", d / "new").status);
    EXPECT_EQ(lines + lines, read_file(d / "new"));
}

TEST(Convert, ScanFollowsLinksAndSkipsOtherNamesAndTypes)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    // Has a matching name but is a directory, so the scan must pass over it.
    mkdir((d / "old/high.x").c_str(), 0755);
    write_file(d / "target", encode_table(440, {ann.record}));
    // The link counts as an old file because its target is a regular file. Its list name is "y",
    // from the link's own name and not from the target's.
    symlink((d / "target").c_str(), (d / "old/high.y").c_str());
    // The prefix is case sensitive, so High.z is no old file; nor is the next one, "high" without
    // its dot.
    write_file(d / "old/High.z", encode_table(440, {ann.record}));
    write_file(d / "old/high", encode_table(440, {ann.record}));
    // A FIFO must be ruled out by type before it is opened: opening one for reading normally
    // blocks until a writer appears, and the run would hang.
    mkfifo((d / "old/high.fifo").c_str(), 0644);
    run_result r = convert(d / "old", d / "new");
    EXPECT_EQ(0, r.status);
    // Comparing the whole output proves that high.y was the sole entry taken, since any other
    // would add its own "Converting" line.
    EXPECT_EQ(converting(d / "old/high.y", d / "new") + banner440, r.out);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(line(ann, "y"), read_file(d / "new"));
}

TEST(Convert, NothingQualifiesLeavesNewFileUntouched)
{
    scratch_dir d;
    write_file(d / "notes", "x");
    run_result r = convert(d.path, d / "new");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out + r.err);
    // The new file is opened only once an old file has been found, so here it must not even exist.
    // EmptyTableStillCreatesTheNewFile covers the opposite case.
    EXPECT_NE(0, access((d / "new").c_str(), F_OK));
}

TEST(Convert, EmptyTableStillCreatesTheNewFile)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    // A valid table in which neither record gives a line. The run still creates the new file,
    // because an old file qualified.
    write_file(d / "old/high.en", encode_table(410, {empty_slot, unrebuildable}));
    EXPECT_EQ(0, convert(d / "old", d / "new").status);
    EXPECT_EQ(0, access((d / "new").c_str(), F_OK));
    EXPECT_EQ("", read_file(d / "new"));
}

TEST(Convert, FileNamedHighDotAlone)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    // Nothing follows the dot, so there is no list name. That does no harm while the table yields
    // no line to put it in.
    write_file(d / "old/high.", encode_table(440, {unrebuildable}));
    run_result quiet = convert(d / "old", d / "new");
    EXPECT_EQ(0, quiet.status);
    EXPECT_EQ(converting(d / "old/high.", d / "new") + banner440, quiet.out);
    EXPECT_EQ("", read_file(d / "new"));

    // Now ann needs a list name, so the same file name becomes an error. The unrebuildable entry
    // before it does not trigger the failure.
    write_file(d / "old/high.", encode_table(440, {unrebuildable, ann.record}));
    run_result r = convert(d / "old", d / "new");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Cannot determine word list of " + d / "old/high." + ".\n", r.err);
    // The new file was opened before the failure but gets no partial line.
    EXPECT_EQ("", read_file(d / "new"));
}

TEST(Convert, JoinedPathsOver1023BytesAreSkippedSilently)
{
    scratch_dir d;
    std::string dir = d.path;
    // Each round adds a slash and at most 200 letters, which keeps every component within the
    // usual 255-byte limit on names. The slash is not counted in the trimming, so dir ends at 1000
    // or 1001 bytes: from 60 it goes 261, 462, 663, 864, and then 136 letters and a slash make
    // 1001. The scratch path must start out shorter than 1000 bytes.
    while (dir.size() < 1000) {
        dir += "/" + std::string(std::min<std::size_t>(200, 1000 - dir.size()), 'd');
        mkdir(dir.c_str(), 0755);
    }
    // dir/high.<n x> is exactly 1023 bytes for the shorter name.
    std::string fits(1023 - dir.size() - 1 - 5, 'a'), too_long = fits + "a";
    // With dir at 1001 bytes, fits has 1023 - 1001 - 1 - 5 = 16 letters, where 1 is the slash and
    // 5 is "high.". The joined path is then 1023 bytes, and the one with 17 letters is 1024.
    write_file(dir + "/high." + fits, encode_table(440, {ann.record}));
    write_file(dir + "/high." + too_long, encode_table(440, {tabbed.record}));
    run_result r = convert(dir, d / "new");
    EXPECT_EQ(0, r.status) << r.err;
    // The longer name shows up neither in the progress output nor in the list, and the status
    // stays 0.
    EXPECT_EQ(converting(dir + "/high." + fits, d / "new") + banner440, r.out);
    EXPECT_EQ(line(ann, fits), read_file(d / "new"));
}

// Failure runs: exact stderr, status 1, and what the new file holds after.
struct failure_case {
    // Shown in failure messages and turned into the test's name by test_name, so each row needs
    // its own text.
    const char *what;
    std::function<std::vector<std::string>(scratch_dir &)> setup;  // returns argv
    std::string out, err;                                           // "$" stands for the scratch path
    // File modes do not stop root, so for these rows the test injects a failing open when it runs
    // as root.
    bool unreadable = false;  // an old file the tool may not open
};

// The table of cases is built before any scratch directory exists, so paths are written with "$"
// and filled in here. The inserted path is not scanned again, so a "$" inside it would stay as it
// is.
std::string expand(const std::string &s, const scratch_dir &d)
{
    std::string r;
    for (char c : s)
        r += c == '$' ? d.path : std::string(1, c);
    return r;
}

// Sets up the usual failing run: a single old file with the given bytes, and argv naming d/new as
// the new file. Cases that need another target overwrite argv[2] in the result.
std::vector<std::string> with_old(scratch_dir &d, const std::string &name, const std::string &bytes)
{
    mkdir((d / "old").c_str(), 0755);
    write_file(d / ("old/" + name), bytes);
    return {"score-convert", d / "old", d / "new"};
}

// The rows copy banner410 and banner440 while the array is being initialized, so it has to stay
// below them in the file. The lambdas run later, once for each test.
const failure_case failure_cases[] = {
    {"no arguments", [](scratch_dir &) { return std::vector<std::string>{"score-convert"}; }, "",
     "usage: score-convert old_high_dir new_file\n"},
    {"three arguments", [](scratch_dir &d) { return std::vector<std::string>{"sc", d.path, d / "n", "x"}; }, "",
     "usage: sc old_high_dir new_file\n"},
    {"no argv[0] at all", [](scratch_dir &) { return std::vector<std::string>{}; }, "",
     "usage: score-convert old_high_dir new_file\n"},
    {"directory missing", [](scratch_dir &d) { return std::vector<std::string>{"sc", d / "none", d / "n"}; }, "",
     "$/none: opendir\n"},
    {"dangling link",
     [](scratch_dir &d) {
         mkdir((d / "old").c_str(), 0755);
         // The name matches but the target does not exist, so stat, which follows links, fails.
         // This comes before the "Converting" line, hence the empty output.
         symlink((d / "gone").c_str(), (d / "old/high.z").c_str());
         return std::vector<std::string>{"sc", d / "old", d / "new"};
     },
     "", "stat: $/old/high.z"},
    {"409 bytes", [](scratch_dir &d) { return with_old(d, "high.en", std::string(409, 'x')); },
     "Converting $/old/high.en -> $/new ...\n", "$/old/high.en: no valid high score file!\n"},
    {"441 bytes", [](scratch_dir &d) { return with_old(d, "high.en", std::string(441, 'x')); },
     "Converting $/old/high.en -> $/new ...\n", "$/old/high.en: no valid high score file!\n"},
    {"empty file", [](scratch_dir &d) { return with_old(d, "high.en", ""); },
     "Converting $/old/high.en -> $/new ...\n", "$/old/high.en: no valid high score file!\n"},
    {"unreadable 440-byte file",
     [](scratch_dir &d) {
         auto argv = with_old(d, "high.en", encode_table(440, {ann.record}));
         // The banner is still expected although the file cannot be opened, so the layout has to
         // be settled from the size alone, before the open.
         chmod((d / "old/high.en").c_str(), 0);
         return argv;
     },
     "Converting $/old/high.en -> $/new ...\n" + banner440, "Cannot open $/old/high.en for reading!\n", true},
    {"new file in a missing folder",
     [](scratch_dir &d) {
         auto argv = with_old(d, "high.en", encode_table(410, {ann.record}));
         // The missing folder is not created for the user; opening the new file fails after the
         // old file's banner has been printed.
         argv[2] = d / "missing/new";
         return argv;
     },
     "Converting $/old/high.en -> $/missing/new ...\n" + banner410, "Cannot open $/missing/new for writing!\n"},
    {"new file is a directory",
     [](scratch_dir &d) {
         auto argv = with_old(d, "high.en", encode_table(410, {ann.record}));
         argv[2] = d / "old";
         return argv;
     },
     "Converting $/old/high.en -> $/old ...\n" + banner410, "Cannot open $/old for writing!\n"},
    {"disk full",
     [](scratch_dir &d) {
         auto argv = with_old(d, "high.en", encode_table(410, {ann.record}));
         // On Linux this device opens normally and fails each write with ENOSPC, so the case
         // reaches the write error and not the open error.
         argv[2] = "/dev/full";
         return argv;
     },
     "Converting $/old/high.en -> /dev/full ...\n" + banner410, "Cannot write to /dev/full!\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// failure_case. Without it, a failing case would be printed as raw bytes.
void PrintTo(const failure_case &c, std::ostream *os)
{
    *os << c.what;
}

class Failure : public testing::TestWithParam<failure_case> {};

TEST_P(Failure, OneMessageAndStatus1)
{
    const failure_case &c = GetParam();
    scratch_dir d;
    // The scratch directory must exist first, since setup creates files in it and builds argv from
    // its path.
    std::vector<std::string> argv = c.setup(d);
    // Root opens any file whatever its mode. Another user could not reach a
    // build tree in root's home, so as root the open is made to fail instead.
    run_result r = run_tool(argv, c.unreadable && geteuid() == 0 ? with_fault("deny_open") : std::vector<std::string>{});
    EXPECT_EQ(1, r.status) << c.what;
    EXPECT_EQ(expand(c.out, d), r.out) << c.what;
    EXPECT_EQ(expand(c.err, d), r.err) << c.what;
    // A failing run must not leave d/new behind. For rows that name another target this also shows
    // that nothing was created there by mistake.
    EXPECT_NE(0, access((d / "new").c_str(), F_OK)) << c.what;
}

// GoogleTest accepts only letters, digits and underscores in these names, so the text in what,
// with its spaces and brackets, goes through test_name.
INSTANTIATE_TEST_SUITE_P(Runs, Failure, testing::ValuesIn(failure_cases),
                         [](const testing::TestParamInfo<failure_case> &i) { return test_name(i.param.what); });

// The new file named as one of the old files, directly or through links:
// refused before anything is written, lines of earlier files included.
TEST(Convert, NewFileThatIsAnOldFileIsRefused)
{
    const struct {
        const char *what, *new_file;
    } cases[] = {{"same path", "old/high.b"}, {"symbolic link", "link"}, {"hard link", "hard"}};
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        const std::string a = encode_table(440, {ann.record}), b = encode_table(410, {tabbed.record});
        write_file(d / "old/high.a", a);
        write_file(d / "old/high.b", b);
        // Both links lie outside the scanned directory, so the scan does not list them. The hard
        // link has a path of its own and is no link to resolve; only the identity of the file
        // itself gives it away.
        symlink((d / "old/high.b").c_str(), (d / "link").c_str());
        link((d / "old/high.b").c_str(), (d / "hard").c_str());
        run_result r = convert(d / "old", d / c.new_file);
        EXPECT_EQ(1, r.status) << c.what;
        // Empty output means that the refusal came before the first old file was started, even
        // when high.a would have been read first.
        EXPECT_EQ("", r.out) << c.what;
        EXPECT_EQ(d / c.new_file + ": new file is one of the old high score files!\n", r.err) << c.what;
        EXPECT_EQ(a, read_file(d / "old/high.a")) << c.what;
        EXPECT_EQ(b, read_file(d / "old/high.b")) << c.what;
    }
}

// The new file not there yet, under a name the scan takes, in the old
// directory: refused before anything is written, wherever the name would
// fall in the directory's order, whatever path names the directory, and
// whatever links lead there (from the new file's path, or from an old entry
// to where the new file will be made).
TEST(Convert, NewFileToBeMadeAmongTheOldFilesIsRefused)
{
    const struct {
        const char *what, *script, *named, *made;  // named as in the message; made below the scratch path
    } cases[] = {
        {"a name that sorts late", "exec \"$0\" \"$1/old\" \"$1/old/high.zzzz\"", "$/old/high.zzzz", "old/high.zzzz"},
        {"a name that sorts early", "exec \"$0\" \"$1/old\" \"$1/old/high.0\"", "$/old/high.0", "old/high.0"},
        {"the directory as .", "cd \"$1/old\" && exec \"$0\" . high.new", "high.new", "old/high.new"},
        {"through a link to the directory", "exec \"$0\" \"$1/old\" \"$1/alias/high.new\"", "$/alias/high.new",
         "old/high.new"},
        {"a dangling link to a high. name there",
         "mkdir \"$1/dl\" && ln -s \"$1/old/high.txt\" \"$1/dl/list.txt\" && exec \"$0\" \"$1/old\" \"$1/dl/list.txt\"",
         "$/dl/list.txt", "old/high.txt"},
        {"a link among the old files to a high. name there, relative to the link",
         "ln -s high.new \"$1/old/list\" && exec \"$0\" \"$1/old\" \"$1/old/list\"", "$/old/list", "old/high.new"},
        {"an old entry linked through a chain to where the new file will be made",
         "mkdir \"$1/a\" && ln -s ../list.txt \"$1/a/hop\" && ln -s ../a/hop \"$1/old/high.zlink\" && cd \"$1\" && "
         "exec \"$0\" old list.txt",
         "list.txt", "list.txt"},
    };
    const char *const names[] = {"high.a", "high.m", "high.t", "high.y"};
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        symlink((d / "old").c_str(), (d / "alias").c_str());
        for (const char *name : names)
            write_file(d / "old" + "/" + name, encode_table(440, {ann.record}));
        run_result r = run_in_shell(c.script, {d.path});
        EXPECT_EQ(1, r.status) << c.what;
        EXPECT_EQ("", r.out) << c.what;
        EXPECT_EQ(expand(c.named, d) + ": new file is one of the old high score files!\n", r.err) << c.what;
        EXPECT_NE(0, access((d / c.made).c_str(), F_OK)) << c.what;
        for (const char *name : names)
            EXPECT_EQ(encode_table(440, {ann.record}), read_file(d / "old" + "/" + name)) << c.what << " " << name;
    }
    // Another name in the same directory is no old file.
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.a", encode_table(440, {ann.record}));
    run_result r = convert(d / "old", d / "old/scores");
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(line(ann, "a"), read_file(d / "old/scores"));
}

// Standard output on the new file itself: refused when opened without
// append, which would write progress over the lines; fine with >> or a pipe,
// where progress and lines keep their order. Standard error likewise.
TEST(Convert, NewFileAsStandardOutput)
{
    const struct {
        const char *what, *script;
        bool refused;
        // With > the shell truncates the file before the tool starts, so "kept" is gone even
        // though the tool then refuses. The pipe case loses it the same way, through cat's own
        // redirection.
        const char *kept;  // what of the file's earlier content the shell leaves
    } cases[] = {
        {"redirected with >", "exec \"$0\" \"$1\" /dev/stdout > \"$2\"", true, ""},
        {"redirected with >>", "exec \"$0\" \"$1\" /dev/stdout >> \"$2\"", false, "kept\n"},
        {"through a pipe", "set -o pipefail; \"$0\" \"$1\" /dev/stdout | cat > \"$2\"", false, ""},
    };
    for (const auto &c : cases) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.english", encode_table(440, {ann.record, tabbed.record}));
        write_file(d / "out", "kept\n");
        run_result r = run_in_shell(c.script, {d / "old", d / "out"});
        if (c.refused) {
            EXPECT_EQ(1, r.status) << c.what;
            EXPECT_EQ("/dev/stdout: new file is standard output!\n", r.err) << c.what;
            EXPECT_EQ(c.kept, read_file(d / "out")) << c.what;
        } else {
            // In the pipe case this is the tool's status only because of pipefail; otherwise a
            // successful cat would hide a failure.
            EXPECT_EQ(0, r.status) << c.what << r.err;
            // One comparison covers both streams of text: the progress lines must come before the
            // score lines, as they were produced, with nothing overwritten.
            EXPECT_EQ(c.kept + converting(d / "old/high.english", "/dev/stdout") + banner440 +
                          line(ann, "english") + line(tabbed, "english"),
                      read_file(d / "out"))
                << c.what;
        }
    }
    // Standard error on the new file: the refusal is all it gets.
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.english", encode_table(440, {ann.record}));
    run_result r = run_in_shell("exec \"$0\" \"$1\" \"$2\" 2> \"$2\"", {d / "old", d / "list"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    // The shell sent descriptor 2 into the list, so the message is read from that file and not
    // from r.err.
    EXPECT_EQ(d / "list" + ": new file is standard error!\n", read_file(d / "list"));
}

// Started with standard descriptors closed, the tool must not open the
// score list on them: while it writes, they are /dev/null, and no progress or
// failure message lands in the list.
TEST(Convert, ClosedStandardDescriptors)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.english", encode_table(440, {ann.record}));
    // pause_write stops the tool inside its first write to a descriptor above 2, which holds the
    // list open while its descriptors are inspected. If the list had landed on 0, 1 or 2, no pause
    // would happen.
    started_program held = start_program("/bin/bash", {"bash", "-c", "exec \"$0\" \"$1\" \"$2\" <&- >&- 2>&-",
                                                       tool_path(), d / "old", d / "new"},
                                         with_fault("pause_write", d.path));
    // Waits up to 1000 * 10 ms = 10 seconds for the marker that the paused write creates.
    for (int i = 0; i < 1000 && access((d / "held").c_str(), F_OK) != 0; i++)
        usleep(10000);
    for (int fd = 0; fd <= 2; fd++) {
        char target[64] = {};
        const std::string link = "/proc/" + std::to_string(held.pid) + "/fd/" + std::to_string(fd);
        // readlink adds no terminating zero, so one byte of the zeroed buffer is held back for it.
        // These checks are EXPECT and not ASSERT, because returning here would skip the release
        // and leave the child unfinished.
        EXPECT_LT(0, readlink(link.c_str(), target, sizeof target - 1)) << link;
        EXPECT_STREQ("/dev/null", target) << "descriptor " << fd;
    }
    // Must come before finish: the paused write waits for this file, and without it goes on only
    // after about 30 seconds.
    write_file(d / "release", "");
    EXPECT_EQ(0, finish(held).status);
    EXPECT_EQ(line(ann, "english"), read_file(d / "new"));

    // A failure after the list is open; its message would go to descriptor 2.
    mkdir((d / "bad").c_str(), 0755);
    // A file without a list name but with a line to write fails only after the new file is open,
    // which is the moment needed here.
    write_file(d / "bad/high.", encode_table(440, {ann.record}));
    run_result r = run_in_shell("exec \"$0\" \"$1\" \"$2\" >&- 2>&-", {d / "bad", d / "bad.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", read_file(d / "bad.txt"));

    // No /dev/null to put there (a bare container): nothing is converted, and
    // standard error says why while it is open.
    const std::string no_null = shell_assignments(with_fault("no_dev_null"));
    r = run_in_shell(no_null + "exec \"$0\" \"$1\" \"$2\" <&-", {d / "old", d / "none"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ("Cannot open /dev/null for a closed standard descriptor!\n", r.err);
    // With descriptor 2 itself closed there is nowhere to report the reason, so only the status
    // tells of the failure.
    r = run_in_shell(no_null + "exec \"$0\" \"$1\" \"$2\" 2>&-", {d / "old", d / "none"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(0, access((d / "none").c_str(), F_OK));
}

// A list whose last line has no newline (edited by hand, torn by kill -9):
// every byte of it stays, one newline ends that line, and then come exactly
// the lines a run on an empty list writes. Said once, after the first file's
// progress, when the newline goes in.
TEST(Convert, ListWithoutFinalNewlineGetsOneFirst)
{
    for (const char *kept : {"kept\n60\t63\t12\tan", "no newline at all"}) {
        scratch_dir d;
        mkdir((d / "old").c_str(), 0755);
        write_file(d / "old/high.a", encode_table(440, {ann.record, tabbed.record}));
        write_file(d / "old/high.b", encode_table(410, {backslash.record}));
        const run_result fresh = convert(d / "old", d / "list");
        ASSERT_EQ(0, fresh.status) << fresh.err;
        const std::string lines = read_file(d / "list");
        write_file(d / "list", kept);
        const run_result r = convert(d / "old", d / "list");
        EXPECT_EQ(0, r.status) << kept;
        EXPECT_EQ("", r.err) << kept;
        EXPECT_EQ(kept + std::string("\n") + lines, read_file(d / "list")) << kept;
        const std::size_t first_file = fresh.out.find('\n', fresh.out.find('\n') + 1) + 1;  // its two lines
        EXPECT_EQ(fresh.out.substr(0, first_file) + d / "list" +
                      " did not end with a newline; the new lines start on a line of their own.\n" +
                      fresh.out.substr(first_file),
                  r.out)
            << kept;
    }
}

TEST(Convert, FailureKeepsLinesOfEarlierFiles)
{
    // Whichever file comes first, a bad file stops the run and earlier lines stay.
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.good", encode_table(440, {ann.record, tabbed.record}));
    // 12 bytes match neither table size, so this file is rejected.
    write_file(d / "old/high.bad", std::string(12, 'x'));
    run_result r = convert(d / "old", d / "new");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(d / "old/high.bad: no valid high score file!\n", r.err);
    // If the bad file comes first, the run stops before high.good is printed. find then returns
    // npos, the largest value, and the comparison is false, so no lines are expected.
    bool good_first = r.out.find("high.good") < r.out.find("high.bad");
    EXPECT_EQ(good_first ? line(ann, "good") + line(tabbed, "good") : "", read_file(d / "new"));
}

}  // namespace
