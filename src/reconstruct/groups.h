// Groups of counts that share a float, and regions of low words.
#ifndef SCORE_CONVERT_RECONSTRUCT_GROUPS_H
#define SCORE_CONVERT_RECONSTRUCT_GROUPS_H

#include "reconstruct/figures.h"

namespace recon {

// The unit of the float of correct >= 2^24.
inline std::uint64_t same_float_unit(std::uint64_t correct)
{
    return 1ull << (float_log2(static_cast<float>(correct)) - 23);
}

// Counts from `correct` on that round to the same float (all of them share
// the estimate, the scan and the chosen total); correct >= 2^24.
inline std::uint64_t same_float_end(std::uint64_t correct)
{
    float e = static_cast<float>(correct);
    std::uint64_t ue = whole_of(e);
    std::uint64_t end = ue + (1ull << (float_log2(e) - 24));
    return static_cast<float>(end) == e ? end : end - 1;
}

// The low word of correct, read as signed: the count the rate was made of.
// Regions of correct where it keeps its sign and grows with correct.
struct low_word_region {
    std::uint64_t first, last;
    std::int64_t offset;  // low word = correct - offset
};
const low_word_region low_word_regions[] = {
    {0, low_word_half - 1, 0},
    {low_word_half, 2 * low_word_half - 1, 1ll << 32},
    {2 * low_word_half, 3 * low_word_half - 1, 1ll << 32},
    {3 * low_word_half, 4 * low_word_half - 1, 1ll << 33},
};

struct servable_run {
    std::uint64_t first, last;  // every correct in between some duration serves
};

inline std::uint64_t estimate_of(const entry_search &s, std::uint64_t correct)
{
    std::uint64_t g = 0;
    truncate_to_u64(static_cast<float>(correct) / s.factor, &g);
    return g;
}

bool servable_words(const entry_search &s, bool negative, std::int64_t *lo, std::int64_t *hi);
bool quotients_miss(const entry_search &s, std::uint64_t correct);
std::uint64_t first_count_of(std::uint64_t c, std::uint64_t target);
std::uint64_t past_float(std::uint64_t c, std::uint64_t c_hi, std::uint64_t last);
double first_duration_at_least(const entry_search &s, float x);
bool arrived_at(const entry_search &s, float x, std::uint64_t d);
std::uint64_t first_arrival(const entry_search &s, float x, std::uint64_t bound);

}  // namespace recon

#endif
