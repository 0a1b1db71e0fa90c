// No duration can serve: the counts between the runs of durations.
//
// A count's quotient x / d by the durations d falls (or, for negative x,
// rises) towards zero as d grows, so the durations whose quotient lies in
// the rate window are one interval, and the counts a duration serves are
// one run. A count that no run holds has no duration within the rate, and
// fails. The runs are taken widened (duration_runs), so the counts between
// two widened runs are surely in neither; where the runs cannot be taken
// so, next_servable finds the next run by bisection.
#include "reconstruct/ruleouts.h"

namespace recon {

// The next correct from c on (one region, low words of one sign) whose rate
// some duration up to the bound can match, with the run the same duration
// serves. For each d the low words x with x / d in the rate window are one
// run, and the runs come in order of d, so the search hops from one d's run
// to the next instead of trying counts.
std::optional<servable_run> next_servable(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                          std::uint64_t c_hi)
{
    auto cs = [&r](std::uint64_t x) { return signed_float(static_cast<std::int64_t>(x) - r.offset); };
    auto q = [&](std::uint64_t x, std::uint64_t d) { return cs(x) / static_cast<float>(d); };
    const std::uint64_t bound = s.duration_bound;
    const bool positive = cs(c) > 0.0f;
    while (c <= c_hi) {
        count_turn();
        std::uint64_t d;
        if (positive) {
            d = first_arrival(s, cs(c), bound);
            if (d > bound)
                return std::nullopt;
        } else {
            std::uint64_t first = first_arrival(s, cs(c), bound);
            if (first <= bound && q(c, first) <= s.win_hi) {
                d = first;
            } else if (first == 1) {
                return std::nullopt;  // already above the window, and rising with c
            } else {
                d = first - 1;
            }
        }
        if (!(q(c, d) >= s.win_lo))
            c = first_true_near(c, c_hi, [&](std::uint64_t x) { return q(x, d) >= s.win_lo; });
        if (c > c_hi)
            return std::nullopt;
        if (q(c, d) <= s.win_hi) {
            std::uint64_t last = first_true_near(c, c_hi, [&](std::uint64_t x) { return !(q(x, d) <= s.win_hi); }) - 1;
            return servable_run{c, last};
        }
        // Stepped over this d's run; the next d's run lies further on.
    }
    return std::nullopt;
}

duration_runs runs_of(const entry_search &s, const piece &p)
{
    duration_runs w{};
    const double lo = s.rate_below, hi = s.rate_above;
    w.negative = p.negative;
    w.offset = static_cast<double>(p.region->offset);
    w.bound = s.duration_bound;
    w.usable = (p.negative ? s.win_hi < 0.0f : s.win_lo > 0.0f) && std::isfinite(lo) && std::isfinite(hi);
    // x / d rounded lies in [win_lo, win_hi] only if x / d lies within the
    // rounding bounds [lo, hi]; x's float is within 2^-24 of x, which the
    // factors 1 -+ 2^-23 and the 2 counts of widening cover many times.
    constexpr double u = 1.0 / (1 << 23);
    w.from_per_d = lo * (p.negative ? 1 + u : 1 - u);
    w.to_per_d = hi * (p.negative ? 1 - u : 1 + u);
    return w;
}

std::uint64_t first_run_reaching(const duration_runs &w, std::uint64_t c)
{
    const double target = static_cast<double>(c) - 2 - w.offset;  // to(d) >= c: d to_per_d >= target
    if (!w.negative) {
        // to(d) grows with d: the least d that reaches c, near target / to_per_d.
        std::uint64_t d = whole_in(std::ceil(target / w.to_per_d), 1, w.bound + 1);
        while (d > 1 && w.to(d - 1) >= static_cast<double>(c))
            d--;
        while (d <= w.bound && w.to(d) < static_cast<double>(c))
            d++;
        return d <= w.bound ? d : 0;
    }
    // to(d) shrinks as d grows: the largest d that reaches c.
    std::uint64_t d = whole_in(std::floor(target / w.to_per_d), 0, w.bound);
    while (d < w.bound && w.to(d + 1) >= static_cast<double>(c))
        d++;
    while (d >= 1 && w.to(d) < static_cast<double>(c))
        d--;
    return d;
}

// The run that first reaches c starts past c: the counts before its start
// lie past the ends of every run before it in the runs' order, and before
// the starts of every run after it, which only lie further on. Where no
// duration up to the bound reaches c, no count of the piece from c on is
// served.
std::uint64_t pass_unserved(const rule_out_context &cx, std::uint64_t c, budget &)
{
    count_turn();
    const duration_runs &w = cx.runs;
    if (!w.usable) {
        const std::optional<servable_run> run = next_servable(cx.s, *cx.p.region, c, cx.p.last);
        return run ? run->first : cx.p.last + 1;
    }
    const std::uint64_t d = first_run_reaching(w, c);
    if (d == 0)
        return cx.p.last + 1;
    const double from = w.from(d);
    return from > static_cast<double>(c) ? whole_in(std::ceil(from), c, cx.p.last + 1) : c;
}

}  // namespace recon
