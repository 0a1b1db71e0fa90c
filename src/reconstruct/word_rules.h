// The rules of one words value, in float arithmetic.
#ifndef SCORE_CONVERT_RECONSTRUCT_WORD_RULES_H
#define SCORE_CONVERT_RECONSTRUCT_WORD_RULES_H

#include "reconstruct/bits.h"
#include <optional>

namespace recon {

struct entry_search;

inline float percent_of_quotient(float q)
{
    float f = 1.0f - q;
    return f * 100.0f;
}

inline float percent_of(float e, std::uint64_t total)
{
    return percent_of_quotient(e / static_cast<float>(total));
}

inline bool within_rate(float q, float rate)
{
    float diff = rate > q ? rate - q : q - rate;
    return static_cast<double>(diff) < 0.01;
}

inline bool near_hit(float p, float b)
{
    return p > b && static_cast<double>(p - b) < 2e-6;
}

// What the rules of one words value make of a group of counts.
enum class group_verdict { found, no_total, no_duration };
struct group_outcome {
    group_verdict verdict;
    std::uint64_t total;
    std::uint32_t duration;
};

// First d in 1 .. last whose quotient cs / d is within 0.01 of rate, or 0.
// cs / d is monotone in d and the distance to rate falls, then rises, so the
// d that pass form one run: bisect for the first d that is no longer on the
// far side of rate, and it passes or none does. A last below 99999 bounds
// the search where no longer duration could be taken (past the floor's
// bound).
std::uint32_t first_within_rate(search_state &st, float cs, float rate, std::uint32_t last = max_duration);
// first_within_rate where the floor allows no duration but 1 (floor_allows
// fails at 2, and so at every longer one): 1 if it is within the rate, else
// 0 (the first within the rate, if any, comes later and is refused), with no
// search.
std::uint32_t rate_at_one(search_state &st, float cs, float rate);
std::uint32_t duration_limit(search_state &st, float ts, float floor);
double duration_limit_at_most(float ts, float floor);
std::uint32_t duration_for(search_state &st, float cs, float ts, float rate, float floor);
std::uint64_t first_count_rounding_to(float tau);
std::optional<std::uint64_t> chosen_among_floats(const entry_search &s, float e, std::uint64_t g, bool ratio);
std::optional<std::uint64_t> chosen_total(search_state &st, const entry_search &s, float e, bool ratio);
std::optional<reconstruction> try_words(search_state &st, const entry_search &s, std::uint32_t words);

// Whether a count whose first duration is d gets past the floor with the
// chosen total's low word ts: no stop before d, where the stop only moves
// closer as d grows for ts >= 0, and can only come at d = 1 for ts < 0.
bool floor_allows(const entry_search &s, float ts, std::uint64_t d);

}  // namespace recon

#endif
