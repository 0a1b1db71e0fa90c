// Percentages over stretches of counts: counts whose scan can choose no
// total.
//
// A count e gets a chosen total only if some scanned total T, from the
// estimate G to G + 999, has its quotient e / T rounded into the acceptable
// run [q_lo, q_hi] (below the ratio limit, only a near hit counts, the run
// up to q_exact). Two ways to see that none can:
// - over a stretch of counts, every scanned quotient lies between the
//   extremes of the stretch's counts over its totals' extremes, float
//   rounding keeping them in order; where that range misses the run, the
//   stretch fails (percentages_fail, with tighten_quotients from 2^23);
// - a total T meeting the run has its float in [e / hi, e / lo], hi and lo
//   the run's rounding bounds, and within the scan's reach of e / factor;
//   so a count whose window holds no whole float there fails, and along a
//   binade of counts the next count whose window may hold one is a
//   question in whole numbers (estimate_stretch, window_stretch,
//   next_window_candidate).
// T = 0 gives minus infinity, which matches only an error percent of minus
// infinity; the full run is used wherever part of a stretch lies at or
// above the ratio limit.
#include "reconstruct/ruleouts.h"

namespace recon {

// From 2^23 on the estimate E = e / factor rounded is a whole float, so G = E
// and e / G = factor x (e / factor) / E, within factor x (1 +- h / E) for h
// half a unit in the last place of E. Every scanned quotient is at most
// q(G) and at least e / ((E + 999)(1 + 2^-24)). Within one binade of E that
// band is the same for every e, however wide the range of counts.
void tighten_quotients(const entry_search &s, std::uint64_t est_lo, std::uint64_t est_hi, float *qmin, float *qmax)
{
    if (est_lo < exact_below / 2 ||
        exponent_of(static_cast<double>(est_lo)) != exponent_of(static_cast<double>(est_hi)))
        return;
    // margin: the double roundings of hi and lo; the quotient's own rounding
    // needs none, float rounding being monotone.
    const double u = std::ldexp(1.0, -24), margin = 1e-14;
    const double r = power_of_two(exponent_of(static_cast<double>(est_lo)) - 24) / static_cast<double>(est_lo);
    const double f = s.factor;
    const float hi = static_cast<float>(f * (1 + r) * (1 + margin));
    const float lo = static_cast<float>(f * (1 - r) * (1 - 999 / static_cast<double>(est_lo)) / (1 + u) * (1 - margin));
    *qmax = std::min(*qmax, hi);
    *qmin = std::max(*qmin, lo);
}

// True when no correct in [ca, cb] can pass the percentage: every scanned
// total T lies in [G(ca), G(cb) + 999], so every quotient e / T lies between
// e(ca) / (G(cb) + 999) and e(cb) / G(ca), and that range misses the
// acceptable run (below the ratio limit, the near hits alone). T = 0 gives
// minus infinity, which is no overshoot and matches only B = -inf.
bool percentages_fail(const entry_search &s, std::uint64_t ca, std::uint64_t cb)
{
    const bool ratio = ca - s.score >= s.ratio_from;
    if (!ratio && cb - s.score >= s.ratio_from)
        return false;
    std::uint64_t tmin = estimate_of(s, ca), tmax = estimate_of(s, cb) + 999;
    if (tmin == 0) {
        if (s.b == -INFINITY)
            return false;
        tmin = 1;
    }
    float qmax = static_cast<float>(cb) / static_cast<float>(tmin);
    float qmin = static_cast<float>(ca) / static_cast<float>(tmax);
    tighten_quotients(s, tmin, tmax - 999, &qmin, &qmax);
    if (ratio)
        return qmax < s.q_lo || qmin > s.q_hi;
    return !s.near_possible || qmax < s.q_lo || !(qmin < s.q_exact);
}

namespace {

// f(m) in double.
double bound_at(const affine_bound &f, double m)
{
    return (static_cast<double>(f.slope) * m + static_cast<double>(f.offset)) / static_cast<double>(f.den);
}

// Where the bounds f and g cross within (m0, m1), or m1: the pieces between
// the crossings take one of each.
std::uint64_t crossing(const affine_bound &f, const affine_bound &g, std::uint64_t m0, std::uint64_t m1)
{
    const double ds = bound_at(f, 1) - bound_at(f, 0) - (bound_at(g, 1) - bound_at(g, 0));
    const double x = (bound_at(g, 0) - bound_at(f, 0)) / ds;
    return ds != 0 && x > static_cast<double>(m0) && x < static_cast<double>(m1) ? whole_in(x, m0, m1) : m1;
}

// The slopes of estimate_stretch's bounds at one scale (ue over the
// estimates' unit), whole ratios a / b (e / hi), cn / d (e / lo) and c2 / d2
// (e / factor) in v[0..5]: they depend on the entry and the scale alone, so
// the last ones asked for are kept, as the walk and the skips ask for the
// same again and again.
const stretch_slopes &slopes_at(search_state &st, double lo, double hi, float factor, int scale)
{
    stretch_slopes &kept = st.slopes;
    if (!(kept.lo == lo && kept.hi == hi && kept.factor == factor && kept.scale == scale)) {
        const int bits = 36;  // every numerator below 2^62 for m below 2^24
        kept = {lo, hi, factor, scale, false, {}};
        std::uint64_t *v = kept.v;
        kept.fits = dyadic_ratio(st, hi, -scale, &v[1], &v[0], bits) &&
                    dyadic_ratio(st, lo, -scale, &v[3], &v[2], bits) &&
                    dyadic_ratio(st, factor, -scale, &v[5], &v[4], bits);
    }
    return kept;
}

// The floor's need as a lower bound on n (totals n uE), where it holds: a
// chosen total the floor allows is a float of at least least (D - 1) below
// 2^31 (its own low word; from there to 2^32 the low word is negative,
// which no floor above 0 allows), so where every total stays below 2^32,
// below top. least / uE is taken as a whole ratio np / nq (nq = 0 where it
// does not fit), kept as the slopes are. False where it does not hold.
bool need_bound(search_state &st, const floor_need &need, std::uint64_t u_est, double top, affine_bound *bound)
{
    need_ratio &kept = st.need;
    if (!(kept.least == need.least && kept.unit == u_est)) {
        kept.least = need.least;
        kept.unit = u_est;
        if (!dyadic_ratio(st, need.least, -floor_log2(u_est), &kept.p, &kept.q, 30))
            kept.q = 0;
    }
    if (!(top < 4294967296.0 && kept.q != 0))
        return false;
    *bound = {kept.p * need.step, static_cast<std::int64_t>(kept.p * need.base), kept.q};
    return true;
}

// The first m in [m0, m1] with a whole n between the tightest of the lower
// bounds (two or three of them) and the tighter of the two upper ones,
// piece by piece between the bounds' crossings (either bound of a pair
// would be exact; the tighter skips more), or m1 + 1.
std::uint64_t first_between_bounds(search_state &st, std::uint64_t m0, std::uint64_t m1, const affine_bound *lowers,
                                   int n_lower, const affine_bound &upper_a, const affine_bound &upper_b)
{
    std::uint64_t cuts[5] = {crossing(lowers[0], lowers[1], m0, m1), crossing(upper_a, upper_b, m0, m1), m1, m1, m1};
    if (n_lower == 3) {
        cuts[3] = crossing(lowers[0], lowers[2], m0, m1);
        cuts[4] = crossing(lowers[1], lowers[2], m0, m1);
    }
    std::sort(cuts, cuts + 5);
    std::uint64_t p0 = m0;
    for (std::uint64_t cut : cuts) {
        if (cut < p0)
            continue;
        const double mid = (static_cast<double>(p0) + static_cast<double>(cut)) / 2;
        const affine_bound *tightest = &lowers[0];
        for (int i = 1; i < n_lower; i++)
            if (bound_at(lowers[i], mid) > bound_at(*tightest, mid))
                tightest = &lowers[i];
        const affine_bound &upper = bound_at(upper_a, mid) < bound_at(upper_b, mid) ? upper_a : upper_b;
        const std::uint64_t m = first_in_piece(st, p0, cut, *tightest, upper);
        if (m <= cut)
            return m;
        p0 = cut + 1;
    }
    return m1 + 1;
}

// (k_off + least (D - 1)) / uE for D - 1 = base + step t, as a bound in t:
// least a positive double of at most 26 significant bits, k_off a whole
// number below 2^34; nothing where least does not fit 30 bits or a term
// would reach 2^62.
std::optional<affine_bound> need_in_units(search_state &st, double least, std::uint64_t k_off, std::uint64_t u_est,
                                          const floor_need &need)
{
    std::uint64_t np, nq, slope, offset, k_part, den;
    if (!dyadic_ratio(st, least, 0, &np, &nq, 30) || __builtin_mul_overflow(np, need.step, &slope) ||
        __builtin_mul_overflow(np, need.base, &offset) || __builtin_mul_overflow(nq, k_off, &k_part) ||
        __builtin_add_overflow(offset, k_part, &offset) || __builtin_mul_overflow(nq, u_est, &den) ||
        (slope | offset | den) >> 62 != 0)
        return std::nullopt;
    return affine_bound{slope, static_cast<std::int64_t>(offset), den};
}

// least (1 - 2^-k) cut down to 26 significant bits (2^-25 less at most).
double lessened_need(double least, int k)
{
    const double x = least * (1 - std::ldexp(1.0, -k));
    if (!(x > 0) || !std::isfinite(x))
        return x;  // no exponent to cut at; dyadic_ratio refuses it
    const int e = std::ilogb(x);
    return std::ldexp(std::floor(std::ldexp(x, 25 - e)), e - 25);
}

// The floor's need where every scanned total lies in [k 2^32, (k + 1) 2^32)
// for a k from 1 to 3 (the estimates from 2^32 on, floats whose unit uE is
// 2^9 or more): a total T the floor allows at D has a low word w = T -
// k 2^32 below 2^31 (from there on negative) whose float reaches least
// (D - 1), so w >= least (D - 1) (1 - 2^-24). The window bounds T's float,
// which is T itself where T is G (the estimate, a float: the exact case, or
// G's own near hit); any other chosen total has a float of G + uE or more
// (the totals of G's float share its percentage, so the scan chooses G
// itself among them), at least e / factor + uE / 2, and is within uE / 2
// of its float, which is at least T (1 - 2^-24). So a total needs
// n = float(T) / uE either equal to G's, within [x - 1 / 2, x + 1 / 2] for
// x = e / (factor uE), and at least k 2^32 + least'' (D - 1) with least'' =
// least (1 - 2^-24) lessened; or at least x + 1 / 2 and k (2^32 - 2^8) +
// least' (D - 1) with least' = least (1 - 2^-23) lessened, k 2^32
// (1 - 2^-24) taken down to k (2^32 - 2^8) and (1 - 2^-24)^2 to
// 1 - 2^-23. Both within the window and the scan's reach: the first t where
// either may hold, or nothing where the bounds do not fit. Kept out of the
// flattened callers, which take it for totals past 2^32 only.
[[gnu::noinline]] std::optional<std::uint64_t>
split_by_estimate(search_state &st, const affine_bound &window_lo, const affine_bound &window_hi,
                  const affine_bound &estimate_lo, const affine_bound &estimate_hi,
                  const std::optional<affine_bound> &estimate_mid, std::uint64_t cycle, std::uint64_t u_est,
                  const floor_need &need, std::uint64_t m0, std::uint64_t m1)
{
    const std::optional<affine_bound> need_at_g =
        need_in_units(st, lessened_need(need.least, 24), cycle << 32, u_est, need);
    const std::optional<affine_bound> need_past_g =
        need_in_units(st, lessened_need(need.least, 23), cycle * ((std::uint64_t{1} << 32) - 256), u_est, need);
    if (!estimate_mid || !need_at_g || !need_past_g)
        return std::nullopt;
    const affine_bound lowers_at_g[3] = {window_lo, estimate_lo, *need_at_g};
    const affine_bound lowers_past_g[3] = {window_lo, *estimate_mid, *need_past_g};
    // The second needs a window that reaches x + 1 / 2, which it does
    // nowhere where it does not at either end (both are affine), and only
    // before the first's answer.
    const std::uint64_t at_g = first_between_bounds(st, m0, m1, lowers_at_g, 3, window_hi, *estimate_mid);
    const double t0 = static_cast<double>(m0), t1 = static_cast<double>(m1);
    if (at_g == m0 || (bound_at(window_hi, t0) < bound_at(*estimate_mid, t0) &&
                       bound_at(window_hi, t1) < bound_at(*estimate_mid, t1)))
        return at_g;
    return std::min(at_g, first_between_bounds(st, m0, std::min(m1, at_g - 1), lowers_past_g, 3, window_hi, estimate_hi));
}

}  // namespace

// From 2^23 on the estimate E = e / factor rounded is the first scanned
// total G (a whole float), within uE / 2 of e / factor for the unit uE of its
// binade, and every float from G up is a multiple of uE; the scan reaches at
// most k = floor(999 / uE) + 1 units above G. Below 2^23 G is E
// truncated and the totals' unit is 1. So a scanned total in the
// window is n uE for a whole n in [e / hi, e / lo] / uE and in
// [e / factor - uE / 2, e / factor + uE / 2 + k uE] / uE: with e = m ue and
// m = p t + j, four bounds linear in t. The tighter of each pair is taken
// where it is the tighter (either would be exact; the tighter skips more),
// splitting the stretch where they cross. Gives the first t in [t0, t1]
// whose bounds can hold an n (*found), on the part of the stretch whose
// estimates share one unit (*stretch_end); false when this does not apply
// (estimates below 1 or past 10^30, slopes that do not fit, or a window
// too narrow for the kernels' blur). The stretch is t in [m0, m1], where m
// stays below 2^24. Given the floor's
// need at the groups' first durations, a total must meet that too: a third
// lower bound on n.
bool estimate_stretch(search_state &st, float factor, std::uint64_t ue, const group_progression &g, std::uint64_t m0,
                      std::uint64_t m1, double lo, double hi, std::uint64_t *found, std::uint64_t *stretch_end,
                      const floor_need *need)
{
    auto group = [&](std::uint64_t t) { return static_cast<float>((g.p * t + g.j) * ue); };
    const float est0 = group(m0) / factor;
    if (!(est0 >= 1.0f) || !(est0 < 1e30f))
        return false;
    // The estimates only grow along the stretch: where the last one shares
    // the first one's unit, all do.
    const std::uint64_t u_est = unit_at(est0);
    if (unit_at(group(m1) / factor) != u_est)
        m1 = first_true(st, m0, m1, [&](std::uint64_t m) { return unit_at(group(m) / factor) != u_est; }) - 1;
    *stretch_end = m1;
    const stretch_slopes &slopes = slopes_at(st, lo, hi, factor, floor_log2(ue) - floor_log2(u_est));
    if (!slopes.fits)
        return false;
    const std::uint64_t a = slopes.v[0], b = slopes.v[1], cn = slopes.v[2], d = slopes.v[3], c2 = slopes.v[4],
                        d2 = slopes.v[5];
    // G + 999 rounds to G + round(999 / uE) units, or, past the binade's top
    // (where the unit doubles), to within one uE above G + 999: either way
    // to at most floor(999 / uE) + 1 units above G.
    const std::int64_t k = static_cast<std::int64_t>(999 / u_est) + 1;
    const std::optional<affine_bound> window_lo = along({a, 0, b}, g), window_hi = along({cn, 0, d}, g);
    // From 2^22 to 2^23 G is E = x rounded to its unit 1 / 2 and then
    // truncated: so G >= floor(x + 1 / 4), but for a tie rounded down, and
    // the scanned totals are at least x - 3 / 4 (from 2^23 on, x - 1 / 2).
    // Below 2^22 E is within 1 / 8 of x and G > E - 1: at least x - 9 / 8,
    // taken as x - 5 / 4, which holds on as the estimates grow past 2^22
    // along the stretch, being the looser bound there.
    const std::int64_t d2s = static_cast<std::int64_t>(d2);
    const affine_bound least_scanned = est0 >= 8388608.0f   ? affine_bound{2 * c2, -d2s, 2 * d2}
                                       : est0 >= 4194304.0f ? affine_bound{4 * c2, -3 * d2s, 4 * d2}
                                                            : affine_bound{4 * c2, -5 * d2s, 4 * d2};
    const std::optional<affine_bound> estimate_lo = along(least_scanned, g);
    const std::optional<affine_bound> estimate_hi = along({2 * c2, (2 * k + 1) * d2s, 2 * d2}, g);
    // Never so (slopes below 2^38 along p below 2^23 and j below 2^24,
    // offsets below 2^48: under 2^63), but kept as the guard.
    if (!window_lo || !window_hi || !estimate_lo || !estimate_hi)
        return false;
    // Below 2^22 the window decides (the estimate's pair is a thousand
    // wide): where it is narrower than 2^-10 at the stretch's start (it
    // only widens along it), first_in_piece, which counts an m found where
    // its bounds come within 1e-6, would find nearly every m, and
    // window_stretch answers the same question exactly.
    const double m_start = static_cast<double>(m0);
    if (est0 < 4194304.0f && bound_at(*window_hi, m_start) - bound_at(*window_lo, m_start) < 1.0 / 1024)
        return false;
    affine_bound lowers[3] = {*window_lo, *estimate_lo, {}};
    int n_lower = 2;
    // bottom and top bound every scanned total's float: 1e-6 for G against
    // e / factor (2^-24) and the double division, - 2 for G truncated
    // below 2^23; + 999 and a unit for the float of G + 999. From 2^32 on,
    // within one 2^32 of totals, see split_by_estimate. Below 2^32 the need
    // is of use only where it is above the estimate's bound somewhere.
    if (need) {
        const double bottom = static_cast<double>(group(m0)) / static_cast<double>(factor) * (1 - 1e-6) - 2;
        const double top = static_cast<double>(group(m1)) / static_cast<double>(factor) * (1 + 1e-6) + 999 +
                           static_cast<double>(u_est);
        if (bottom >= 4294967296.0) {
            const std::uint64_t cycle = whole_in(bottom / 4294967296.0, 1, 4);
            if (cycle < 4 && top < static_cast<double>(cycle + 1) * 4294967296.0) {
                // x + 1 / 2 in units of uE.
                const std::optional<affine_bound> estimate_mid = along({2 * c2, d2s, 2 * d2}, g);
                const std::optional<std::uint64_t> m = split_by_estimate(
                    st, *window_lo, *window_hi, *estimate_lo, *estimate_hi, estimate_mid, cycle, u_est, *need, m0, m1);
                if (m) {
                    *found = *m;
                    return true;
                }
            }
        }
        if (need_bound(st, *need, u_est, top, &lowers[2]) &&
            (bound_at(lowers[2], static_cast<double>(m0)) > bound_at(*estimate_lo, static_cast<double>(m0)) ||
             bound_at(lowers[2], static_cast<double>(m1)) > bound_at(*estimate_lo, static_cast<double>(m1))))
            n_lower = 3;
    }
    *found = first_between_bounds(st, m0, m1, lowers, n_lower, *window_hi, *estimate_hi);
    return true;
}

// The floor's need at the first durations base + 1 + step t, where it has
// one: a floor of 0 or less allows every total of a positive low word, and
// a first duration of 1 passes any floor. For a total below 2^31 the floor
// allows ts / (D - 1) rounded at or above it, so ts / (D - 1) must reach the
// midpoint between the floor and the float below (a tie may round either
// way).
std::optional<floor_need> floor_need_at(float floor, std::uint64_t base, std::uint64_t step)
{
    if (!(floor > 0.0f) || !std::isfinite(floor) || base == 0)
        return std::nullopt;
    return floor_need{midpoint_below(floor), base, step};
}

// The same without the estimate's bound: the first m in [m0, m1] whose window
// holds a multiple of the unit ut of its lowest total, every float from there
// up being one. The stretch ends early where that lowest total changes
// binade (*stretch_end), so that the next one takes the coarser unit. False
// when the bounds do not fit the arithmetic.
bool window_stretch(search_state &st, std::uint64_t ue, std::uint64_t m0, std::uint64_t m1, double lo, double hi,
                    std::uint64_t *found, std::uint64_t *stretch_end)
{
    const double tau_lo = static_cast<double>(m0 * ue) / hi;
    if (!(tau_lo >= 1) || tau_lo > 1e30)
        return false;
    // (1 - 1e-15): tau_lo's two double roundings, so that a tau_lo just
    // under a power of two is not taken above it (a unit too coarse).
    const std::uint64_t ut = unit_at(tau_lo * (1 - 1e-15));
    const double binade_top = power_of_two(exponent_of(tau_lo) + 1);  // tau_lo in [1, 10^30]
    const double m_top = binade_top * hi / static_cast<double>(ue);
    if (m_top < static_cast<double>(m1)) {
        const std::uint64_t below_top = whole_in(m_top, 0, m1);
        m1 = std::max(m0, below_top - (below_top > 0 ? 1 : 0));
    }
    const int scale = floor_log2(ue) - floor_log2(ut);
    std::uint64_t a, b, cn, d;
    // alpha = ue / (hi ut) = 2^scale / hi, beta = 2^scale / lo
    if (!dyadic_ratio(st, hi, -scale, &b, &a) || !dyadic_ratio(st, lo, -scale, &d, &cn))
        return false;
    *stretch_end = m1;
    *found = first_with_whole_between(st, m0, m1, a, b, cn, d);
    return true;
}

// The next correct from c on whose scan can meet the quotients [qa, qb]: it
// needs a float total tau with e / tau rounding into [qa, qb], so e / tau in
// [lo, hi], the rounding bounds (half a unit beyond each end), and tau in
// [e / hi, e / lo]. Within one binade of e, e = m ue; with tau = n ut for
// the unit ut of the lowest tau in play (every float above is a multiple of
// it), that asks for a whole n in [m ue / (hi ut), m ue / (lo ut)]: a
// question first_with_whole_between answers at once. estimate_stretch keeps
// to the scan's reach as well; window_stretch, where that does not apply,
// leaves it out, so some counts found still fail; none that can pass is
// passed over. Below 2^24 every count is its own float (ue = 1).
std::uint64_t next_window_candidate(search_state &st, std::uint64_t c, std::uint64_t c_hi, float factor, double lo,
                                    double hi, std::uint64_t *turns)
{
    while (c <= c_hi) {
        turn_step(st);
        ++*turns;
        const float e = static_cast<float>(c);
        const std::uint64_t ue = unit_at(e);
        const std::uint64_t m0 = whole_of(e) / ue;
        std::uint64_t m1 = ue == 1 ? exact_below - 1 : (1ull << 24) - 1;
        const float e_hi = static_cast<float>(c_hi);
        if (unit_at(e_hi) == ue && whole_of(e_hi) / ue <= m1)
            m1 = std::min(m1, whole_of(e_hi) / ue);
        // Below an estimate of 2^22 the window decides, the scan's reach
        // being a thousand wide; there, below 2^24, window_stretch is the
        // quicker (by measurement: either answer passes over failing
        // counts only).
        const bool window_alone = ue == 1 && !(e / factor >= 4194304.0f);
        std::uint64_t m;
        if ((window_alone || !estimate_stretch(st, factor, ue, {1, 0}, m0, m1, lo, hi, &m, &m1)) &&
            !window_stretch(st, ue, m0, m1, lo, hi, &m, &m1))
            return c;
        if (m <= m1)
            return first_count_of(st, c, m * ue);
        // Past c: its float m0 ue is within the stretch, which ends at m1 >= m0.
        c = past_float(st, c, c_hi, m1 * ue);
    }
    return c;
}

// The next correct from c on whose scan can meet the acceptable quotients
// (below the ratio limit, the near hits alone), c_hi the last count of a
// piece. Past an error percent of minus infinity both runs have their
// rounding bounds: q_lo > 0, and q_hi lies below the largest float, whose
// percentage overflows to minus infinity; and the ratio holds nowhere up to
// c_hi only where near hits are possible (the pieces start at the ratio
// limit otherwise), so that their run is not empty. For minus infinity
// itself, where T = 0 matches, the bounds are not set (0) and the answer is
// c: estimate_stretch declines on the estimate e / factor = 0 and
// window_stretch on the infinite lowest total m0 ue / 0.
std::uint64_t next_percentage_candidate(search_state &st, const entry_search &s, std::uint64_t c, std::uint64_t c_hi,
                                        std::uint64_t *turns)
{
    const bool ratio_nowhere = c_hi - s.score < s.ratio_from;
    return ratio_nowhere ? next_window_candidate(st, c, c_hi, s.factor, s.near_lo, s.near_hi, turns)
                         : next_window_candidate(st, c, c_hi, s.factor, s.quotient_lo, s.quotient_hi, turns);
}

// A cheap necessary condition for chosen_total to pick a total for e: the
// quotient of a chosen total rounds into [q_lo, q_hi], so the total is a
// float in [e / above, e / below] (the rounding bounds of that run), and the
// scan keeps it within [G, G + 999] rounded, G within 2^-24 of e / factor.
// u = 2^-23 takes E's rounding and T's float (2^-24 each), the - 1 E
// truncated to G below 2^23; the ends, after at most five double roundings
// each, are widened by 2^-40.
//
// The window never lies wholly outside the scan's reach: for every error
// percent that has an acceptable run (a check over all of them shows it),
// the run's lower rounding bound is at most factor (1 + 2^-24) and its
// upper one at least factor (1 - 2^-23), as 1 - B / 100 rounded twice
// lands in the run or next to it, while the window would have to lie
// 2^-23 or 2^-22 off the factor to miss the scan's ends. And the tests
// below give false for lo > hi all the same.
bool window_may_hold(const entry_search &s, float e)
{
    // Without the reciprocals (all 0 together) lo is 0, and the range test
    // below holds.
    constexpr double u = 1.0 / (1 << 23), widen = u / (1 << 17);  // 2^-23, 2^-40
    const double ed = e, estimate = ed * s.inv_factor;
    const double lo = std::max(ed * s.inv_above, estimate * (1 - u) - 1) * (1 - widen);
    const double hi = std::min(ed * s.inv_below, (estimate * (1 + u) + 999) * (1 + u)) * (1 + widen);
    if (!(lo >= 1) || !(hi < 1e300))
        return true;
    if (lo < 16777216.0) {
        // Below 2^24 every whole total is a float.
        // In range: 0 < hi < 2^24 where it is converted (ed and the
        // reciprocals are positive).
        return hi >= 16777216.0 || static_cast<double>(static_cast<std::int64_t>(hi)) >= lo;
    }
    // The floats from lo to the top of its binade are the multiples of its unit.
    const int k = exponent_of(lo);
    if (k >= 62 || hi >= static_cast<double>(1ull << (k + 1)))
        return true;
    // Both ends as multiples of the unit 2^(k - 23), exact products: lo in
    // [2^23, 2^24) and hi in (0, 2^24), as 2^k <= lo < 2^(k + 1) and
    // 0 < hi < 2^(k + 1), so the casts are in range.
    const double per_unit = 1 / static_cast<double>(1ull << (k - 23));
    const std::int64_t below_hi = static_cast<std::int64_t>(hi * per_unit);
    const double lo_units = lo * per_unit;
    const std::int64_t lo_whole = static_cast<std::int64_t>(lo_units);
    return below_hi >= lo_whole + (static_cast<double>(lo_whole) < lo_units);
}

// Stretches whose percentages fail by their bounds (percentages_fail, as far
// as failing_stretch finds it holding), then the first count from there whose
// scan can meet the acceptable quotients at all (next_percentage_candidate).
[[gnu::flatten]] std::uint64_t pass_failing_percentages(const rule_out_context &cx, std::uint64_t c, budget &spend)
{
    const entry_search &s = cx.s;
    std::uint64_t tests = 0;
    const std::uint64_t end =
        failing_stretch(cx.st, c, cx.p.last, &cx.memory.percentage_span, [&](std::uint64_t a, std::uint64_t z) {
            tests++;
            return percentages_fail(s, a, z);
        });
    spend.charge(tests * cx.pace.percentage_test_steps);
    const std::uint64_t next = end + 1;
    if (next > cx.p.last)
        return next;
    std::uint64_t turns = 0;
    const std::uint64_t candidate = next_percentage_candidate(cx.st, s, next, cx.p.last, &turns);
    spend.charge(turns * cx.pace.stretch_set_up);
    // The candidate may lie past the piece, at the end of the float group
    // of its last count (whose counts share the failing percentage); the
    // promise stops at the piece.
    return std::min(candidate, cx.p.last + 1);
}

}  // namespace recon
