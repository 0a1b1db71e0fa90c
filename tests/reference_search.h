// The search for whole counts written out literally, step for step as the
// score list migration defines it: slow, obvious, and the yardstick for the
// tool's own search.
#ifndef SCORE_CONVERT_REFERENCE_SEARCH_H
#define SCORE_CONVERT_REFERENCE_SEARCH_H

#include "legacy_record.h"

std::uint32_t reference_find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate);

// The outcome of one words value: a reconstruction, or none.
std::optional<reconstruction> reference_try_words(const legacy_record &record, std::uint32_t words);

std::optional<reconstruction> reference_reconstruct(const legacy_record &record);

#endif
