// Groups of counts, regions of low words, and where a count first meets the
// rate window. The counts outside the pieces fail: no duration up to the
// bound brings their low words into the rate window (servable_words), or
// from miss_from on every scanned quotient misses the acceptable run
// (quotients_miss), or below the ratio limit no near hit is possible.
#include "reconstruct/groups.h"

namespace recon {

// Low words v (of one sign) whose rate some duration up to the bound can
// match: cs / d lies between cs and cs / bound, so cs must reach the rate
// window from one side and cs / bound must not have passed it.
bool servable_words(search_state &st, const entry_search &s, bool negative, std::int64_t *lo, std::int64_t *hi)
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
        a = first_true_around(st, 0, n, whole_in(wl - f, 0, n), [&](std::uint64_t i) { return at(i) >= s.win_lo; });
        b = first_true_around(st, 0, n, whole_in(wh * db - f, 0, n),
                              [&](std::uint64_t i) { return !(at(i) / bound <= s.win_hi); });
    } else {
        a = first_true_around(st, 0, n, whole_in(wl * db - f, 0, n),
                              [&](std::uint64_t i) { return at(i) / bound >= s.win_lo; });
        b = first_true_around(st, 0, n, whole_in(wh - f, 0, n), [&](std::uint64_t i) { return !(at(i) <= s.win_hi); });
    }
    if (a >= b)
        return false;
    *lo = first + static_cast<std::int64_t>(a);
    *hi = first + static_cast<std::int64_t>(b) - 1;
    return true;
}

// The last count from c on whose low word, read as signed, has the float of
// c's, within c's region: each count below 2^24 in magnitude is its own;
// above, the floats are symmetric in sign, and a negative low word only
// shrinks in magnitude as the count grows.
std::uint64_t same_low_word_end(std::uint64_t c)
{
    const low_word_region &r = region_of(c);
    const std::int64_t x = low_word_in(r, c);
    const std::uint64_t magnitude = static_cast<std::uint64_t>(x < 0 ? -x : x);
    if (magnitude < exact_below)
        return c;
    if (x > 0)
        return std::min(r.last, c + (same_float_end(magnitude) - magnitude));
    const std::uint64_t least = first_count_rounding_to(static_cast<float>(magnitude));
    return std::min(r.last, c + (magnitude - least));
}

count_group group_from_float_counts(const entry_search &s, std::uint64_t c, std::uint64_t last)
{
    const bool ratio = c - s.score >= s.ratio_from;
    // Below 2^31 the low word is the count itself.
    std::uint64_t end = same_float_end(c);
    if (c >= low_word_half)
        end = std::min(end, same_low_word_end(c));
    end = std::min(end, last);
    if (!ratio)
        end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(s.score) + s.ratio_from - 1);
    return {c, end, static_cast<float>(c), low_word_as_float(c), ratio};
}

bool prepare_pieces(search_state &st, const entry_search &s, std::uint64_t from, std::uint64_t last, piece_table *table,
                    const char **why)
{
    table->count = 0;
    // Below the ratio limit only a near hit counts. Where that leaves no
    // count up to last, no piece is made below.
    if (!s.near_possible)
        from = std::max<std::uint64_t>(from, static_cast<std::uint64_t>(s.score) + s.ratio_from);
    table->from = from;
    const std::uint64_t miss_from = first_true(st, from, last, [&](std::uint64_t c) { return quotients_miss(s, c); });
    for (const low_word_region &r : low_word_regions) {
        if (r.first > last || r.last < from)
            continue;
        // Low words grow with correct inside a region: zero, then positive;
        // or negative only.
        const bool negative_region = r.offset > static_cast<std::int64_t>(r.first);
        for (int sign = 0; sign < 3; sign++) {
            std::int64_t vlo, vhi;
            if (sign == 0) {
                if (negative_region || !within_rate(0.0f, s.rate))
                    continue;
                vlo = vhi = 0;
            } else if ((sign == 2) != negative_region || !servable_words(st, s, negative_region, &vlo, &vhi)) {
                continue;
            }
            const std::uint64_t c_lo = std::max<std::uint64_t>(static_cast<std::uint64_t>(vlo + r.offset), from);
            const std::uint64_t c_hi = std::min({static_cast<std::uint64_t>(vhi + r.offset), miss_from - 1, r.last, last});
            if (c_lo <= c_hi)
                table->pieces[table->count++] = {c_lo, c_hi, &r, sign == 2};
        }
    }
    *why = "no duration can serve, or the quotients miss";
    return table->count > 0;
}

const piece *piece_from(const piece_table &table, std::uint64_t c)
{
    for (int i = 0; i < table.count; i++)
        if (table.pieces[i].last >= c)
            return &table.pieces[i];
    return nullptr;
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
    // ulps: E's and the quotient's rounding for hi; E's, T's float and the
    // quotient's for lo; one spare each way. 1e-12: the double roundings.
    double ulps = (1 + u) * (1 + u) / ((1 - u) * (1 - u) * (1 - u));
    double hi = s.factor * ulps * est / (est - 1) * (1 + 1e-12);
    double lo = s.factor / ulps * (1 - 999 / est) * (1 - 1e-12);
    return hi < s.q_lo || lo > s.q_hi;
}

// The first count from c on whose float is at least target.
std::uint64_t first_count_of(search_state &st, std::uint64_t c, std::uint64_t target)
{
    return std::max(c, first_true(st, c, target, [target](std::uint64_t x) { return rounded_count(x) >= target; }));
}

// The first count in (c, c_hi + 1] whose float is above last, or 0 if that
// does not move on from c.
std::uint64_t past_float(search_state &st, std::uint64_t c, std::uint64_t c_hi, std::uint64_t last)
{
    const std::uint64_t next = first_true(st, c, c_hi + 1, [last](std::uint64_t x) { return rounded_count(x) > last; });
    return next > c ? next : 0;
}

// A cheap lower bound on the first duration d whose quotient x / d reaches
// the rate window: x / d, rounded, must be within the window, so
// |x| / d <= |window edge| (1 + 2^-23), and d is whole; (1 - 1e-15) takes
// the three double roundings of d, so that the ceiling never passes the
// true bound. x is the float of a low word of a piece, and servable_words
// makes a piece only where that edge lies on x's side of zero (some x / d
// of x's sign is in the window); on the other side no d would reach it,
// and any bound would hold.
double first_duration_at_least(const entry_search &s, float x)
{
    const float edge = x > 0.0f ? s.win_hi : s.win_lo;
    if (x == 0.0f)
        return 1;
    const double d = std::fabs(static_cast<double>(x)) /
                     (std::fabs(static_cast<double>(edge)) * (1 + std::ldexp(1.0, -23))) * (1 - 1e-15);
    return std::ceil(d);
}

// Whether x / d is no longer on the far side of the rate window (x / d
// moves toward zero as d grows, so this holds from some d on).
bool arrived_at(const entry_search &s, float x, std::uint64_t d)
{
    const float q = x / duration_as_float(d);
    return x > 0.0f ? q <= s.win_hi : q >= s.win_lo;
}

// The first d in 1 .. bound that x has arrived at, or bound + 1.
std::uint64_t first_arrival(search_state &st, const entry_search &s, float x, std::uint64_t bound)
{
    // x / d reaches the window's near edge around d = x / edge.
    const double guess = static_cast<double>(x) / static_cast<double>(x > 0.0f ? s.win_hi : s.win_lo);
    return first_true_around(st, 1, bound, whole_in(guess, 1, bound),
                             [&](std::uint64_t d) { return arrived_at(s, x, d); });
}

}  // namespace recon
