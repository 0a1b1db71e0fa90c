// score-convert: records shared by the driver, the table reader, the
// reconstruction and the score line writer, and the calls between them.
#ifndef SCORE_CONVERT_LEGACY_RECORD_H
#define SCORE_CONVERT_LEGACY_RECORD_H

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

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

// A failure for the driver to report: one fixed message whose %s, where it
// has one, is filled with arg. The reader and the writer hand failures up;
// only the driver prints them and ends the run. arg points at a path the run
// keeps (an argument, the scan's path buffer), so that a failure costs no
// memory to report when memory is what ran out.
struct failure {
    const char *format;
    const char *arg;
};
using outcome = std::optional<failure>;  // nothing means success

// Which file a path named when it was looked at.
struct file_identity {
    bool known;
    dev_t dev;
    ino_t ino;
};

inline file_identity identity_of(const struct stat &st)
{
    return {true, st.st_dev, st.st_ino};
}

inline bool same_file(const file_identity &a, const file_identity &b)
{
    return a.known && b.known && a.dev == b.dev && a.ino == b.ino;
}

// An old file as the scan found it: its status, links followed, chose it and
// chooses its layout. It is opened relative to the directory the scan reads,
// so a directory renamed or replaced during the run cannot mix in another
// directory's files; path is the joined path, for messages and the word list
// name.
struct old_file {
    int dir_fd;
    const char *name;
    const char *path;
    struct stat status;
};

// The new score list. Its identity (and whether it is a regular file) is
// learnt when the run starts or when the writer creates it, and the old files
// are checked against it; size_limit is the process's file size limit,
// RLIM_INFINITY when there is none. A score list that is not a regular file
// (a FIFO, a pipe, a terminal) stays open in kept_fd from its first use to
// the end of the run: a reader would take each close for the end of the list.
// told_lock_holder is the holder of a lock on the list that the run last said
// it waits for (-1 when the system did not name it, 0 before any wait).
// left_end is where a regular list ended when the run last looked or
// wrote (-1 when unknown): a guess at its end, which the writer checks.
// fifo is learnt with regular: the list is a FIFO or pipe.
struct score_list_file {
    const char *path;
    file_identity identity;
    bool regular;
    bool fifo;
    rlim_t size_limit;
    int kept_fd;
    pid_t told_lock_holder;
    off_t left_end;
};

// Table reader (legacy_table.cpp).
const legacy_layout *layout_for_size(std::uint64_t size);
legacy_table decode_legacy_table(const legacy_layout &layout, const unsigned char *bytes);
outcome check_not_new_file(const struct stat &old, const score_list_file &dst);
outcome read_legacy_table(const old_file &src, const score_list_file &dst, legacy_table *table);
outcome convert_file(const old_file &src, score_list_file &dst);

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
score_list_file score_list_at(const char *dst_path);
outcome write_score_lines(const legacy_table &table, const char *src_path, score_list_file &dst);
outcome close_kept_score_list(score_list_file &dst);

// The signal guard (score_line.cpp): handlers, installed once before anything
// is written, hold back a signal that would end the run while lines go out to
// a regular list, and end the run by it at once anywhere else.
void guard_writes_against_signals();

#endif
