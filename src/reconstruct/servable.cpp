// No duration can serve: the counts between the runs of durations.
//
// A count's quotient x / d by the durations d falls (or, for negative x,
// rises) towards zero as d grows, so the durations whose quotient lies in
// the rate window are one interval, and the counts a duration serves are
// one run. A count that no run holds has no duration within the rate, and
// fails. The runs are taken widened (duration_runs), so the counts between
// two widened runs are surely in neither, nor in any other run: the runs'
// ends move one way as d moves along the piece. Where the runs cannot be
// taken so (the window reaches zero), next_servable finds the run that
// holds c by bisection.
//
// The low words of one float: the counts that share a float of correct
// share its chosen total, and so the longest duration the floor allows
// (duration_limit); those that no duration up to it serves fail, and a
// float with no chosen total fails whole (pass_unserved_in_float).
#include "reconstruct/ruleouts.h"

namespace recon {

// First correct in [c0, c1] (one region, one float e, low words of one sign)
// that some duration up to limit serves. For each d the low words whose
// quotient by d is in the rate window are one run, so only durations whose
// quotient range meets the window need looking at. Kept out of the walk's
// flattened loop, which calls it only where a run may serve: inlined there
// it costs the loop more than the call saves.
[[gnu::noinline]] std::optional<std::uint64_t> first_served(search_state &st, const entry_search &s,
                                                            const low_word_region &r, std::uint64_t c0,
                                                            std::uint64_t c1, std::uint32_t limit)
{
    auto cs = [&r](std::uint64_t c) { return low_word_float_in(r, c); };
    const float x0 = cs(c0), x1 = cs(c1);
    auto served = [&](float x) {
        if (first_duration_at_least(s, x) > limit)
            return false;
        std::uint32_t a = first_within_rate(st, x, s.rate);
        return a != 0 && a <= limit;
    };
    if (x0 == x1)
        return served(x0) ? std::optional<std::uint64_t>(c0) : std::nullopt;
    auto div = [](float x, std::uint64_t d) { return x / duration_as_float(d); };
    // Each search starts from its guess in double (the float quotients
    // cross the window's ends there, give or take their rounding), clamped
    // into its range by whole_in (NaN and infinities included), and gallops
    // to the exact answer, which no guess can change.
    auto first_d = [&st, limit](double guess, auto pred) {
        return first_true_around(st, 1, limit, whole_in(guess, 1, limit), pred);
    };
    const double x0d = x0, x1d = x1;
    std::uint64_t da, db;
    if (x0 > 0.0f) {
        da = first_d(std::ceil(x0d / s.win_hi), [&](std::uint64_t d) { return div(x0, d) <= s.win_hi; });
        db = first_d(std::floor(x1d / s.win_lo) + 1, [&](std::uint64_t d) { return !(div(x1, d) >= s.win_lo); }) - 1;
    } else {
        da = first_d(std::ceil(x1d / s.win_lo), [&](std::uint64_t d) { return div(x1, d) >= s.win_lo; });
        db = first_d(std::floor(x0d / s.win_hi) + 1, [&](std::uint64_t d) { return !(div(x0, d) <= s.win_hi); }) - 1;
    }
    if (da > db)
        return std::nullopt;
    if (db - da < 64) {
        std::optional<std::uint64_t> best;
        for (std::uint64_t d = da; d <= db; d++) {
            const double c_guess = static_cast<double>(r.offset) + static_cast<double>(d) * s.win_lo;
            std::uint64_t c = first_true_around(st, c0, c1, whole_in(std::ceil(c_guess), c0, c1),
                                                [&](std::uint64_t c) { return div(cs(c), d) >= s.win_lo; });
            if (c <= c1 && within_rate(div(cs(c), d), s.rate) && (!best || c < *best))
                best = c;
        }
        return best;
    }
    // Many durations in play, db - da >= 64: then some count is served, and
    // trying counts in turn ends at it. For positive words (negative ones
    // mirror them) x0 <= da rate_above and x1 >= db rate_below, where
    // x1 - x0 < 640 (at most 511 counts of one float of correct, and the
    // roundings of x0 and x1); the window's width W = rate_above -
    // rate_below is at most 0.02 + 2^-22 rate_above, so 64 rate_below <
    // 99999 W + 640 puts the rate below 42 (or the window reaches zero, and
    // x0 is served at db). So the low words lie below 2^23, exact, and W
    // exceeds 0.0199: at d = db >= 65 the quotients of successive low words
    // step by 1 / db < W, from x0's at most win_hi to x1's at least win_lo,
    // and one of them rounds within the window. Were none served before
    // c1, c1 would be answered, every count before it tried.
    std::uint64_t c = c0;
    while (!((c == c0 || cs(c) != cs(c - 1)) && served(cs(c))) && c < c1)
        c++;
    return c;
}

// The first run of the counts from c on (c a count of a piece whose runs
// are not usable, runs_of) that one duration serves. Such a piece's low
// words meet a rate window that reaches zero from their side: win_lo <= 0
// for positive words (and for the zero low word, whose piece needs 0 in
// the window), win_hi >= 0 for negative ones; a window with an infinite
// rounding bound lies at the largest floats and makes no piece. So x / d,
// of x's sign, is within the window from the first d at which it has come
// past the window's far edge, and every count of the piece gets there by
// the bound (the ends servable_words gives the piece). That d serves c,
// and its run goes on up to the first count whose quotient by d leaves the
// window.
servable_run next_servable(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                           std::uint64_t c_hi)
{
    auto cs = [&r](std::uint64_t x) { return low_word_float_in(r, x); };
    turn_step(st);
    const std::uint64_t d = first_arrival(st, s, cs(c), s.duration_bound);
    const std::uint64_t last =
        first_true_near(st, c, c_hi, [&](std::uint64_t x) { return !(cs(x) / duration_as_float(d) <= s.win_hi); }) - 1;
    return servable_run{c, last};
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
    w.durations_per_count = 1 / std::fabs(w.to_per_d);
    return w;
}

std::uint64_t first_run_reaching(const duration_runs &w, std::uint64_t c)
{
    if (c == w.asked && w.asked != 0)
        return w.reaching;
    const double x = static_cast<double>(c);
    std::uint64_t d;
    if (!w.negative) {
        // to(d) grows with d: the least d that reaches c, a step or two on
        // from the last answer, or near (c - 2 - offset) / to_per_d.
        d = c > w.asked && w.reaching != 0 && w.reaching <= w.bound && w.to(w.reaching + 2) >= x
                ? w.reaching
                : whole_in(std::ceil((x - 2 - w.offset) / w.to_per_d), 1, w.bound + 1);
        while (d > 1 && w.to(d - 1) >= x)
            d--;
        while (d <= w.bound && w.to(d) < x)
            d++;
    } else {
        // to(d) shrinks as d grows: the largest d that reaches c.
        d = c > w.asked && w.reaching >= 3 && w.to(w.reaching - 2) >= x
                ? w.reaching
                : whole_in(std::floor((x - 2 - w.offset) / w.to_per_d), 0, w.bound);
        while (d < w.bound && w.to(d + 1) >= x)
            d++;
        while (d >= 1 && w.to(d) < x)
            d--;
    }
    w.asked = c;
    w.reaching = d;
    return d;
}

// The run that first reaches c starts past c: the counts before its start
// lie past the ends of every run before it in the runs' order, and before
// the starts of every run after it, which only lie further on. Where the
// runs are not usable, next_servable's run holds c.
std::uint64_t pass_unserved(const rule_out_context &cx, std::uint64_t c, budget &)
{
    turn_step(cx.st);
    const duration_runs &w = cx.runs;
    if (!w.usable)
        return next_servable(cx.st, cx.s, *cx.p.region, c, cx.p.last).first;
    const std::uint64_t d = first_run_reaching(w, c);
    const double from = w.from(d);
    return from > static_cast<double>(c) ? whole_in(std::ceil(from), c, cx.p.last + 1) : c;
}

// Where a float of the count holds many low words (around the multiples of
// 2^32, where the low words are small), the loop would settle them one by
// one; they share the chosen total, and so the longest duration the floor
// allows (duration_limit). The counts no duration up to it serves fail, and
// first_served passes over them; a float with no chosen total
// fails whole.
std::uint64_t pass_unserved_in_float(const rule_out_context &cx, std::uint64_t c, budget &)
{
    const entry_search &s = cx.s;
    if (c < exact_below || c < low_word_half)
        return c;
    const std::uint64_t ratio_at = static_cast<std::uint64_t>(s.score) + s.ratio_from;
    std::uint64_t end = std::min(same_float_end(c), cx.p.last);
    if (c < ratio_at)
        end = std::min(end, ratio_at - 1);
    if (same_low_word_end(c) >= end)
        return c;  // one group: the loop's
    const std::optional<std::uint64_t> k = chosen_total(cx.st, s, static_cast<float>(c), c >= ratio_at);
    if (!k)
        return end + 1;
    const float ts = low_word_as_float(*k);
    const float nearest = low_word_as_float(c);
    if (nearest > 0.0f && first_duration_at_least(s, nearest) > duration_limit_at_most(ts, s.floor))
        return end + 1;
    const std::optional<std::uint64_t> hit =
        first_served(cx.st, s, *cx.p.region, c, end, duration_limit(cx.st, ts, s.floor));
    return hit ? *hit : end + 1;
}

}  // namespace recon
