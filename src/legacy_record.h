// score-convert: records shared by the driver, the table reader, the
// reconstruction and the score line writer, and the calls between them.
#ifndef SCORE_CONVERT_LEGACY_RECORD_H
#define SCORE_CONVERT_LEGACY_RECORD_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The reconstruction must reproduce the game's single-precision figures bit
// for bit: every float operation has to round to binary32 on its own.
#if !defined(FLT_EVAL_METHOD) || FLT_EVAL_METHOD != 0
#error "score-convert needs FLT_EVAL_METHOD == 0 (no wider float evaluation)"
#endif
#if defined(__FAST_MATH__)
#error "score-convert must not be built with -ffast-math or -Ofast"
#endif

constexpr std::size_t legacy_name_size = 21;
constexpr std::size_t legacy_table_entries = 10;

struct legacy_record {
    std::uint32_t aux;
    std::uint32_t score;
    float rate;
    float total_rate;
    float error_percent;
    unsigned char name[legacy_name_size];
};

struct legacy_table {
    legacy_record entries[legacy_table_entries];
};

struct reconstruction {
    std::uint64_t total;
    std::uint32_t words;
    std::uint32_t duration;  // 1 to 99999
};

// One of the two on-disk layouts, told apart by file size alone.
struct legacy_layout {
    std::size_t file_size;
    std::size_t entry_size;
    std::size_t score_at, rate_at, aux_at, total_rate_at, error_percent_at, name_at;
    const char *banner;  // the line announcing the layout, without newline
};

// Table reader (legacy_table.cpp).
const legacy_layout *layout_for_size(std::uint64_t size);
legacy_table decode_legacy_table(const legacy_layout &layout, const unsigned char *bytes);
legacy_table read_legacy_table(const char *src_path);
void convert_file(const char *src_path, const char *dst_path);

// Prints one message on standard error and ends the process with status 1.
// fmt holds at most one %s, filled with arg.
[[noreturn]] void fail(const char *fmt, const char *arg = "");

// Reconstruction (reconstruct.cpp).
bool ratio_ok(std::uint32_t score, std::uint32_t words);
std::uint32_t find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate);

// What the search did for one entry, for checking its bound (reconstruct.cpp):
// evaluations of the single-words rules (the percentage rules for one float
// of correct, the duration rules for one low word), bisection probes, and
// turns of the loops that walk stretches of counts.
struct search_work {
    std::uint64_t rule_evaluations;
    std::uint64_t probes;
    std::uint64_t turns;
};

// Told of every run of words values the search passes over, with the reason,
// in increasing order, and of the work done once it ends; for checking the
// search, not needed to run it.
struct search_observer {
    virtual void ruled_out(std::uint32_t first_words, std::uint32_t last_words, const char *why) = 0;
    virtual void work_done(const search_work &) {}

protected:
    ~search_observer() = default;
};

std::optional<reconstruction> reconstruct(const legacy_record &record, search_observer *observer = nullptr);

// The outcome of a single words value, as the search weighs it.
std::optional<reconstruction> reconstruct_words(const legacy_record &record, std::uint32_t words);

// Score line writer (score_line.cpp).
std::string name_text(const legacy_record &record);
std::string escape_field(const std::string &text);
std::string word_list_of(const char *src_path);
std::string format_score_line(const legacy_record &record, const reconstruction &r,
                              const std::string &escaped_name, const std::string &word_list);
void write_score_lines(const legacy_table &table, const char *src_path, const char *dst_path);

#endif
