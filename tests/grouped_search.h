// A second reference for the search for whole counts, between the literal one
// (reference_search.h), which takes days for scores near 2^32, and the tool's
// own search: the same rules, evaluated once per group of consecutive counts
// that share every figure the rules read. Fast enough to run a whole entry
// with a score near 2^32 in seconds, so that the tool's search can be checked
// in full on such entries. It shares nothing with the tool's search.
#ifndef SCORE_CONVERT_GROUPED_SEARCH_H
#define SCORE_CONVERT_GROUPED_SEARCH_H

#include "legacy_record.h"

std::optional<reconstruction> grouped_reconstruct(const legacy_record &record);

// The first success with words in [first_words, last_words] (last_words is
// cut to score - 1), or none: what the literal search would answer were it
// to start at first_words and stop after last_words.
std::optional<reconstruction> grouped_reconstruct_from(const legacy_record &record, std::uint64_t first_words,
                                                       std::uint64_t last_words);

// The pieces, for testing on their own.

// The duration rules for one total and correct count, by bisection: the same
// answers as the literal duration search (1 to 99999, or 0 for none).
std::uint32_t grouped_find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate);

// The last words value (at most score - 1) of the group that runs from words
// on: every words value from words to it has the same float of the correct
// count, the same float of its low word and the same side of the ratio test.
// words must be below score.
std::uint64_t grouped_last_words_of_group(const legacy_record &record, std::uint64_t words);

#endif
