// Groups of counts, regions of low words, and where a count first meets the rate window.
#include "reconstruct/groups.h"

namespace recon {

// Low words v (of one sign) whose rate some duration up to the bound can
// match: cs / d lies between cs and cs / bound, so cs must reach the rate
// window from one side and cs / bound must not have passed it.
bool servable_words(const entry_search &s, bool negative, std::int64_t *lo, std::int64_t *hi)
{
    const float bound = static_cast<float>(s.duration_bound);
    const std::int64_t first = negative ? -static_cast<std::int64_t>(low_word_half) : 1;
    const std::int64_t last = negative ? -1 : static_cast<std::int64_t>(low_word_half) - 1;
    auto at = [first](std::uint64_t i) { return signed_float(first + static_cast<std::int64_t>(i)); };
    const std::uint64_t n = static_cast<std::uint64_t>(last - first);
    std::uint64_t a, b;
    // Each edge lies near the window edge, or that times the bound.
    const double f = static_cast<double>(first), wl = s.win_lo, wh = s.win_hi, db = bound;
    if (!negative) {
        a = first_true_around(0, n, whole_in(wl - f, 0, n), [&](std::uint64_t i) { return at(i) >= s.win_lo; });
        b = first_true_around(0, n, whole_in(wh * db - f, 0, n),
                              [&](std::uint64_t i) { return !(at(i) / bound <= s.win_hi); });
    } else {
        a = first_true_around(0, n, whole_in(wl * db - f, 0, n),
                              [&](std::uint64_t i) { return at(i) / bound >= s.win_lo; });
        b = first_true_around(0, n, whole_in(wh - f, 0, n), [&](std::uint64_t i) { return !(at(i) <= s.win_hi); });
    }
    if (a >= b)
        return false;
    *lo = first + static_cast<std::int64_t>(a);
    *hi = first + static_cast<std::int64_t>(b) - 1;
    return true;
}

// For large e the scan's quotients e / T all lie within a few units in the
// last place of factor: G is e / factor rounded twice, and T exceeds G by
// at most 999. Once that band misses [q_lo, q_hi], every larger e fails too.
bool quotients_miss(const entry_search &s, std::uint64_t correct)
{
    const double u = std::ldexp(1.0, -24);
    double e = static_cast<float>(correct);
    double est = e / s.factor * (1 - u) * (1 - u);  // lower bound of G
    if (!(est > 1e7))
        return false;
    double ulps = (1 + u) * (1 + u) / ((1 - u) * (1 - u) * (1 - u));
    double hi = s.factor * ulps * est / (est - 1) * (1 + 1e-12);
    double lo = s.factor / ulps * (1 - 999 / est) * (1 - 1e-12);
    return hi < s.q_lo || lo > s.q_hi;
}

// The first count from c on whose float is at least target.
std::uint64_t first_count_of(std::uint64_t c, std::uint64_t target)
{
    return std::max(c, first_true(c, target, [target](std::uint64_t x) {
                        return rounded_count(x) >= target;
                    }));
}

// The first count in (c, c_hi + 1] whose float is above last, or 0 if that
// does not move on from c.
std::uint64_t past_float(std::uint64_t c, std::uint64_t c_hi, std::uint64_t last)
{
    const std::uint64_t next = first_true(c, c_hi + 1, [last](std::uint64_t x) {
        return rounded_count(x) > last;
    });
    return next > c ? next : 0;
}

// A cheap lower bound on the first duration d whose quotient x / d reaches
// the rate window: x / d, rounded, must be within the window, so
// |x| / d <= |window edge| (1 + 2^-23), and d is whole.
double first_duration_at_least(const entry_search &s, float x)
{
    const float edge = x > 0.0f ? s.win_hi : s.win_lo;
    if (x == 0.0f)
        return 1;
    if ((x > 0.0f) != (edge > 0.0f))
        return INFINITY;  // the quotient never changes sign
    const double d = std::fabs(static_cast<double>(x)) /
                     (std::fabs(static_cast<double>(edge)) * (1 + std::ldexp(1.0, -23))) * (1 - 1e-15);
    return std::ceil(d);
}

// Whether x / d is no longer on the far side of the rate window (x / d
// moves toward zero as d grows, so this holds from some d on).
bool arrived_at(const entry_search &s, float x, std::uint64_t d)
{
    const float q = x / static_cast<float>(d);
    return x > 0.0f ? q <= s.win_hi : q >= s.win_lo;
}

// The first d in 1 .. bound that x has arrived at, or bound + 1.
std::uint64_t first_arrival(const entry_search &s, float x, std::uint64_t bound)
{
    // x / d reaches the window's near edge around d = x / edge.
    const double guess = static_cast<double>(x) / static_cast<double>(x > 0.0f ? s.win_hi : s.win_lo);
    return first_true_around(1, bound, whole_in(guess, 1, bound), [&](std::uint64_t d) { return arrived_at(s, x, d); });
}

}  // namespace recon
