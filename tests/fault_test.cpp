// The tool on failing disks and odd names: no partial line, no lost line.
#include "test_support.h"

#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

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

// The fault library goes first; a sanitized tool must be told that is fine.
std::vector<std::string> preloaded(const std::string &fault)
{
    return {std::string("LD_PRELOAD=") + SCORE_CONVERT_FAULTS_LIB, "SCORE_CONVERT_FAULT=" + fault,
            "ASAN_OPTIONS=verify_asan_link_order=0"};
}

TEST(Faults, FileSizeLimitCutsNoLineInHalf)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.en", encode_table(440, {ann, kim, ann}));
    // Earlier content keeps the limit far above what stdout and stderr need.
    const std::string before(8192, 'x');
    write_file(d / "new", before);
    const rlim_t limit = before.size() + ann_line("ann", "en").size() + 10;
    run_result r = run_tool({"score-convert", d / "old", d / "new"}, [limit] {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_FSIZE, &rl);
    });
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Cannot write to " + d / "new" + "!\n", r.err);
    EXPECT_EQ(before + ann_line("ann", "en"), read_file(d / "new"));
}

TEST(Faults, ShortReadOfTheOldLayout)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    write_file(d / "old/high.en", encode_table(410, {ann}));
    run_result r = run_tool({"score-convert", d / "old", d / "new"}, nullptr,
                            preloaded("short_read"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("Converting " + d / "old/high.en" + " -> " + d / "new" + " ...\n" +
                  "Found high score file for lexidrift < 0.5.0.\n",
              r.out);
    EXPECT_EQ("Error during read of high score.\n", r.err);
    EXPECT_NE(0, access((d / "new").c_str(), F_OK));
}

TEST(Faults, DirectoryFailingMidway)
{
    scratch_dir d;
    mkdir((d / "old").c_str(), 0755);
    for (const char *name : {"high.a", "high.b", "high.c", "high.d"})
        write_file(d / ("old/" + std::string(name)), encode_table(440, {ann}));
    run_result r = run_tool({"score-convert", d / "old", d / "new"}, nullptr,
                            preloaded("readdir"));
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
    run_result r = run_program(SCORE_CONVERT_PEAK_RSS, {"peak_rss", tool_path(), d / "old", d / "new"}, nullptr,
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
