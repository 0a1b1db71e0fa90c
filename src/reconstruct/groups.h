// Groups of counts that share a float, and regions of low words.
#ifndef SCORE_CONVERT_RECONSTRUCT_GROUPS_H
#define SCORE_CONVERT_RECONSTRUCT_GROUPS_H

#include "reconstruct/figures.h"

namespace recon {

// The unit of the float of correct >= 2^24.
inline std::uint64_t same_float_unit(std::uint64_t correct)
{
    return 1ull << (exponent_of(static_cast<float>(correct)) - 23);
}

// Counts from `correct` on that round to the same float (all of them share
// the estimate, the scan and the chosen total); correct >= 2^24.
inline std::uint64_t same_float_end(std::uint64_t correct)
{
    float e = static_cast<float>(correct);
    std::uint64_t ue = whole_of(e);
    std::uint64_t end = ue + (1ull << (exponent_of(e) - 24));
    return static_cast<float>(end) == e ? end : end - 1;
}

// The low word of correct, read as signed: the count the rate was made of.
// Regions of correct where it keeps its sign and grows with correct.
struct low_word_region {
    std::uint64_t first, last;
    std::int64_t offset;  // low word = correct - offset
};
// The low word of count c of the region r, read as signed, and its float.
inline std::int64_t low_word_in(const low_word_region &r, std::uint64_t c)
{
    return static_cast<std::int64_t>(c) - r.offset;
}

inline float low_word_float_in(const low_word_region &r, std::uint64_t c)
{
    return signed_float(low_word_in(r, c));
}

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

// The region of low words a count lies in.
inline const low_word_region &region_of(std::uint64_t c)
{
    return low_word_regions[std::min<std::uint64_t>(c >> 31, 3)];
}

// Counts that share the float e of the count, the float cs of its low word
// read as signed, and the side of the ratio limit: every rule of one words
// value gives them one outcome, but for the words value itself.
struct count_group {
    std::uint64_t first, last;
    float e, cs;
    bool ratio;  // ratio_ok holds
};

// The last count from c on whose low word has the float of c's, in c's region.
std::uint64_t same_low_word_end(std::uint64_t c);

// The group of count c, cut at `last`: from 2^24 on, group_from_float_counts.
count_group group_from_float_counts(const entry_search &s, std::uint64_t c, std::uint64_t last);
inline count_group group_at(const entry_search &s, std::uint64_t c, std::uint64_t last)
{
    if (c >= exact_below)
        return group_from_float_counts(s, c, last);
    // Each count its own group, its low word the count itself.
    const float e = static_cast<float>(c);
    return {c, c, e, e, c - s.score >= s.ratio_from};
}

// chosen_total by way of the entry's memo of it (search_state::totals).
inline const std::optional<std::uint64_t> &cached_total(search_state &st, const entry_search &s, float e, bool ratio)
{
    total_cache &cache = st.totals;
    const int side = ratio ? 1 : 0;
    if (!(cache.e[side] == e)) {
        cache.e[side] = e;
        cache.total[side] = chosen_total(st, s, e, ratio);
    }
    return cache.total[side];
}

// The rules of one words value for a whole group: the percentage part once
// per float of correct and side of the ratio limit (chosen_total), the
// duration part once per float of the low word. The duration search returns
// the first d within the rate unless the floor stopped it before d (a stop
// at d itself comes after the rate test), which is duration_for's answer.
// Inline, as the loop evaluates one group a turn.
inline group_outcome evaluate_group(search_state &st, const entry_search &s, const count_group &g)
{
    const std::optional<std::uint64_t> &k = cached_total(st, s, g.e, g.ratio);
    if (!k)
        return {group_verdict::no_total, 0, 0};
    const float ts = low_word_as_float(*k);
    // Past the floor's cheap bound no duration is allowed.
    const std::uint32_t d =
        floor_allows(s, ts, 2)
            ? first_within_rate(st, g.cs, s.rate,
                                static_cast<std::uint32_t>(whole_in(duration_limit_at_most(ts, s.floor), 1, max_duration)))
            : rate_at_one(st, g.cs, s.rate);
    if (d == 0 || !floor_allows(s, ts, d))
        return {group_verdict::no_duration, *k, 0};
    return {group_verdict::found, *k, d};
}

// The counts the search asks the rule-outs about are cut into pieces: one
// region of low words and one sign, within the low words some duration up
// to the bound can serve, before the quotients miss for good (past
// quotients_miss). No count outside the pieces can succeed.
struct piece {
    std::uint64_t first, last;
    const low_word_region *region;
    bool negative;  // low words below zero
};
constexpr int most_pieces = 12;  // four regions, three signs
struct piece_table {
    piece pieces[most_pieces];
    int count = 0;
    std::uint64_t from = 0;  // counts before are searched without the pieces
};

// The pieces of counts from `from` to `last`, and where the search may stop
// before them: false when no count from there can succeed, with the reason.
bool prepare_pieces(search_state &st, const entry_search &s, std::uint64_t from, std::uint64_t last, piece_table *table,
                    const char **why);
// The piece that holds c, or the first after it (nullptr when none).
const piece *piece_from(const piece_table &table, std::uint64_t c);

bool servable_words(search_state &st, const entry_search &s, bool negative, std::int64_t *lo, std::int64_t *hi);
bool quotients_miss(const entry_search &s, std::uint64_t correct);
std::uint64_t first_count_of(search_state &st, std::uint64_t c, std::uint64_t target);
std::uint64_t past_float(search_state &st, std::uint64_t c, std::uint64_t c_hi, std::uint64_t last);
double first_duration_at_least(const entry_search &s, float x);
bool arrived_at(const entry_search &s, float x, std::uint64_t d);
std::uint64_t first_arrival(search_state &st, const entry_search &s, float x, std::uint64_t bound);

}  // namespace recon

#endif
