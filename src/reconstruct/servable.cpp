// Runs of counts that some duration serves.
#include "reconstruct/ruleouts.h"

namespace recon {

// First correct in [c0, c1] (one region, one float e, low words of one sign)
// that some duration up to limit serves. For each d the low words whose
// quotient by d is in the rate window are one run, so only durations whose
// quotient range meets the window need looking at.
std::optional<std::uint64_t> first_served(const entry_search &s, const low_word_region &r, std::uint64_t c0,
                                          std::uint64_t c1, std::uint32_t limit)
{
    auto cs = [&r](std::uint64_t c) { return signed_float(static_cast<std::int64_t>(c) - r.offset); };
    const float x0 = cs(c0), x1 = cs(c1);
    auto served = [&](float x) {
        if (first_duration_at_least(s, x) > limit)
            return false;
        std::uint32_t a = first_within_rate(x, s.rate);
        return a != 0 && a <= limit;
    };
    if (x0 == x1)
        return served(x0) ? std::optional<std::uint64_t>(c0) : std::nullopt;
    auto div = [](float x, std::uint64_t d) { return x / static_cast<float>(d); };
    std::uint64_t da, db;
    if (x0 > 0.0f) {
        da = first_true(1, limit, [&](std::uint64_t d) { return div(x0, d) <= s.win_hi; });
        db = first_true(1, limit, [&](std::uint64_t d) { return !(div(x1, d) >= s.win_lo); }) - 1;
    } else {
        da = first_true(1, limit, [&](std::uint64_t d) { return div(x1, d) >= s.win_lo; });
        db = first_true(1, limit, [&](std::uint64_t d) { return !(div(x0, d) <= s.win_hi); }) - 1;
    }
    if (da > db)
        return std::nullopt;
    if (db - da < 64) {
        std::optional<std::uint64_t> best;
        for (std::uint64_t d = da; d <= db; d++) {
            std::uint64_t c = first_true(c0, c1, [&](std::uint64_t c) { return div(cs(c), d) >= s.win_lo; });
            if (c <= c1 && within_rate(div(cs(c), d), s.rate) && (!best || c < *best))
                best = c;
        }
        return best;
    }
    // Many durations in play: the rate is small next to the low words and
    // the windows of neighbouring d overlap, so trying counts in turn ends fast.
    for (std::uint64_t c = c0; c <= c1; c++)
        if ((c == c0 || cs(c) != cs(c - 1)) && served(cs(c)))
            return c;
    return std::nullopt;
}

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
        work_counted.turns++;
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

}  // namespace recon
