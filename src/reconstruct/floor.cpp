// The floor of the duration search: groups whose chosen total the floor
// refuses at the least first duration their counts can have.
//
// A count's duration search stops at the first d where the floor exceeds
// ts / d rounded, ts the chosen total's low word read as signed; the count
// succeeds only if its first duration within the rate comes before that
// stop (floor_allows). For ts >= 0, ts / d falls as d grows, so a stop
// before d is a stop before every longer duration; for ts < 0 only d = 1
// passes. So where the floor refuses ts at some d no longer than any of
// the counts' first durations, they all fail:
// - for positive low words, the first run reaching c (first_run_reaching)
//   is such a d for every count from c on in the piece: no earlier run
//   reaches them;
// - for negative low words the counts nearer zero have the shorter first
//   durations, so d is the least over the run that reaches c, taken at
//   its end (least_first_duration), and the refusals keep to that run.
// The estimate G alone tells what the floor refuses: from 2^34 on the
// chosen total is G itself (the scan's totals all round to G, whose unit
// exceeds 2 x 999); below 2^31 - 999 it is one of G .. G + 999, each its
// own low word, and the floor allows less the smaller it is, so refusing
// G + 999 refuses them all (floor_refuses_bound); where G's own percentage
// is B or a near hit the scan chooses G or nothing
// (floor_refuses_own_estimate). The jumps over whole stretches of refused
// groups each give their own argument below: the bound G + 999 only grows
// with the count (past_bound_refusal); from 2^34 on, G's low word only
// grows within a cycle of 2^32 (past_cycle_refusal), or falls short of the
// floor's need by more than it can drift (past_shortfall_of); and along
// progressions of groups, first_floor_pass (in whole units of G where its
// unit is coarse against the need's margins, first_floor_pass_in_units).
#include "reconstruct/ruleouts.h"

namespace recon {

// Whether the floor refuses, at a first duration of d, every total the scan
// can choose below 2^31 - 999 for the estimate g: they are g .. g + 999, their
// own low words, and the floor allows less the smaller the total. (They lie
// within g + 659 in fact, tests/float_claims_test.cpp: any bound from there
// up refuses only groups that fail, and g + 999 has room to spare.)
bool floor_refuses_bound(const entry_search &s, std::uint64_t g, std::uint64_t d)
{
    return g + 999 < low_word_half && !floor_allows(s, static_cast<float>(g + 999), d);
}

// Whether the floor refuses, at a first duration of d, whatever the counts of
// the float e with estimate g below 2^31 may choose, where g alone tells:
// wherever g's own percentage is B or a near hit the scan chooses g or
// nothing.
bool floor_refuses_own_estimate(const entry_search &s, float e, std::uint64_t g, std::uint64_t d)
{
    return g < low_word_half && !floor_allows(s, static_cast<float>(g), d) && percent_of(e, g) >= s.b;
}

// The floor's verdict on the group of count x from its estimate g alone, at
// a first duration of d: from 2^34 on the chosen total is g itself; below,
// floor_refuses_bound or floor_refuses_own_estimate.
bool floor_refuses_estimate(const entry_search &s, std::uint64_t x, std::uint64_t g, std::uint64_t d)
{
    if (g >= 1ull << 34)
        return !floor_allows(s, low_word_as_float(g), d);
    return floor_refuses_bound(s, g, d) || floor_refuses_own_estimate(s, static_cast<float>(x), g, d);
}

namespace {

// From an estimate of 2^34 on the chosen total can only be G itself. G,
// e / factor rounded, moves up by ue / factor from one group of equal floats
// to the next (ue the unit of e's binade), give or take 2^-24 G at each end.
// So where the low word w of the group at a falls short of what the floor
// needs for a first duration d (for ts >= 0, ts / (d - 1) rounded reaching
// it: ts >= floor (d - 1) (1 - 2^-22)), the group j units on has a low word
// of at most w + j ue / factor + 2^-23 G(cb), which cannot wrap while it
// stays short of 2^31; those groups fail too. Returns the first count from a
// whose group may pass the floor for d (a itself when a's may), within e's
// binade and [a, cb + 1]; a when this does not apply. g is the estimate of a.
std::uint64_t past_shortfall_of(const entry_search &s, std::uint64_t a, std::uint64_t g, std::uint64_t cb, std::uint64_t d)
{
    if (!(s.floor > 0.0f) || !(s.factor > 0.0f) || d < 2 || g < 1ull << 34 || floor_allows(s, low_word_as_float(g), d))
        return a;
    // Below 2^24 each count is its own group, one unit apart, up to 2^24.
    const bool exact = a < exact_below;
    const float e = static_cast<float>(a);
    const int k = exact ? 23 : exponent_of(e);
    const std::uint64_t ue = exact ? 1 : 1ull << (k - 23), e_bits = exact ? a : whole_of(e);
    const std::uint64_t group_end = exact ? a : same_float_end(a);
    const double w = static_cast<double>(signed_low_word(g));
    constexpr double u = 1.0 / (1 << 22);
    // (1 - 2^-22)^2: one factor for ts / (d - 1) rounded against the
    // floor, one for ts, the float of the low word, against w (2^-24 each).
    const double need = static_cast<double>(s.floor) * static_cast<double>(d - 1) * (1 - u) * (1 - u);
    // G moves on by ue / factor a group, give or take the estimates'
    // rounding at both ends, 2^-24 (G(a) + G(x)) <= 2^-23 G(cb): the slack
    // takes twice that, and 1 for the double roundings of need, w and units.
    const double inv_factor = s.inv_factor != 0 ? s.inv_factor : 1 / static_cast<double>(s.factor);
    const double slack = static_cast<double>(static_cast<float>(cb)) * inv_factor * u + 1;
    const double units = (need - w - slack) * (static_cast<double>(s.factor) / static_cast<double>(ue));
    if (!(units >= 2))
        return group_end + 1;  // the next group's first count
    // The last group of the binade, or of [a, cb], bounds the jump.
    const std::uint64_t binade_units = ((1ull << (k + 1)) - e_bits) >> (k - 23);
    const std::uint64_t j = whole_in(units, 0, binade_units);
    if (j >= binade_units)
        return std::max(group_end + 1, std::min(cb + 1, first_count_rounding_to(static_cast<float>(1ull << (k + 1)))));
    const std::uint64_t target = e_bits + j * ue;
    return std::max(group_end + 1, std::min(cb + 1, exact ? target : first_count_rounding_to(static_cast<float>(target))));
}

}  // namespace

// first_floor_pass where G's unit uG = 2^b is 2^26 or more, too coarse to
// take G as m ue / factor give or take uG / 2: G = k uG for the whole k
// nearest m ue / (factor uG) = m 2^shift / f, and its low word is fixed by k
// modulo q = 2^32 / uG (or is 0 once uG reaches 2^32). So each residue r
// whose low word can reach the least need asks for a whole n with
// n q + r in [m 2^shift / f - 1 / 2, m 2^shift / f + 1 / 2]. The stretch
// ends before G leaves its binade (t1 + 1 is returned for the part cut off,
// where anything may pass).
std::uint64_t first_floor_pass_coarse(search_state &st, const group_progression &g, std::uint64_t t0, std::uint64_t t1,
                                      std::uint64_t f, int x, int ue_log2, double unit, double factor,
                                      double least_need)
{
    const double g0 = static_cast<double>(g.p * t0 + g.j) * unit / factor;
    const int b = exponent_of(g0) - 23;
    // (1 - 1e-9): the double roundings; a G that still rounds up to
    // 2^(b + 24) is the nearest multiple of uG as well.
    const double binade_end = std::ldexp(1.0, b + 24) * (1 - 1e-9) * factor / unit;
    const double t_end = (binade_end - static_cast<double>(g.j)) / static_cast<double>(g.p) - 1;
    if (!(t_end >= static_cast<double>(t0)))
        return t0;
    t1 = whole_in(t_end, t0, t1);
    if (b >= 32)
        return least_need <= 0 ? t0 : t1 + 1;
    // The groups m = p t + j lie in one binade of e, m in [2^23, 2^24), and
    // f in [2^23, 2^24): so b is ue_log2 - x or one more, and the shift 24
    // or 23. The test keeps the shifts below defined all the same.
    const int shift = ue_log2 - (x - 24) - b;
    if (shift < 0 || shift > 36)
        return t0;
    const std::uint64_t q = 1ull << (32 - b);
    const double step = std::ldexp(1.0, b);
    std::uint64_t first = t1 + 1;
    for (std::uint64_t r = 0; r < q; r++) {
        const double w = (r < q / 2 ? static_cast<double>(r) : static_cast<double>(r) - static_cast<double>(q)) * step;
        if (w < least_need)
            continue;
        const std::int64_t fs = static_cast<std::int64_t>(f), rs = static_cast<std::int64_t>(r);
        const std::optional<affine_bound> lower = along({2ull << shift, -fs - 2 * rs * fs, 2 * f * q}, g);
        const std::optional<affine_bound> upper = along({2ull << shift, fs - 2 * rs * fs, 2 * f * q}, g);
        // Never so (slopes of at most 2^25, p below 2^23, j below 2^24,
        // offsets below 2^33: under 2^50 in all), but kept as the guard.
        if (!lower || !upper)
            return t0;
        first = std::min(first, first_in_piece(st, t0, t1, *lower, *upper));
    }
    return first;
}

// first_floor_pass in whole units of G's unit uG = 2^b (b from 11 to 31
// for estimates from 2^34 on), for a need of 0 or more, need(m) = n0 + n1 m
// (affine in t). G = k uG for the whole k nearest X = m ue / (factor uG) =
// m 2^shift / f (a tie rounds either way), so its low word is (k mod q) uG
// for q = 2^(32 - b), negative from k mod q = q / 2 on; passing the need
// asks for k mod q of at least need / uG, and so of at least c = ceil((need
// - err) / uG), err = 10^-14 (|n0| + |n1| m) covering the double roundings
// of the need and of its terms (a few units of 2^-53 each), the low word
// being a multiple of uG: at least 1 where the need is above 0. Over a
// piece of t where c is one whole number (the least at either end is
// taken: the need is affine, so c is monotone), that is a whole n with k
// in [n q + c, n q + q / 2 - 1]; with k in [X - 1 / 2, X + 1 / 2], Y = X +
// 1 / 2 lies in [n q + c, n q + q / 2] (the ties included): a whole n in
// [(Y - q / 2) / q, (Y - c) / q], bounds affine in t, and none where c is
// q / 2 or more. No slack but the halves, where the bounds in counts of
// first_floor_pass need uG / 2 on each side, a need up to uG too low. The
// stretch ends before G leaves its binade (t1 + 1 is returned for the part
// cut off, where anything may pass), and before the pieces outnumber
// most_pieces (the first of the rest is returned). Nothing where this does
// not apply (q below 2, a shift out of range, G below its binade's start at
// t0) or the bounds do not fit.
std::optional<std::uint64_t> first_floor_pass_in_units(search_state &st, const group_progression &g, std::uint64_t t0,
                                                       std::uint64_t t1, std::uint64_t f, int x, int ue_log2,
                                                       double unit, double factor, double n0, double n1)
{
    constexpr int most_pieces = 16;
    const double g0 = static_cast<double>(g.p * t0 + g.j) * unit / factor;
    const int b = exponent_of(g0) - 23;
    const int shift = ue_log2 - (x - 24) - b;
    if (b < 11 || b > 31 || shift < 0 || shift > 36)
        return std::nullopt;
    const double u_g = power_of_two(b);
    // G rounds to a multiple of uG in [2^(b + 23), 2^(b + 24)) from m ue /
    // factor at least 2^(b + 23) to below 2^(b + 24) - uG / 2; the factors
    // 1 -+ 1e-9 take the double roundings.
    if (!(g0 >= power_of_two(b + 23) * (1 + 1e-9)))
        return std::nullopt;
    const double m_end = (power_of_two(b + 24) - u_g) * (1 - 1e-9) * factor / unit;
    const double t_end = (m_end - static_cast<double>(g.j)) / static_cast<double>(g.p);
    if (!(t_end >= static_cast<double>(t0)))
        return std::nullopt;
    t1 = whole_in(t_end, t0, t1);
    // b in [11, 31] and f at most 2^24: q at most 2^21, den at most 2^46.
    const std::int64_t q = std::int64_t{1} << (32 - b), fs = static_cast<std::int64_t>(f);
    const std::uint64_t slope = 2ull << shift, den = 2 * f * static_cast<std::uint64_t>(q);
    auto units_of_need = [&](std::uint64_t t) {
        const double m = static_cast<double>(g.p * t + g.j), need = n0 + n1 * m;
        return std::ceil((need - 1e-14 * (std::fabs(n0) + std::fabs(n1) * m)) / u_g);
    };
    const double step = n1 * static_cast<double>(g.p);  // of the need, a t
    std::uint64_t ta = t0;
    for (int pieces = 0; ta <= t1; pieces++) {
        if (pieces == most_pieces)
            return ta;
        const double c_a = units_of_need(ta);
        // The piece's end: about where need / uG passes c_a (or, where the
        // need falls, its next whole number below); c is taken at both ends,
        // so that where this is off only the pieces change.
        const double need_a = n0 + n1 * static_cast<double>(g.p * ta + g.j);
        std::uint64_t tb = t1;
        if (step > 0)
            tb = whole_in(std::floor(static_cast<double>(ta) + (c_a * u_g - need_a) / step), ta, t1);
        else if (step < 0)
            tb = whole_in(std::floor(static_cast<double>(ta) + ((c_a - 1) * u_g - need_a) / step), ta, t1);
        const double c = std::min(c_a, units_of_need(tb));
        if (c < static_cast<double>(q / 2)) {
            const std::int64_t cs = whole_i64(c).value_or(0);
            const std::optional<affine_bound> lower = along({slope, fs - q * fs, den}, g);
            const std::optional<affine_bound> upper = along({slope, fs - 2 * cs * fs, den}, g);
            if (!lower || !upper)
                return std::nullopt;
            const std::uint64_t t = first_in_piece(st, ta, tb, *lower, *upper);
            if (t <= tb)
                return t;
        }
        ta = tb + 1;
    }
    return t1 + 1;
}

// Whether the chosen total of group m = p t + j can pass the floor, for
// estimates G of 2^34 or more (so the chosen total is G, within uG / 2 of
// m ue / factor for the largest unit uG in play, and equal to it where the
// factor is a power of two). A count x of the group
// (|x| at least |m ue - offset| - ue / 2 - 2) has no first duration below
// f(m) = |x| / R - 1 for the window's outer rounding bound R (a factor
// 1 - 2^-22 for the float of x). Past a first duration of 1 the floor
// needs a low word w of G of at least floor (f(m) - 1) (1 - 2^-22)^2 for a
// floor >= 0 (one factor for ts / (d - 1) rounded, one for ts against w),
// and at least floor (1 + 2^-20) - 1 for a negative one (w against ts
// needs 2^-24, the 1 the double rounding): a bound need(m) affine in m,
// taken a little low. The 1 in f(m) and the 1 in f(m) - 1 leave a whole
// duration spare, which covers the cancellation of n0 + n1 m below in
// double (terms of up to about 10^12 durations). G = n 2^32 + w with w in
// [need(m), 2^31) asks for a whole n in
// [m ue / factor - 2^31 - uG / 2, m ue / factor - need(m) + uG / 2] / 2^32,
// bounds linear in t (a need past 2^31 + uG leaves them no whole n:
// first_in_piece then finds none, or answers early within its blur). Gives
// the first t in [t0, t1] where that may hold, t1 + 1 where it nowhere
// does, or t0 where this does not apply.
std::uint64_t first_floor_pass(search_state &st, const entry_search &s, const low_word_region &r, bool negative,
                               std::uint64_t ue, const group_progression &g, std::uint64_t t0, std::uint64_t t1)
{
    if (!std::isfinite(s.floor) || !(s.factor > 0.0f))
        return t0;
    const double m0 = static_cast<double>(g.p * t0 + g.j), m1 = static_cast<double>(g.p * t1 + g.j);
    const double unit = static_cast<double>(ue), factor = static_cast<double>(s.factor);
    // (1 + 1e-9): the double roundings of m0 unit / factor; a quotient of
    // 2^34 or more rounds to 2^34 or more.
    if (m0 * unit / factor < 17179869184.0 * (1 + 1e-9) || !(m1 * unit / factor < 1.8e19))
        return t0;
    constexpr double u = 1.0 / (1 << 22);
    // Above 0: the skip asks only along usable runs, whose window lies on
    // the low words' side of zero.
    const double outer = negative ? -s.rate_below : s.rate_above, floor = s.floor;
    // f(m) = f0 + f1 m from |x| >= x0 + x1 m.
    const double x1 = negative ? -unit : unit;
    const double x0 = (negative ? static_cast<double>(r.offset) : -static_cast<double>(r.offset)) - unit / 2 - 2;
    const double f1 = x1 * (1 - u) / outer, f0 = x0 * (1 - u) / outer - 1;
    // A first duration of 1 passes any floor: where f(m) does not stay
    // above 1 the stretch ends before (it only falls along negative words).
    if (!(f0 + f1 * m0 > 1))
        return t0;
    if (!(f0 + f1 * m1 > 1)) {
        // - 2: the crossing's double rounding stays outside the stretch.
        const double above_until = ((1 - f0) / f1 - static_cast<double>(g.j)) / static_cast<double>(g.p) - 2;
        if (!(above_until > static_cast<double>(t0)))
            return t0;
        t1 = whole_in(above_until, t0, t1);
    }
    const double n1 = floor >= 0 ? floor * (1 - u) * (1 - u) * f1 : 0;
    const double n0 = floor >= 0 ? floor * (1 - u) * (1 - u) * (f0 - 1) : floor * (1 + 4 * u) - 1;
    const double unit_g = power_of_two(exponent_of(m1 * unit / factor) - 23);
    // A low word read as signed is at least -2^31, so where the need is no
    // more than that at both ends (it is affine in m) no G falls short of
    // it, and t0 is the answer. This is where a floor far below -2^31 ends
    // up (a total rate of -10^19, say), whose need the bounds below could
    // not hold in 64 bits.
    if (std::max(n0 + n1 * m0, n0 + n1 * m1) <= -2147483648.0)
        return t0;
    // factor = f 2^(x - 24) for a whole f below 2^24, so ue / (factor 2^32) =
    // 2^shift / f; the bounds are taken in units of 1 / (f 2^8). f is whole
    // and factor's own: factor is a positive finite float (those that are
    // not left above), of 24 significant bits at most, in [2^(x - 1), 2^x).
    const int x = exponent_of(factor) + 1;
    const std::uint64_t f = whole_in(factor * power_of_two(24 - x), 0, 1ull << 24);
    // Where the need is 0 or more, in whole units of G; the bounds in counts
    // below where that does not apply.
    if (floor >= 0 && std::min(n0 + n1 * m0, n0 + n1 * m1) >= 0) {
        const std::optional<std::uint64_t> in_units =
            first_floor_pass_in_units(st, g, t0, t1, f, x, floor_log2(ue), unit, factor, n0, n1);
        if (in_units)
            return *in_units;
    }
    // For a power of two the estimates are exact.
    const bool exact = (f & (f - 1)) == 0;
    if (!exact && unit_g >= 67108864.0)
        return first_floor_pass_coarse(st, g, t0, t1, f, x, floor_log2(ue), unit, factor,
                                       std::min(n0 + n1 * m0, n0 + n1 * m1));
    const int shift = floor_log2(ue) - (x - 24) - 32;
    if (shift < 0 || shift > 20)
        return t0;
    const double slack = exact ? 0 : unit_g / 2;
    const double den = std::ldexp(static_cast<double>(f), 8), per_n = den / 4294967296.0;
    const std::int64_t slope = std::int64_t{1} << (shift + 8);
    // + 1e-6: the rounding of per_n n1 (under 2^-23 here), so that the
    // ceiling is never below the true slope.
    const double upper_slope = std::ceil(static_cast<double>(slope) - per_n * n1 + 1e-6);
    if (!(upper_slope >= 0) || upper_slope > 9007199254740992.0 / 16777216.0)
        return t0;
    // Offsets beyond 2^62 say nothing (the bounds could not be counted in
    // 64 bits): the first t may pass.
    const std::optional<std::int64_t> lower_at = whole_i64(std::ceil(per_n * (2147483648.0 + slack)));
    const std::optional<std::int64_t> upper_at = whole_i64(std::floor(per_n * (n0 - slack)));
    constexpr std::int64_t offset_limit = std::int64_t{1} << 62;
    if (!lower_at || !upper_at || *lower_at > offset_limit || *upper_at < -offset_limit || *upper_at > offset_limit)
        return t0;
    const std::uint64_t d_n = whole_in(den, 0, 1ull << 32);  // f 2^8 with f below 2^24
    // - 1 and + 1 are spare: the ceiling and floor above already err outward.
    const std::optional<affine_bound> lower = along({static_cast<std::uint64_t>(slope), -*lower_at - 1, d_n}, g);
    const std::optional<affine_bound> upper = along({whole_in(upper_slope, 0, 1ull << 29), -*upper_at + 1, d_n}, g);
    return lower && upper ? first_in_piece(st, t0, t1, *lower, *upper) : t0;
}

namespace {

// The first count in [c, cb] that floor_refuses_bound lets through, or the
// count past cb's group (group_past) where it refuses them all: the bound
// only grows with the count, so the counts it refuses are one stretch from
// c, found by a gallop from where the bound meets the floor (the estimate is
// about the count / factor).
template <class Past>
std::uint64_t past_bound_refusal(search_state &st, const entry_search &s, std::uint64_t c, std::uint64_t cb,
                                 std::uint64_t d, Past group_past)
{
    const double meets = (static_cast<double>(s.floor) * static_cast<double>(d - 1) - 999) * static_cast<double>(s.factor);
    const std::uint64_t open = first_true_around(st, c, cb, whole_in(meets, c, cb), [&](std::uint64_t x) {
        return !floor_refuses_bound(s, estimate_of(s, x), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

// The same from 2^34 on, where the chosen total is the estimate itself: its
// low word, read as signed, only grows with the count between estimates
// 2^31 off a multiple of 2^32, and the floor refuses the smaller low words,
// so from a count whose estimate g it refuses, the refused counts are one
// stretch up to where the estimate leaves g's such cycle or passes.
template <class Past>
std::uint64_t past_cycle_refusal(search_state &st, const entry_search &s, std::uint64_t g, std::uint64_t c,
                                 std::uint64_t cb, std::uint64_t d, Past group_past)
{
    const std::uint64_t cycle = (g + low_word_half) >> 32;
    const std::uint64_t open = first_true_near(st, c, cb, [&](std::uint64_t x) {
        const std::uint64_t gx = estimate_of(s, x);
        return (gx + low_word_half) >> 32 != cycle || floor_allows(s, low_word_as_float(gx), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

}  // namespace

// The floor's refusal of the group at a on its estimate alone, at a least
// first duration first_d of its counts (the argument at the top), and the
// jumps past it.
std::uint64_t past_floor_refusal(search_state &st, const entry_search &s, const pacing &pace, std::uint64_t a,
                                 std::uint64_t cb, std::uint64_t first_d, std::uint64_t *jump_wait)
{
    // A refused group's counts up to cb fail with it: for positive words cb
    // is the piece's last count, and the counts past the run have first
    // durations of at least d too; past the piece the low words are
    // another piece's. For negative words cb is the run's last.
    auto group_past = [&](std::uint64_t x, std::uint64_t z) {
        const std::uint64_t group_end = x < exact_below ? x : same_float_end(x);
        return std::min(group_end, z) + 1;
    };
    const std::uint64_t g = estimate_of(s, a);
    const bool huge = g >= 1ull << 34, by_bound = !huge && floor_refuses_bound(s, g, first_d);
    if (huge ? floor_allows(s, low_word_as_float(g), first_d)
             : !by_bound && !floor_refuses_own_estimate(s, static_cast<float>(a), g, first_d)) {
        // Not refused on its estimate, but maybe by far from 2^34 on.
        return huge ? std::max(a, std::min(past_shortfall_of(s, a, g, cb, first_d), cb + 1)) : a;
    }
    std::uint64_t next = group_past(a, cb);
    if (by_bound && next <= cb) {
        next = past_bound_refusal(st, s, next, cb, first_d, group_past);
    } else if (*jump_wait > 0) {
        --*jump_wait;
    } else if (huge && !(s.floor > 0.0f)) {
        // A floor of 0 or less refuses, from 2^34 on, a stretch of low
        // words below it; asked again some groups after it passed few.
        const std::uint64_t end = next <= cb ? past_cycle_refusal(st, s, g, next, cb, first_d, group_past) : next;
        if (end < next + pace.jump_least * (next < exact_below ? 1 : same_float_unit(next)))
            *jump_wait = pace.jump_rest;
        next = end;
    } else {
        // Where a floor above 0 refuses by far, the groups ahead fail too
        // (from 2^34 on).
        const std::uint64_t past = huge ? std::min(past_shortfall_of(s, a, g, cb, first_d), cb + 1) : a;
        if (past > next)
            next = past;
        else
            *jump_wait = pace.jump_rest;
    }
    return next;
}

// The floor's refusals one group after another from c: within the run that
// first reaches c for negative words; for positive words to the end of the
// piece, the least first duration moving on with the runs.
[[gnu::flatten]] std::uint64_t pass_floor_refusals(const rule_out_context &cx, std::uint64_t c, budget &b)
{
    const entry_search &s = cx.s;
    const duration_runs &w = cx.runs;
    if (!(s.factor > 0.0f) || !w.usable)
        return c;
    const std::uint64_t reaching = first_run_reaching(w, c);
    const bool negative = w.negative;
    std::uint64_t first_d = reaching, cb = cx.p.last;
    if (negative) {
        cb = std::min(cb, whole_in(w.to(reaching), 0, UINT64_MAX));
        first_d = least_first_duration(s, w, cb);
    }
    std::uint64_t a = c, jump_wait = 0;
    while (a <= cb && !b.spent_out()) {
        turn_step(cx.st);
        b.charge(cx.pace.floor_group_steps - 1);
        // For positive words a later count may lie past the run of first_d,
        // where the least first duration is longer; one in a gap between
        // runs is pass_unserved's.
        if (!negative && w.to(first_d) < count_as_double(a)) {
            first_d = first_run_reaching(w, a);
            if (w.from(first_d) > count_as_double(a))
                return a;
        }
        const std::uint64_t next = past_floor_refusal(cx.st, s, cx.pace, a, cb, first_d, &jump_wait);
        if (next <= a)
            break;
        a = next;
    }
    return a;
}

}  // namespace recon
