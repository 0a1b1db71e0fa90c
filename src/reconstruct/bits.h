// The search's state of one entry (its counts), bisection, bit positions and
// float keys, the checked conversions of floats to whole numbers and
// failing_stretch: shared by every part of the search.
#ifndef SCORE_CONVERT_RECONSTRUCT_BITS_H
#define SCORE_CONVERT_RECONSTRUCT_BITS_H

#include "legacy_record.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

namespace recon {

constexpr std::uint32_t max_duration = 99999;
constexpr std::uint64_t exact_below = 1ull << 24;  // every count below is exact in float
constexpr std::uint64_t low_word_half = 1ull << 31;

// The slopes estimate_stretch took last from the window and the factor at
// one scale (ue over the estimates' unit), as whole ratios, and the floor's
// need it took last at one unit of the estimates, least / uE as p / q (q = 0
// where it does not fit): the walk and the skips ask for the same again and
// again. Each cache holds nothing until its key, NaN at first, is set: the
// rest is read only under a key that was set with it, and left unset
// before, as each entry's search starts with fresh caches.
struct stretch_slopes {
    double lo = NAN, hi;
    float factor;
    int scale;
    bool fits;
    std::uint64_t v[6];
};
struct need_ratio {
    double least = NAN;
    std::uint64_t unit, p, q;
};

// duration_limit of the low word last asked about (durations_fall_short):
// the range rule-outs ask about the same largest low word again and again.
struct limit_cache {
    float ts = NAN;
    std::uint32_t limit;
};

// The chosen total of the float of correct last asked about on each side of
// the ratio limit (cached_total, word_rules.cpp): a memo of one entry's
// chosen_total, for the loop and the rule-outs alike, as the groups of one
// float differ only in their low words. It changes no answer, only the
// work: what it holds is what chosen_total gives for its key.
struct total_cache {
    float e[2] = {NAN, NAN};
    std::optional<std::uint64_t> total[2];
};

// The skip over durations' room for the progressions of a stretch
// (skip.cpp): up to 200 KB where a stretch lists thousands, too much for
// the stack under a small stack limit, so taken from the heap as an entry's
// stretches need it, and kept for its later ones.
struct skip_room;
struct skip_room_free {
    void operator()(skip_room *) const;
};

// What the search of one entry keeps as it goes, one for each entry and
// passed down to every piece that counts or caches; nothing else in the
// search changes from one call to the next, so an entry's search takes the
// same path whatever was searched before it.
//
// work is what the search reports to an observer once it ends: it only
// measures, and nothing in the search reads it back. steps is the pacer's
// clock, which the budgets of its asks are windows on (budget, ruleouts.h):
// the places that spend a step tick it on their own, apart from the
// measure, so that a count added to the measure leaves the search's path as
// it is, and a charge a budget makes for work the measure does not count (a
// progression's set-up, say) stays out of what is reported. The rest are
// the caches of its pieces.
struct search_state {
    search_work work{};
    std::uint64_t steps = 0;
    total_cache totals;
    stretch_slopes slopes;
    need_ratio need;
    limit_cache largest_limit;
    std::unique_ptr<skip_room, skip_room_free> skip_progressions;
};

// The measure, one count at a time.
inline void count_probe(search_work &w)
{
    w.probes++;
}

inline void count_turn(search_work &w)
{
    w.turns++;
}

inline void count_rule_evaluation(search_work &w)
{
    w.rule_evaluations++;
}

// One step of the pacer's clock.
inline void take_step(search_state &st)
{
    st.steps++;
}

// A bisection probe, a turn of a loop over a stretch, an evaluation of the
// rules of one words value: each measured, and each a step.
inline void probe_step(search_state &st)
{
    count_probe(st.work);
    take_step(st);
}

inline void turn_step(search_state &st)
{
    count_turn(st.work);
    take_step(st);
}

inline void rule_step(search_state &st)
{
    count_rule_evaluation(st.work);
    take_step(st);
}

// n cheap turns, measured as turns, which the pacer weighs at `per_step` to
// a step (see pacing.h).
inline void cheap_turn_steps(search_state &st, std::uint64_t n, std::uint64_t per_step)
{
    st.work.turns += n;
    st.steps += n / std::max<std::uint64_t>(per_step, 1) + 1;
}

// A count (below 2^63) as a double: the signed conversion is one instruction.
inline double count_as_double(std::uint64_t c)
{
    return static_cast<double>(static_cast<std::int64_t>(c));
}

// A duration as a float: below 2^63 (durations end at max_duration) the
// signed conversion gives the same float as the unsigned one, in one
// instruction instead of a test and two paths.
inline float duration_as_float(std::uint64_t d)
{
    return static_cast<float>(static_cast<std::int64_t>(d));
}

// Smallest x in [lo, hi] with pred(x), or hi + 1; pred must be false, then true.
template <class Pred>
inline std::uint64_t first_true(search_state &st, std::uint64_t lo, std::uint64_t hi, Pred pred)
{
    std::uint64_t end = hi + 1;
    while (lo < end) {
        probe_step(st);
        std::uint64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The same, for answers expected close to lo: probes lo, lo + 1, lo + 3, ...
// first, so the cost grows with the distance, not the range. With a first
// step above 1 it goes on as it would have after that many probes below lo.
template <class Pred>
inline std::uint64_t first_true_near(search_state &st, std::uint64_t lo, std::uint64_t hi, std::uint64_t step, Pred pred)
{
    while (lo <= hi) {
        probe_step(st);
        std::uint64_t probe = hi - lo < step ? hi : lo + step - 1;
        if (pred(probe))  // the first true one is probe or before it
            return probe == lo ? lo : first_true(st, lo, probe - 1, pred);
        lo = probe + 1;
        step *= 2;
    }
    return lo;
}

template <class Pred>
inline std::uint64_t first_true_near(search_state &st, std::uint64_t lo, std::uint64_t hi, Pred pred)
{
    return first_true_near(st, lo, hi, 1, pred);
}

// The same, starting from a guess that is likely close to the answer and
// galloping down or up from it.
template <class Pred>
inline std::uint64_t first_true_around(search_state &st, std::uint64_t lo, std::uint64_t hi, std::uint64_t guess,
                                       Pred pred)
{
    guess = std::min(std::max(guess, lo), hi);
    probe_step(st);
    if (!pred(guess))
        return first_true_near(st, guess + 1, hi, pred);
    std::uint64_t step = 1, top = guess;  // pred(top) holds
    while (top > lo) {
        probe_step(st);
        const std::uint64_t probe = top - lo < step ? lo : top - step;
        if (!pred(probe))  // the first true one is after probe, top at the latest
            return probe + 1 == top ? top : first_true(st, probe + 1, top - 1, pred);
        top = probe;
        step *= 2;
    }
    return lo;
}

// ---- Conversions to integers ----
// A float or double converts to an integer only where its whole part fits
// the target; anywhere else the conversion is undefined. Every such
// conversion in the search goes through one of these three.

// The whole part of x clamped to [lo, hi] (lo for NaN): for guesses, and
// where a value past either end means the same as that end.
inline std::uint64_t whole_in(double x, std::uint64_t lo, std::uint64_t hi)
{
    if (!(x > static_cast<double>(lo)))
        return lo;
    if (!(x < static_cast<double>(hi)))
        return hi;
    // Below 2^63 (nearly always) the signed conversion is one instruction.
    return x < 9223372036854775808.0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) : static_cast<std::uint64_t>(x);
}

// A float that is a count's float or an estimate (not negative, at most
// 2^64 - 2^40 for counts below 2^63) as the whole number it is; clamped for
// anything else.
inline std::uint64_t whole_of(float f)
{
    return whole_in(f, 0, UINT64_MAX);
}

// The float of a count, as a whole number.
inline std::uint64_t rounded_count(std::uint64_t x)
{
    return whole_of(static_cast<float>(x));
}

// The whole part of x toward zero where it lies in [0, 2^64), else nothing.
inline std::optional<std::uint64_t> whole_u64(double x)
{
    if (!(x > -1.0 && x < 18446744073709551616.0))
        return std::nullopt;
    return x <= 0 ? 0 : static_cast<std::uint64_t>(x);
}

// The whole part of x toward zero where it lies in (-2^63, 2^63), else nothing.
inline std::optional<std::int64_t> whole_i64(double x)
{
    if (!(x > -9223372036854775808.0 && x < 9223372036854775808.0))
        return std::nullopt;
    return static_cast<std::int64_t>(x);
}

// The exponent k of a positive normal double or float x, 2^k <= x <
// 2^(k + 1), from its bits: the one way the search takes the exponent of a
// float or double (a whole number's highest bit is floor_log2's, as its
// double may round up to the next power of two). Every float the search
// takes it of is normal: counts, estimates and quotients of them, and the
// factor, a multiple of 2^-24 or 0 where it is below 1. Zero gives -1023 or
// -127, below every normal one; a sign is ignored.
inline int exponent_of(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return static_cast<int>(b >> 52 & 0x7ff) - 1023;
}

inline int exponent_of(float x)
{
    std::uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return static_cast<int>(b >> 23 & 0xff) - 127;
}

// 2^k for k in the range of normal doubles, from its bits.
inline double power_of_two(int k)
{
    const std::uint64_t b = static_cast<std::uint64_t>(k + 1023) << 52;
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Position of the highest set bit of x > 0.
inline int floor_log2(std::uint64_t x)
{
    return 63 - __builtin_clzll(x);
}

// Floats in numeric order as unsigned keys, so that bisection can run over them.
inline std::uint64_t key_of(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b & 0x80000000u ? ~b : b | 0x80000000u;
}

inline float float_of_key(std::uint64_t k)
{
    std::uint32_t key = static_cast<std::uint32_t>(k);
    std::uint32_t b = key & 0x80000000u ? key & 0x7fffffffu : ~key;
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

inline const std::uint64_t key_plus_inf = key_of(INFINITY), key_minus_inf = key_of(-INFINITY);
const std::uint64_t key_min_positive = key_of(std::nextafter(0.0f, 1.0f));

// The estimate's truncation: a float in (-1, 2^64) to its whole part.
inline bool truncate_to_u64(float f, std::uint64_t *out)
{
    const std::optional<std::uint64_t> whole = whole_u64(f);
    if (whole)
        *out = *whole;
    return whole.has_value();
}

// The game kept its counts in 32-bit ints, so only the low word, read as a
// signed value, takes part in its rates.
inline std::int64_t signed_low_word(std::uint64_t v)
{
    const std::uint32_t lo = static_cast<std::uint32_t>(v);
    return lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : lo;
}

inline float low_word_as_float(std::uint64_t v)
{
    return static_cast<float>(signed_low_word(v));
}

// The neighbours of a positive finite float, from its bits (the library's
// nextafter is a call, and these sit in the inner loops).
inline float float_below(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    b--;
    std::memcpy(&f, &b, sizeof b);
    return f;
}

inline float float_above(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    b++;
    std::memcpy(&f, &b, sizeof b);
    return f;
}

// std::nextafter(f, +inf) and (f, -inf), from the float's key (the
// library's is a call): both zeros step to the least subnormal of the sign
// stepped to, the largest floats to infinity; infinities toward themselves
// and NaN stay.
inline float next_up(float f)
{
    return !(f < INFINITY) ? f : float_of_key((f == 0.0f ? key_of(0.0f) : key_of(f)) + 1);
}

inline float next_down(float f)
{
    if (f > 0.0f && f <= FLT_MAX)
        return float_below(f);  // the same, for less
    return !(f > -INFINITY) ? f : float_of_key((f == 0.0f ? key_of(-0.0f) : key_of(f)) - 1);
}

// std::nextafter(f, 0.0f), but for the sign of a zero.
inline float next_toward_zero(float f)
{
    return f > 0.0f ? next_down(f) : f < 0.0f ? next_up(f) : f;
}

// The midpoints between a float and its neighbours, in double, where the
// reals that round to f end (a tie may round either way): exact, as two
// neighbouring floats add up to a double with one more bit at most.
inline double midpoint_below(float f)
{
    return (static_cast<double>(next_down(f)) + f) / 2;
}

inline double midpoint_above(float f)
{
    return (static_cast<double>(next_up(f)) + f) / 2;
}

inline double midpoint_toward_zero(float f)
{
    return (static_cast<double>(next_toward_zero(f)) + f) / 2;
}

inline float signed_float(std::int64_t v)
{
    return static_cast<float>(v);
}

// Units in the last place of every float at or above x (x >= 1): whole
// numbers below 2^24, multiples of the binade's unit above.
inline std::uint64_t unit_at(double x)
{
    const int k = exponent_of(x);  // below 1 (or 0) it is negative
    return k < 24 ? 1 : 1ull << (k - 23);
}

inline std::uint64_t ceil_div(std::uint64_t x, std::uint64_t y)
{
    return x / y + (x % y != 0);
}

// The largest cb in [c, c_hi] with fails(c, cb), taken as the largest
// lengths do (or c - 1 where fails(c, c) does not hold), probing first at
// c + span - 1 (the length of the last such stretch): where that holds it
// tries twice as far, and where it does not, half as far, and so on; then
// it bisects between the last length that held and the first that did not,
// so that a guess near the truth costs a few probes. fails need not shrink
// with the stretch: the answer is one cb where it holds. *span becomes its
// length.
template <class Fails>
inline std::uint64_t failing_stretch(search_state &st, std::uint64_t c, std::uint64_t c_hi, std::uint64_t *span,
                                     Fails fails)
{
    std::uint64_t length = std::max<std::uint64_t>(*span, 1);
    auto end_of = [&](std::uint64_t n) { return n - 1 > c_hi - c ? c_hi : c + n - 1; };
    probe_step(st);
    if (fails(c, end_of(length))) {
        for (;;) {
            if (end_of(length) >= c_hi) {
                *span = c_hi - c + 1;
                return c_hi;
            }
            probe_step(st);
            if (!fails(c, end_of(2 * length)))
                break;
            length *= 2;
        }
    } else {
        do {
            length /= 2;
            if (length == 0) {
                *span = 1;
                return c - 1;
            }
            probe_step(st);
        } while (!fails(c, end_of(length)));
    }
    // fails at end_of(length), not at end_of(2 length) < c_hi + 1.
    std::uint64_t good = end_of(length), bad = end_of(2 * length);
    while (bad - good > 1) {
        const std::uint64_t mid = good + (bad - good) / 2;
        probe_step(st);
        (fails(c, mid) ? good : bad) = mid;
    }
    *span = good - c + 1;
    return good;
}

}  // namespace recon

#endif
