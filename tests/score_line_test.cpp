// Decoding the two table layouts and formatting score lines.
#include "test_support.h"

#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// One buffer is decoded under both layouts, so the same two bytes must land in different fields.
// The first four bytes are aux in one and score in the other; the next four are score in one and
// rate in the other.
TEST(DecodeLegacyTable, LayoutsDifferInWhereAuxStands)
{
    std::string bytes(440, '\0');
    bytes[0] = 1;  // aux in the 440-byte layout, score in the 410-byte one
    bytes[4] = 2;
    const legacy_layout *newer = layout_for_size(440);
    const legacy_layout *older = layout_for_size(410);
    // Both lookups must succeed before either layout is dereferenced below.
    ASSERT_TRUE(newer && older);
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    legacy_table t440 = decode_legacy_table(*newer, p);
    EXPECT_EQ(1u, t440.entries[0].aux);
    EXPECT_EQ(2u, t440.entries[0].score);
    legacy_table t410 = decode_legacy_table(*older, p);
    EXPECT_EQ(1u, t410.entries[0].score);
    // The older layout holds aux too, as the round trip below expects, but at a place where this
    // buffer is zero.
    EXPECT_EQ(0u, t410.entries[0].aux);
    // Compared as bits, since the pattern 2 is a subnormal float that would mean little as a
    // number.
    EXPECT_EQ(2u, bits_of(t410.entries[0].rate));
}

// The values are picked to expose a wrong offset, byte order or float conversion. The four bytes
// of each score differ, the total rates start at minus infinity, the error percents are NaNs with
// different payloads, and the names are longer than their field.
TEST(DecodeLegacyTable, RoundTripsEveryFieldOfEveryEntry)
{
    std::vector<legacy_record> records;
    for (std::uint32_t i = 0; i < 10; i++)
        records.push_back(make_record(0x01020304u * (i + 1), float_bits(0x3f800001 + i),
                                      float_bits(0xff800000 - i), float_bits(0x7fc00000 + i),
                                      "player " + std::to_string(i) + "\t\\xxxxxxxxxxxxxx", 0xdeadbeef - i));
    for (std::size_t size : {410u, 440u}) {
        std::string bytes = encode_table(size, records);
        legacy_table t = decode_legacy_table(*layout_for_size(size),
                                             reinterpret_cast<const unsigned char *>(bytes.data()));
        for (std::size_t i = 0; i < 10; i++) {
            const legacy_record &a = records[i], &b = t.entries[i];
            EXPECT_EQ(a.aux, b.aux);
            EXPECT_EQ(a.score, b.score);
            // Floats are compared by bits here because a NaN never equals itself, and a changed
            // payload should show.
            EXPECT_EQ(bits_of(a.rate), bits_of(b.rate));
            EXPECT_EQ(bits_of(a.total_rate), bits_of(b.total_rate));
            EXPECT_EQ(bits_of(a.error_percent), bits_of(b.error_percent));
            // The whole field is compared, so bytes after a NUL count and no terminator is needed.
            EXPECT_EQ(0, std::memcmp(a.name, b.name, legacy_name_size)) << size << " " << i;
        }
    }
}

TEST(LayoutForSize, OnlyTheTwoExactSizes)
{
    // One byte to either side of each valid size, nothing at all, and 820, which is twice 410: the
    // size must match exactly, not as a multiple.
    for (std::uint64_t size : {0u, 409u, 411u, 439u, 441u, 820u})
        EXPECT_EQ(nullptr, layout_for_size(size)) << size;
}

TEST(EscapeField, TabAndBackslashOnly)
{
    // The tab stays a real tab byte behind its backslash; it does not become the letter t.
    EXPECT_EQ("a\\\tb", escape_field("a\tb"));
    EXPECT_EQ("\\\\", escape_field("\\"));
    // Newlines, control bytes and bytes above 127 pass through unchanged.
    EXPECT_EQ("n\nx\xff\x01", escape_field("n\nx\xff\x01"));
    EXPECT_EQ("", escape_field(""));
}

TEST(NameText, StopsAtNulOrTakesAll21Bytes)
{
    // The explicit length 6 keeps the NUL and the bytes behind it in the string; without it the
    // literal would end at "ann" and the test would prove nothing.
    EXPECT_EQ("ann", name_text(make_record(1, 0, 0, 0, std::string("ann\0zz", 6))));
    EXPECT_EQ("abcdefghijklmnopqrstu", name_text(make_record(1, 0, 0, 0, "abcdefghijklmnopqrstu")));
}

TEST(WordListOf, TextAfterTheLastHighDot)
{
    EXPECT_EQ("english", word_list_of("old/high.english"));
    // With two markers the last one wins, and a path with no marker comes back whole.
    EXPECT_EQ("x", word_list_of("old/high.high.x"));
    EXPECT_EQ("", word_list_of("old/high."));
    EXPECT_EQ("no/marker", word_list_of("no/marker"));
}

TEST(FormatScoreLine, EightTabSeparatedFields)
{
    legacy_record r = make_record(60, 8.0f, float_bits(0x41055555), float_bits(0x40800004), "ann");
    // The second field is the rest, 75 - 12 = 63, and the seventh is the duration times 100, 9
    // giving 900.
    EXPECT_EQ("60\t63\t12\tann\tenglish\trule.classic\t900\t0\n",
              format_score_line(r, reconstruction{75, 12, 9}, "ann", "english"));
    // The rest count is the low 32 bits of total - words.
    EXPECT_EQ("7\t4294967295\t3\t\t\trule.classic\t9999900\t0\n",
              format_score_line(make_record(7, 0, 0, 0), reconstruction{0x100000002ULL, 3, 99999}, "", ""));
}

}  // namespace

// The reader and the writer hand their failures up as values; the message
// and its argument are what the driver prints.
namespace {

// The order of the members matters: d is built before fd opens its path, and the destructor closes
// fd before d is torn down.
struct opened_dir {
    scratch_dir d;
    int fd;
    opened_dir() : fd(open(d.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~opened_dir() { close(fd); }
};

// An outcome that holds a value is a failure, an empty one a success. The ASSERT returns from this
// helper before an empty outcome is dereferenced, but the calling test carries on.
void expect_failure(const outcome &o, const std::string &format, const std::string &arg)
{
    ASSERT_TRUE(o.has_value()) << "expected " << format;
    EXPECT_EQ(format, o->format);
    EXPECT_EQ(arg, o->arg);
}

// An old file as the scan hands it on, with the status it took.
old_file scanned(const opened_dir &dir, const char *name, const std::string &path)
{
    old_file f{dir.fd, name, path.c_str(), {}};
    // The name is looked up relative to the directory descriptor, and the flag 0 follows a
    // symbolic link to its target.
    fstatat(dir.fd, name, &f.status, 0);
    return f;
}

TEST(FailuresAsValues, ReaderRefusesTheScoreListAndChangedFiles)
{
    opened_dir dir;
    write_file(dir.d / "high.en", encode_table(440, {}));
    write_file(dir.d / "high.short", std::string(409, 'x'));
    write_file(dir.d / "high.grown", encode_table(410, {}));
    const std::string path = dir.d / "high.en", short_path = dir.d / "high.short", grown = dir.d / "high.grown";
    const std::string link = dir.d / "list", missing = dir.d / "missing";
    // The link gives the old file a second path, so the reader has to recognise the file itself
    // and cannot rely on comparing names.
    symlink(path.c_str(), link.c_str());
    legacy_table table;

    const score_list_file list = score_list_at(link.c_str()), elsewhere = score_list_at(missing.c_str());
    expect_failure(read_legacy_table(scanned(dir, "high.en", path), list, &table),
                   "%s: new file is one of the old high score files!\n", link);
    expect_failure(read_legacy_table(scanned(dir, "high.short", short_path), elsewhere, &table),
                   "%s: no valid high score file!\n", short_path);
    // The status is taken while the file has 410 bytes. The rewrite to 440 is a valid size too, so
    // only the mismatch with the earlier status can cause the refusal.
    const old_file before = scanned(dir, "high.grown", grown);
    write_file(grown, encode_table(440, {}));
    expect_failure(read_legacy_table(before, elsewhere, &table), "Error during read of high score.\n", "");
    // The file refused at first is read without failure once the list is elsewhere, which ties
    // that refusal to the list.
    EXPECT_FALSE(read_legacy_table(scanned(dir, "high.en", path), elsewhere, &table));
}

TEST(FailuresAsValues, WriterReportsWhatItCouldNotDo)
{
    scratch_dir d;
    legacy_table table{};
    // The other entries stay zeroed and must add no lines to the output.
    table.entries[0] = make_record(100, 10.0f, 10.0f, 0.0f, "kim");
    // The folder "none" is never created, so opening the list inside it fails.
    const std::string unreachable = d / "none/list", path = d / "list";
    score_list_file missing_folder = score_list_at(unreachable.c_str());
    expect_failure(write_score_lines(table, "old/high.en", missing_folder), "Cannot open %s for writing!\n",
                   unreachable);
    // Linux lets /dev/full be opened but fails writes to it for lack of space, which reaches the
    // write error and not the open error.
    score_list_file full = score_list_at("/dev/full");
    expect_failure(write_score_lines(table, "old/high.en", full), "Cannot write to %s!\n", "/dev/full");
    score_list_file list = score_list_at(path.c_str());
    // Nothing follows "high.", so the word list is empty; the list file has been created by then,
    // as the next check relies on.
    expect_failure(write_score_lines(table, "old/high.", list), "Cannot determine word list of %s.\n", "old/high.");
    EXPECT_TRUE(list.identity.known) << "the writer learns which file it created";
    EXPECT_FALSE(write_score_lines(table, "old/high.en", list));
    // Total 110, words 10 and duration 11 fit the entry: 110 / 11 is the rate 10, the rest is 100,
    // and 11 gives 1100. The exact match also shows that the failed attempt left no text behind.
    EXPECT_EQ("100\t100\t10\tkim\ten\trule.classic\t1100\t0\n", read_file(path));
}

}  // namespace
