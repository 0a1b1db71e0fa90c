// Entries from chosen counts: score S, words w, total T and duration d
// give the figures the game stored (counted_entry), and the rules at w then
// mostly succeed. The error percent B is P(T) itself, so T's percentage is
// a hit wherever the scan from the estimate G reaches it; where the rules
// choose another total K of the same percentage, or a near hit, the total
// rate is made of K's low word (the figures are those of S, w, K and d).
// The rate is the low word of correct over d, met exactly at d, so the
// duration search finds d or a shorter duration; the floor, 0.3 below
// ts / d, stops no search before d for a low word ts >= 0 (ts / d' only
// grows as d' shrinks), and for ts < 0 only d = 1 passes it. So whether w
// succeeds is not known in advance, but the single-words rules tell, and
// the draws are made so that it often does. The edge variants move the
// rate to where w's count lies at an end of its duration's run, and the
// total rate to the largest floor that still lets w through, where a
// rule-out that passes a count too many shows.
#include "known_answers.h"

#include "reference_search.h"

#include <algorithm>
#include <cmath>

namespace {

// A whole number in [lo, hi], spread evenly over the bit lengths of its
// distance from lo: small distances as often as large ones.
std::uint64_t spread(entry_maker &m, std::uint64_t lo, std::uint64_t hi)
{
    const std::uint64_t span = hi - lo;
    int bits = 0;
    while (bits < 64 && span >> bits != 0)
        bits++;
    if (bits == 0)
        return lo;
    const std::uint64_t x = m.rng() >> (64 - (1 + m.below(static_cast<std::uint32_t>(bits))));
    return lo + (x <= span ? x : x % (span + 1));
}

std::uint32_t any_duration(entry_maker &m)
{
    return static_cast<std::uint32_t>(spread(m, 1, 99999));
}

std::uint32_t any_score(entry_maker &m)
{
    return static_cast<std::uint32_t>(spread(m, 1, 4294967295u));
}

// Words values of every kind: the first few, the last few, anywhere.
std::uint32_t any_words(entry_maker &m, std::uint32_t score)
{
    const std::uint32_t few = std::min<std::uint32_t>(score, 64);
    switch (m.below(4)) {
    case 0: return m.below(few);
    case 1: return static_cast<std::uint32_t>(m.rng() % score);
    case 2: return score - 1 - m.below(few);
    default: return static_cast<std::uint32_t>(spread(m, 0, score - 1));
    }
}

// A words value whose correct count lies within `reach` of `count`, where
// the words range comes that near; any words value otherwise.
std::uint32_t words_near_count(entry_maker &m, std::uint32_t score, std::uint64_t count, std::uint64_t reach)
{
    const std::uint64_t first = score, last = first + (score - 1);
    if (m.below(4) == 0 || count + reach < first || count > last + reach)
        return any_words(m, score);
    const std::uint64_t off = spread(m, 0, reach);
    const std::uint64_t c = m.below(2) ? count + off : count - std::min(count, off);
    return static_cast<std::uint32_t>(std::clamp(c, first, last) - first);
}

// Totals of the kinds the percentage rules treat apart, for a correct count.

// Near it: error percents near 0, of either sign.
std::uint64_t total_near(entry_maker &m, std::uint64_t correct)
{
    const std::uint64_t off = spread(m, 0, std::max<std::uint64_t>(correct >> m.below(30), 1));
    return m.below(2) ? correct + off : correct - std::min(correct - 1, off);
}

// As a game makes them: up to a third more.
std::uint64_t total_as_played(entry_maker &m, std::uint64_t correct)
{
    return correct + m.rng() % (correct / 3 + 3);
}

// A factor from 1 to 2^bits, spread evenly over its logarithm.
double any_factor(entry_maker &m, int bits)
{
    return std::exp2(static_cast<double>(m.rng() >> 11) / 9007199254740992.0 * bits);
}

// Far below it: factors up to 2^20, and now and then far past.
std::uint64_t total_below(entry_maker &m, std::uint64_t correct)
{
    const double t = static_cast<double>(correct) / any_factor(m, m.below(4) ? 20 : 36);
    return t < 1 ? 1 : static_cast<std::uint64_t>(t);  // below 2^34, in range
}

// Far above it, up to 2^24 times.
std::uint64_t total_above(entry_maker &m, std::uint64_t correct)
{
    return static_cast<std::uint64_t>(static_cast<double>(correct) * any_factor(m, 24));  // below 2^58
}

// Percentages k units below 100: factors of about k 2^-24.
std::uint64_t total_near_100(entry_maker &m, std::uint64_t correct)
{
    const std::uint64_t k = 1 + spread(m, 0, 4095);
    return (correct << 24) / k + m.below(2);  // correct < 2^33
}

// A power of two times it, or it over one.
std::uint64_t total_power_of_two(entry_maker &m, std::uint64_t correct)
{
    const int p = 1 + static_cast<int>(m.below(30));
    return m.below(2) ? correct << p : std::max<std::uint64_t>(correct >> p, 1);
}

// From 2^34 on, where the scan never leaves the estimate's float: a float
// total whose low word is one the duration rules weigh apart (the largest
// multiple of the float's unit below 2^31, 2^30, one unit, zero, the
// negative ones) or any.
std::uint64_t total_float_past_2_34(entry_maker &m, std::uint64_t correct)
{
    std::uint64_t t = m.below(2) ? total_near_100(m, correct) : total_above(m, correct);
    if (t < 1ull << 34)
        t = (1ull << 34) + (m.rng() >> (30 + m.below(30)));
    int top = 63;
    while (t >> top == 0)
        top--;
    const int s = top - 23;  // the unit of t's float, 2^s
    t = t >> s << s;
    if (s >= 32)
        return t;
    const std::uint64_t unit = 1ull << s;
    const std::uint64_t lows[] = {(1ull << 31) - unit, 1ull << 30, unit, 0, 1ull << 31, (1ull << 32) - unit,
                                  m.rng() & 0xffffffffu};
    const std::uint64_t low = lows[m.below(sizeof lows / sizeof *lows)] >> s << s;
    return (t >> 32 << 32) | low;
}

std::uint64_t any_total(entry_maker &m, std::uint64_t correct)
{
    switch (m.below(8)) {
    case 0: return total_near(m, correct);
    case 1: return total_as_played(m, correct);
    case 2: return total_below(m, correct);
    case 3: return total_above(m, correct);
    case 4: return total_near_100(m, correct);
    case 5: return total_power_of_two(m, correct);
    case 6: return total_float_past_2_34(m, correct);
    default: return m.below(2) ? correct : m.rng() >> m.below(64);
    }
}

// The total with its low word replaced, read as signed from low.
std::uint64_t with_low_word(std::uint64_t total, std::uint64_t low)
{
    return (total >> 32 << 32) | (low & 0xffffffffu);
}

using total_kind = std::uint64_t (*)(entry_maker &, std::uint64_t);

known_entry counted(entry_maker &m, std::uint32_t score, std::uint32_t words, total_kind total)
{
    const std::uint64_t correct = static_cast<std::uint64_t>(score) + words;
    return entry_from_counts(m, score, words, total(m, correct), any_duration(m));
}

// The regimes.

known_entry as_played(entry_maker &m)
{
    const std::uint32_t score = m.below(2) ? m.small_score() : static_cast<std::uint32_t>(spread(m, 1, 100000));
    const std::uint32_t words = m.below(2) ? std::min(score - 1, score / 19 + m.below(score / 4 + 2)) : any_words(m, score);
    const std::uint64_t correct = static_cast<std::uint64_t>(score) + words;
    return entry_from_counts(m, score, words, total_as_played(m, correct),
                             m.below(2) ? 1 + m.below(2000) : any_duration(m));
}

// Correct counts that cross a boundary inside the words range: 2^24 (where
// counts stop being their own floats), 2^31 (where low words turn
// negative), 2^32 (where they wrap to small positive ones).
known_entry across(entry_maker &m, int boundary_log2)
{
    const std::uint64_t boundary = 1ull << boundary_log2;
    // score <= boundary <= 2 score - 1.
    const std::uint32_t score = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        boundary - spread(m, 0, boundary / 2 - 2), 4294967295u));
    return counted(m, score, words_near_count(m, score, boundary, spread(m, 0, 1ull << 20)), any_total);
}

known_entry across_2_24(entry_maker &m) { return across(m, 24); }
known_entry across_2_31(entry_maker &m) { return across(m, 31); }
known_entry across_2_32(entry_maker &m) { return across(m, 32); }

// The largest scores, whose counts reach past 3 x 2^31 (negative low words
// again) up to 2^33 - 2.
known_entry scores_near_2_32(entry_maker &m)
{
    const std::uint32_t score = 4294967295u - static_cast<std::uint32_t>(spread(m, 0, 1u << 24));
    const std::uint64_t at = m.below(2) ? 3ull << 31 : 1ull << 32;
    return counted(m, score, words_near_count(m, score, at, spread(m, 0, 1ull << 24)), any_total);
}

// Any score and words value, with a total of one kind.
template <total_kind total>
known_entry any_score_with(entry_maker &m)
{
    const std::uint32_t score = any_score(m);
    return counted(m, score, any_words(m, score), total);
}

// Scores large and small, the large ones most: with correct counts near
// 2^33 the estimates reach 2^57.
template <total_kind total>
known_entry large_score_with(entry_maker &m)
{
    const std::uint32_t score = m.below(2) ? 4294967295u - static_cast<std::uint32_t>(spread(m, 0, 1u << 31)) : any_score(m);
    return counted(m, score, any_words(m, score), total);
}

// Correct counts and totals whose low words, read as signed, are negative.
known_entry negative_low_words(entry_maker &m)
{
    // Correct in [2^31, 2^32) or in [3 x 2^31, 2^33 - 2] (scores above
    // 3 x 2^30 reach it), near either end: low words near -2^31 or just
    // below 0, the latter at the top of the words range, where negative
    // low words end their runs of durations at the shortest.
    const bool upper = m.below(2);
    const std::uint32_t score = upper ? 4294967295u - static_cast<std::uint32_t>(spread(m, 0, (1u << 30) - 2))
                                      : (1u << 31) - static_cast<std::uint32_t>(spread(m, 0, (1u << 30) - 1));
    const std::uint64_t from = upper ? std::max<std::uint64_t>(score, 3ull << 31) : 1ull << 31;
    const std::uint64_t to = upper ? 2ull * score - 1 : std::min<std::uint64_t>(2ull * score - 1, (1ull << 32) - 1);
    const std::uint64_t correct = m.below(2) ? spread(m, from, to) : to - spread(m, 0, to - from);
    const std::uint32_t words = static_cast<std::uint32_t>(correct - score);
    std::uint64_t total = m.below(2) ? total_near_100(m, correct) : any_total(m, correct);
    if (m.below(2))
        total = with_low_word(total, 0x80000000u | m.rng());
    return entry_from_counts(m, score, words, total, any_duration(m));
}

// Low words near 0 over long durations (rates and total rates of a
// thousandth and less) and near -+2^31 over the shortest (rates near 2^31).
known_entry rates_tiny_and_huge(entry_maker &m)
{
    const bool tiny = m.below(2);
    std::uint32_t score;
    std::uint32_t words;
    if (tiny && m.below(2)) {
        score = m.small_score();
        words = any_words(m, score);
    } else {
        // Counts just past 2^32 (low words small) or around 2^31 (low words
        // at either extreme).
        const std::uint64_t at = tiny ? 1ull << 32 : 1ull << 31;
        score = static_cast<std::uint32_t>(std::min<std::uint64_t>(at - spread(m, 0, at / 2 - 2), 4294967295u));
        words = words_near_count(m, score, at, spread(m, 0, 1ull << 16));
    }
    const std::uint64_t correct = static_cast<std::uint64_t>(score) + words;
    std::uint64_t total = any_total(m, correct);
    if (m.below(2))
        total = with_low_word(total, tiny ? spread(m, 0, 1u << 12) : 0x80000000u - 1 + m.below(2));
    const std::uint32_t duration = tiny ? static_cast<std::uint32_t>(99999 - spread(m, 0, 90000))
                                        : static_cast<std::uint32_t>(spread(m, 1, 16));
    return entry_from_counts(m, score, words, total, duration);
}

// Whether the difference of a rate and a quotient passes the duration
// search's rate test.
bool within_rate(float q, float rate)
{
    const float diff = rate > q ? rate - q : q - rate;
    return static_cast<double>(diff) < 0.01;
}

// The rate farthest from q above it (or below) that q still meets: the
// count of q is then at the start (or the end) of its duration's run.
float rate_at_edge(float q, bool above)
{
    const float out = above ? INFINITY : -INFINITY, in = -out;
    float r = above ? q + 0.01f : q - 0.01f;
    while (!within_rate(q, r))
        r = std::nextafter(r, in);
    for (float next = std::nextafter(r, out); within_rate(q, next); next = std::nextafter(r, out))
        r = next;
    return r;
}

// The largest total rate whose floor still lets the duration search of a
// total with low word ts reach duration d: for ts >= 0 no stop at d - 1,
// for ts < 0 none at 1.
float total_rate_at_edge(float ts, std::uint32_t d)
{
    const float limit = ts >= 0.0f ? ts / static_cast<float>(d - 1) : ts;
    float t = limit + 0.3f;
    while (!(t + -0.3f <= limit))
        t = std::nextafter(t, -INFINITY);
    for (float next = std::nextafter(t, INFINITY); next + -0.3f <= limit; next = std::nextafter(t, INFINITY))
        t = next;
    return t;
}

}  // namespace

const count_regime count_regimes[] = {
    {"as_played", as_played},
    {"scores_anywhere", any_score_with<any_total>},
    {"correct_across_2^24", across_2_24},
    {"correct_across_2^31", across_2_31},
    {"correct_across_2^32", across_2_32},
    {"scores_near_2^32", scores_near_2_32},
    {"totals_far_below", any_score_with<total_below>},
    {"totals_far_above", any_score_with<total_above>},
    {"percent_near_100", large_score_with<total_near_100>},
    {"totals_past_2^34", large_score_with<total_float_past_2_34>},
    {"factors_powers_of_two", any_score_with<total_power_of_two>},
    {"percent_near_0", any_score_with<total_near>},
    {"negative_low_words", negative_low_words},
    {"rates_tiny_and_huge", rates_tiny_and_huge},
};
const std::size_t count_regime_count = sizeof count_regimes / sizeof *count_regimes;

known_entry entry_from_counts(entry_maker &m, std::uint32_t score, std::uint64_t words, std::uint64_t total,
                              std::uint32_t duration)
{
    total = std::max<std::uint64_t>(total, 1);
    const std::uint64_t correct = score + words;
    legacy_record r = counted_entry(score, words, total, duration);
    // The total the percentage rules choose here: with the correct count's
    // low word itself for the rate, duration 1 meets it, and a floor of
    // minus infinity stops nothing. Its percentage is the entry's, or a
    // near hit's a hair above it; either way the rules take it with the
    // entry's figures, so the total rate is made of its low word.
    const std::uint32_t w = static_cast<std::uint32_t>(words);
    const std::optional<reconstruction> chosen =
        reference_try_words(make_record(score, low_word_float(correct), -INFINITY, r.error_percent), w);
    if (chosen)
        r.total_rate = low_word_float(chosen->total) / static_cast<float>(duration);
    const std::uint32_t edge = m.below(6);
    if (edge == 1 || edge == 3)
        r.rate = rate_at_edge(low_word_float(correct) / static_cast<float>(duration), m.below(2));
    if (chosen && (edge == 2 || edge == 3)) {
        const std::uint32_t first = reference_find_duration(chosen->total, correct, r.rate, -INFINITY);
        if (first > 1)
            r.total_rate = total_rate_at_edge(low_word_float(chosen->total), first);
    }
    if (edge == 4) {
        const legacy_record n = m.near(r);
        // A lower score keeps the correct count, with more words, where it can.
        if (correct - n.score < n.score)
            return {n, static_cast<std::uint32_t>(correct - n.score)};
        r = n;
        r.score = score;
    }
    return {r, w};
}

std::vector<known_success> known_successes(entry_maker &m, std::uint64_t per_regime)
{
    std::vector<known_success> out;
    for (const count_regime &regime : count_regimes) {
        for (std::uint64_t i = 0; i < per_regime; i++) {
            const known_entry e = regime.draw(m);
            if (reference_try_words(e.record, e.words))
                out.push_back({e.record, e.words, regime.name});
            const std::optional<reconstruction> got = reconstruct(e.record);
            if (got && got->words != e.words && same(got, reference_try_words(e.record, got->words)))
                out.push_back({e.record, got->words, regime.name});
        }
    }
    for (const slow_entry &e : slow_entries())
        if (e.answer)
            out.push_back({e.record, e.answer->words, "slow entry"});
    return out;
}
