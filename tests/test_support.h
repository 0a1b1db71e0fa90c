// Helpers for the tests: bit patterns, old table files written from records,
// scratch directories, and runs of the built tool.
#ifndef SCORE_CONVERT_TEST_SUPPORT_H
#define SCORE_CONVERT_TEST_SUPPORT_H

#include "legacy_record.h"

#include <sys/types.h>
#include <string>
#include <vector>

float float_bits(std::uint32_t bits);
std::uint32_t bits_of(float f);

legacy_record make_record(std::uint32_t score, float rate, float total_rate, float error_percent,
                          const std::string &name = "", std::uint32_t aux = 0);

// The bytes of an old table file in the layout of the given size (410 or 440);
// missing entries are empty slots.
std::string encode_table(std::size_t file_size, const std::vector<legacy_record> &records);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);

// A fresh directory under TMPDIR, removed with everything below it.
struct scratch_dir {
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir &) = delete;
    scratch_dir &operator=(const scratch_dir &) = delete;
    std::string path;
    std::string operator/(const std::string &name) const { return path + "/" + name; }
};

struct run_result {
    int status;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the built score-convert with exactly these arguments (argv[0] first;
// an empty vector gives the tool no argv[0] at all); extra_env entries
// (NAME=value) replace inherited variables of the same name.
run_result run_tool(const std::vector<std::string> &argv,
                    const std::vector<std::string> &extra_env = {});

// The same for another program.
run_result run_program(const char *path, const std::vector<std::string> &argv,
                       const std::vector<std::string> &extra_env = {});

// A program started and not yet waited for, so that others can run beside it.
struct started_program {
    pid_t pid;
    int out, err;  // where its standard output and error are captured
};
started_program start_program(const char *path, const std::vector<std::string> &argv,
                              const std::vector<std::string> &extra_env = {});
run_result finish(const started_program &p);

// What a started program has written to its standard output so far.
std::string output_so_far(const started_program &p);

// Waits up to ten seconds for a started program to print text.
bool prints(const started_program &p, const std::string &text);

// Runs a bash script as a user would type it, with "$0" the built tool and
// "$1", "$2", ... the given arguments.
run_result run_in_shell(const std::string &script, const std::vector<std::string> &args,
                        const std::vector<std::string> &extra_env = {});

// Environment entries that preload the fault library with one fault (see
// fault_inject.cpp) and the path it works on.
std::vector<std::string> with_fault(const std::string &fault, const std::string &path = "");

// The same entries as assignments a bash command line puts before exec, so
// that the fault reaches the tool alone and not the shell.
std::string shell_assignments(const std::vector<std::string> &env);

// The usual call: score-convert OLD NEW.
run_result convert(const std::string &old_dir, const std::string &new_file);

const char *tool_path();

// A gtest parameter name made from a case's description.
std::string test_name(const std::string &what);

#endif
