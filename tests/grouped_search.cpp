// A reference for the tests: the literal rules of the search for whole counts,
// evaluated once per group of counts that share every figure the rules read.
//
// For an entry with score S, words value w has the correct count c = S + w.
// What the rules make of w depends on three figures alone:
// - e = float(c): it fixes the estimate G, the scan over G .. G + 999 and so
//   the chosen total K (or none);
// - whether ratio_ok(S, w) holds: true exactly from w = S / 20 + 1 on;
// - cs = float of the low word of c read as a signed 32-bit integer: with the
//   low word of K (and the entry's rate and total rate) it fixes the
//   duration.
// So a run of consecutive counts that agree on all three has one outcome: the
// walk below takes the runs (groups) in increasing order, evaluates each once
// with the rules of its first words value, and the first group that succeeds
// gives the answer with that first words value, as the literal search would.
//
// Why each step is exact:
// - Group ends. The integers that round to one float form an interval, since
//   the conversion is monotone; its top end is computed from the float and
//   the next float above it (the midpoint between them, kept by the lower
//   float when its last mantissa bit is even). The low word read as signed
//   grows with c within each half of a block of 2^32 counts
//   ([j 2^32, j 2^32 + 2^31) and [j 2^32 + 2^31, (j + 1) 2^32)), so its
//   float's groups are intervals within each half; the halves' ends always
//   change the float (2^31 to -2^31, -1 to 0). A group ends at the first of
//   these three ends and the ratio threshold.
// - The chosen total. P(T) never decreases as T grows: float(T) is monotone
//   in T, e / t falls as t grows (e > 0, correctly rounded division is
//   monotone), and 1 - q and x 100 are monotone too; and P is never NaN (e is
//   finite and positive, float(T) finite). So "P(G + k) > B" is false up to
//   the first overshoot and true from there, and the first overshoot is found
//   by bisection over the offsets. Before it P <= B, so the offsets with
//   P == B before it are a run ending just before it: the last hit, if any,
//   is the offset just before the overshoot. Exact case, near hit and hits
//   are then weighed as the rules say (a near hit needs no ratio_ok, a hit
//   does, the exact case decides alone).
// - The duration. float(d) is exact for d <= 99999, so q(d) = cs / d falls
//   as d grows when cs >= 0 and rises when cs < 0. The difference from the
//   rate is rate - q while rate > q and q - rate otherwise: it shrinks while
//   q moves towards the rate and grows once q is past it (or on the rate).
//   "q has moved past the rate" holds from some d on (for cs >= 0: rate > q;
//   for cs < 0: not rate > q, which a NaN rate keeps true throughout).
//   Before that d the difference shrinks as d grows, so the rate test, once
//   met there, stays met; from that d on the difference grows, so the test,
//   once failed there, stays failed. So "the rate test holds or q has moved
//   past" is false up to some d and true from there: its first d, found by
//   bisection, is the first duration that meets the rate test if the test
//   holds there, and otherwise no duration meets it.
//   The floor test "floor > ts / d" after a failed rate test: for ts >= 0,
//   ts / d only falls as d grows, so once the floor stops the search it would
//   stop it at every later d; for ts < 0, ts / d only rises, so if d = 1 does
//   not stop it no later d does. The first rate-meeting d is the answer
//   unless the floor stopped the search at a d before it: at d - 1 for
//   ts >= 0, at 1 for ts < 0. The stop at d = 99999 comes after that d's
//   rate test, so it never stops the search before a d it could answer.
// The chosen total is kept for the last float of the correct count and side
// of the ratio test it was evaluated for, which the next groups often share.
#include "grouped_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint64_t scan_offsets = 1000;
constexpr std::uint64_t last_duration = 99999;
constexpr double near_hit_tolerance = 2e-6;
constexpr double rate_tolerance = 0.01;

std::uint32_t bits_of(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// The low 32 bits of v read as a signed 32-bit integer.
std::int64_t low_word_signed(std::uint64_t v)
{
    std::uint32_t lo = static_cast<std::uint32_t>(v);
    return lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : static_cast<std::int64_t>(lo);
}

float low_word_as_float(std::uint64_t v)
{
    return static_cast<float>(low_word_signed(v));
}

float percent_of(float e, std::uint64_t total)
{
    float t = static_cast<float>(total);
    float q = e / t;
    float f = 1.0f - q;
    return f * 100.0f;
}

// The smallest x in [lo, hi) for which pred holds, or hi if none does; pred
// must be false up to some x and true from there on.
template <class Pred>
std::uint64_t first_true(std::uint64_t lo, std::uint64_t hi, Pred pred)
{
    while (lo < hi) {
        std::uint64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The largest integer y >= x with float(y) == float(x), for |x| < 2^40.
std::int64_t last_integer_rounding_alike(std::int64_t x)
{
    float f = static_cast<float>(x);
    float above = std::nextafter(f, INFINITY);
    // Both are exact in double, and so are their difference, sum and
    // half-sum. Where floats are at most 1 apart every integer is a float.
    double lower = static_cast<double>(f), upper = static_cast<double>(above);
    if (upper - lower <= 1.0)
        return static_cast<std::int64_t>(lower);
    double mid = (lower + upper) / 2;
    // A tie goes to the float whose last mantissa bit is 0 (above is the
    // next float towards +infinity for a negative f too).
    double last = (bits_of(f) & 1u) == 0 ? mid : mid - 1;
    return static_cast<std::int64_t>(last);
}

struct entry_figures {
    std::uint64_t score;
    float rate, floor, b, factor;
    std::uint64_t ratio_from;  // the first words value for which ratio_ok holds
};

entry_figures figures_of(const legacy_record &r)
{
    entry_figures f{};
    f.score = r.score;
    f.rate = r.rate;
    f.floor = r.total_rate + -0.3f;
    f.b = r.error_percent;
    f.factor = r.error_percent / -100.0f + 1.0f;
    // score < 20 w exactly when w > score / 20 (integer division); words 0
    // never passes.
    f.ratio_from = f.score / 20 + 1;
    return f;
}

bool ratio_ok(const entry_figures &f, std::uint64_t words)
{
    return words != 0 && f.score < 20 * words;
}

// The chosen total of the percentage rules for one float of the correct
// count and one side of the ratio test: the total whose duration decides the
// words value (the exact case's, or the scan's last), or none when no
// duration is taken.
std::optional<std::uint64_t> chosen_total(const entry_figures &f, float e, bool ratio)
{
    float estimate = e / f.factor;
    // Below 100 the factor is at least 2^-24 (or +infinity), so the estimate
    // lies in [0, 2^57]; the test guards the conversion all the same.
    if (!(estimate > -1.0f && estimate < 0x1p64f))
        return std::nullopt;
    const std::uint64_t g = estimate <= 0.0f ? 0 : static_cast<std::uint64_t>(estimate);
    if (percent_of(e, g) == f.b) {
        if (ratio)
            return g;
        return std::nullopt;
    }
    // g is below 2^64 - 2^40 (the largest float below 2^64), so g + 999 fits.
    const std::uint64_t overshoot =
        first_true(0, scan_offsets, [&](std::uint64_t k) { return percent_of(e, g + k) > f.b; });
    if (overshoot < scan_offsets) {
        float p = percent_of(e, g + overshoot);
        if (static_cast<double>(p - f.b) < near_hit_tolerance)
            return g + overshoot;
    }
    if (ratio && overshoot > 0 && percent_of(e, g + overshoot - 1) == f.b)
        return g + overshoot - 1;
    return std::nullopt;
}

float rate_difference(float rate, float q)
{
    return rate > q ? rate - q : q - rate;
}

// The duration rules for cs and ts, the floats of the low words of the
// correct count and the total.
std::uint32_t first_duration(float cs, float ts, float rate, float floor)
{
    auto quotient = [&](std::uint64_t d) { return cs / static_cast<float>(d); };
    auto meets_rate = [&](std::uint64_t d) {
        return static_cast<double>(rate_difference(rate, quotient(d))) < rate_tolerance;
    };
    const bool falling = cs >= 0.0f;
    auto moved_past = [&](std::uint64_t d) {
        bool below_rate = rate > quotient(d);
        return falling ? below_rate : !below_rate;
    };
    const std::uint64_t first =
        first_true(1, last_duration + 1, [&](std::uint64_t d) { return meets_rate(d) || moved_past(d); });
    if (first > last_duration || !meets_rate(first))
        return 0;
    if (first > 1) {
        const std::uint64_t deciding = ts >= 0.0f ? first - 1 : 1;
        if (floor > ts / static_cast<float>(deciding))
            return 0;
    }
    return static_cast<std::uint32_t>(first);
}

std::uint64_t last_count_sharing_float(std::uint64_t count)
{
    std::int64_t c = static_cast<std::int64_t>(count);
    return count + static_cast<std::uint64_t>(last_integer_rounding_alike(c) - c);
}

std::uint64_t last_count_sharing_low_word_float(std::uint64_t count)
{
    const std::int64_t s = low_word_signed(count);
    const std::int64_t half_last = s < 0 ? -1 : 0x7fffffff;
    const std::int64_t last = std::min(last_integer_rounding_alike(s), half_last);
    return count + static_cast<std::uint64_t>(last - s);
}

std::uint64_t last_words_of_group(const entry_figures &f, std::uint64_t words)
{
    const std::uint64_t count = f.score + words;
    std::uint64_t last = f.score - 1;
    if (words < f.ratio_from)
        last = std::min(last, f.ratio_from - 1);
    last = std::min(last, last_count_sharing_float(count) - f.score);
    return std::min(last, last_count_sharing_low_word_float(count) - f.score);
}

// The chosen total as last evaluated, with the figures it was evaluated for:
// consecutive groups often differ in the low word's float alone.
struct kept_total {
    bool valid = false;
    std::uint32_t e_bits = 0;
    bool ratio = false;
    std::optional<std::uint64_t> total;
};

// The rules for one words value.
std::optional<reconstruction> outcome_of(const entry_figures &f, kept_total &kept, std::uint64_t words)
{
    const std::uint64_t count = f.score + words;
    const float e = static_cast<float>(count);
    const bool ratio = ratio_ok(f, words);
    if (!kept.valid || bits_of(e) != kept.e_bits || ratio != kept.ratio)
        kept = {true, bits_of(e), ratio, chosen_total(f, e, ratio)};
    if (!kept.total)
        return std::nullopt;
    const std::uint32_t d = first_duration(low_word_as_float(count), low_word_as_float(*kept.total), f.rate, f.floor);
    if (d == 0)
        return std::nullopt;
    return reconstruction{*kept.total, static_cast<std::uint32_t>(words), d};
}

}  // namespace

std::optional<reconstruction> grouped_reconstruct_from(const legacy_record &record, std::uint64_t first_words,
                                                       std::uint64_t last_words)
{
    if (record.score == 0 || !(record.error_percent < 100.0f))
        return std::nullopt;
    const entry_figures f = figures_of(record);
    last_words = std::min<std::uint64_t>(last_words, f.score - 1);
    kept_total kept;
    for (std::uint64_t w = first_words; w <= last_words;) {
        if (std::optional<reconstruction> r = outcome_of(f, kept, w))
            return r;
        w = last_words_of_group(f, w) + 1;
    }
    return std::nullopt;
}

std::optional<reconstruction> grouped_reconstruct(const legacy_record &record)
{
    return grouped_reconstruct_from(record, 0, record.score);
}

std::uint32_t grouped_find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate)
{
    return first_duration(low_word_as_float(correct), low_word_as_float(total), rate, total_rate + -0.3f);
}

std::uint64_t grouped_last_words_of_group(const legacy_record &record, std::uint64_t words)
{
    return last_words_of_group(figures_of(record), words);
}
