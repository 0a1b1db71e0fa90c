// Whole totals in turn, for large factors.
#include "reconstruct/ruleouts.h"

namespace recon {

// Where the factor is large the whole totals are few next to the groups of
// equal floats: the window of totals of the group m is [m a, m b] (the walk's
// pass over groups takes the same products, as ue is a power of two), so the
// groups whose window may hold the whole number T are those in [T / b, T / a],
// and every group between them holds none. Taking the totals in turn (at
// most `totals` of them, and a step of the budget for each group looked
// at) gives the first count from c on, for positive low words within c's
// binade of floats from 2^24, whose group may hold one and may be touched
// by the run of some duration (within [d from_per_d - 2, d to_per_d + 2] +
// offset, as in the walk); where the totals or the budget run out, the
// first count not settled. c where this does not apply.
std::uint64_t next_total_candidate(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi, double from_per_d, double to_per_d, std::uint64_t totals,
                                   const budget &spend)
{
    if (s.inv_factor == 0 || c < exact_below || c > c_hi || low_word_in(r, c) <= 0)
        return c;
    constexpr double widen = 1.0 / (1ull << 40);
    const float e0 = static_cast<float>(c);
    const int k = exponent_of(e0);
    const std::uint64_t ue = 1ull << (k - 23), m_first = whole_of(e0) >> (k - 23);
    const std::uint64_t m_top = 1ull << 24;  // 2^(k + 1) in units of ue
    const double a = static_cast<double>(ue) * (s.inv_above * (1 - widen));
    const double b = static_cast<double>(ue) * (s.inv_below * (1 + widen));
    if (!(static_cast<double>(m_first) * a >= 1) || !(a * 8 < 1) || !(static_cast<double>(m_top) * b < 1e15))
        return c;
    const double unit = static_cast<double>(ue), offset = static_cast<double>(r.offset);
    // slack: the double roundings of d_min and d_max, so that no duration
    // that touches m is left out; the window is widened by 2^-40 as in the
    // walk's cheap test, the same products over three double roundings.
    const double bound = static_cast<double>(s.duration_bound), slack = 1e-12;
    // Whether a run may touch the counts of m, within half a unit of m ue.
    auto touched = [&](std::uint64_t m) {
        const double centre = static_cast<double>(m) * unit - offset;
        const double d_min = std::ceil((centre - unit / 2 - 2) / to_per_d * (1 - slack));
        const double d_max = std::floor((centre + unit / 2 + 2) / from_per_d * (1 + slack));
        return std::max(d_min, 1.0) <= std::min(d_max, bound);
    };
    auto first_count = [&](std::uint64_t m) {
        return m == m_first ? c : first_count_rounding_to(static_cast<float>(m * ue));
    };
    std::uint64_t m = m_first;
    double t = std::ceil(static_cast<double>(m_first) * a);
    // In range for the casts below: 1 <= t <= m_first a + totals and
    // a <= b, so t / b <= t / a <= m_first (1 + totals) < 2^63 (and both
    // are positive).
    if (totals >= 1ull << 32)
        return c;
    for (std::uint64_t n = 0; n < totals && !spend.spent_out(); n++, t++) {
        probe_step(st);
        // The groups from m whose window holds t: m b >= t and m a <= t.
        // t / b stays below 2^25 + 2: t starts below m_first a + 1, so t / b
        // below 2 m_first; a turn adds 1 / b <= 1 / a <= m_first, and the
        // next turn comes only where lo < m_top, t / b below m_top + 1. So
        // the whole part L of t / b rounded is never past the least such m:
        // (L - 1) b, both roundings taken, is at most t - b + 3 t 2^-53 < t.
        std::uint64_t lo = std::max(m, static_cast<std::uint64_t>(static_cast<std::int64_t>(t / b)));
        while (static_cast<double>(lo) * b < t)
            lo++;
        if (lo >= m_top || first_count(lo) > c_hi)
            return std::min(c_hi + 1, first_count(std::min(lo, m_top)));
        std::uint64_t hi = static_cast<std::uint64_t>(static_cast<std::int64_t>(t / a)) + 1;
        while (static_cast<double>(hi) * a > t)
            hi--;
        for (m = lo; m <= hi && m < m_top; m++) {
            if (touched(m))
                return std::min(c_hi + 1, first_count(m));
            spend.charge(1);
        }
        m = std::max(m, lo);
    }
    return std::min(c_hi + 1, first_count(std::min(m, m_top)));
}

std::uint64_t pass_lone_totals(const rule_out_context &cx, std::uint64_t c, budget &b)
{
    const duration_runs &w = cx.runs;
    if (!w.usable || w.negative)
        return c;
    return next_total_candidate(cx.st, cx.s, *cx.p.region, c, cx.p.last, w.from_per_d, w.to_per_d,
                                cx.pace.totals_per_ask, b);
}

}  // namespace recon
