// The walk over durations, and the search over stretches of counts.
#include "reconstruct/ruleouts.h"

namespace recon {

std::optional<reconstruction> walk_durations(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                             std::uint64_t c_hi, std::uint64_t steps, stretch_report &report,
                                             std::uint64_t *resume, bool *wide, bool *jumped, walk_counts &walk)
{
    *resume = c;
    const std::int64_t x_c = static_cast<std::int64_t>(c) - r.offset;
    const bool negative = x_c < 0;
    if (x_c == 0 || (negative ? !(s.win_hi < 0.0f) : !(s.win_lo > 0.0f)))
        return std::nullopt;
    const double lo = s.rate_below, hi = s.rate_above;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    constexpr double u = 1.0 / (1 << 23), v = 1.0 / (1 << 22), widen = u / (1 << 17);
    // A run of d lies within [d from_per_d, d to_per_d], widened by 2.
    const double from_per_d = lo * (negative ? 1 + u : 1 - u), to_per_d = hi * (negative ? 1 - u : 1 + u);
    const double offset = static_cast<double>(r.offset);
    const double per_to = 1 / to_per_d;  // off by far less than the one duration given away with it
    const std::uint64_t bound = s.duration_bound;
    // Positive words: durations before the first arrival serve only lower
    // words. Negative: runs of longer durations lie below x_c.
    const double start = (static_cast<double>(x_c) - 2) / to_per_d + 1;
    std::uint64_t d = !negative ? first_arrival(s, static_cast<float>(x_c), bound)
                      : whole_in(start, 0, bound);
    const bool floor_by_estimate = s.factor > 0.0f;
    // Where the floor fails a group at first_d: for positive words the counts
    // of the group past the run have first durations above d, and fail too;
    // for negative words they lie nearer zero, where first durations are
    // shorter and the floor may allow them, so only the run's are settled.
    auto group_past = [&](std::uint64_t a, std::uint64_t cb) {
        const std::uint64_t group_end = a < exact_below ? a : same_float_end(a);
        return (negative ? std::min(group_end, cb) : group_end) + 1;
    };
    double quotient_lo = 0, quotient_hi = 0;
    std::uint64_t stretch_wait = 0, jump_wait = 0;
    const bool stretch_percent = s.b != -INFINITY && quotient_rounding_bounds(s.q_lo, s.q_hi, &quotient_lo, &quotient_hi);
    // The next duration to look at where the walk passes over some.
    constexpr std::uint64_t no_skip = UINT64_MAX;
    std::uint64_t skip_to = no_skip;
    for (; steps > 0; steps--, negative ? d-- : d++) {
        if (negative ? d == 0 : d > bound) {
            *resume = c_hi + 1;
            return std::nullopt;
        }
        work_counted.turns++;
        const double dd = static_cast<double>(d);
        // Whole parts of positive doubles below 2^34.
        const double from = dd * from_per_d - 2 + offset, to = dd * to_per_d + 2 + offset;
        if (from > static_cast<double>(c_hi)) {
            *resume = c_hi + 1;
            return std::nullopt;
        }
        const std::uint64_t ca = std::max(*resume, whole_in(from, 0, c_hi));
        const std::uint64_t cb = whole_in(to, 0, c_hi);
        if (ca > cb)
            continue;
        // The least first duration of the counts in [ca, cb] that the walk
        // has not settled yet: d for positive words (smaller ones are
        // settled), and |x| / |lo| rounded down for negative words, at its
        // least at cb (the word nearest zero).
        const double nearest = static_cast<double>(static_cast<std::int64_t>(cb) - r.offset);
        const double least = negative ? nearest / lo * (1 - v) : dd;
        const std::uint64_t first_d = whole_in(least, 1, UINT64_MAX);
        int looked = 0;
        std::uint64_t a = ca;
        const std::uint64_t many_groups = stretch_percent && ca >= exact_below ? 16 * same_float_unit(ca) : UINT64_MAX;
        while (a <= cb) {
            if (s.inv_factor != 0) {
                // Pass over the groups whose window of totals holds no whole
                // number (every total's float is whole): below 2^24 each
                // count is its own group, above the groups of a binade lie
                // one unit apart. The ends are widened by 2^-40, far more
                // than one product can miss by.
                const double step_lo = s.inv_above * (1 - widen), step_hi = s.inv_below * (1 + widen);
                auto holds_none = [&](double e) {
                    const double lo_w = e * step_lo, hi_w = e * step_hi;
                    // In range: 1 <= lo_w <= hi_w < 9e18 < 2^63 (a cast, as floor is a call).
                    return lo_w >= 1 && hi_w < 9e18 && static_cast<double>(static_cast<std::int64_t>(hi_w)) < lo_w;
                };
                const std::uint64_t from_a = a;
                if (cb < exact_below) {
                    while (a <= cb && holds_none(static_cast<double>(a)))
                        a++;
                    walk.percent_fails += a - from_a;
                    work_counted.probes += (a - from_a) / 8;  // a count here costs about an eighth of a probe
                } else if (a >= exact_below && cb - a >= 2 * same_float_unit(a)) {
                    // Where the run holds a few groups: the group of the
                    // float m u ends where the counts half
                    // a unit up round to (m + 1) u: past the midpoint, or
                    // at it when m is odd (ties go to the even neighbour).
                    const float e = static_cast<float>(a);
                    const int k = float_log2(e);
                    const std::uint64_t unit = 1ull << (k - 23), top = 1ull << (k + 1);
                    std::uint64_t groups = 0;
                    for (std::uint64_t x = whole_of(e);
                         a <= cb && x + unit < top && holds_none(static_cast<double>(x)); x += unit, groups++)
                        a = x + unit / 2 + ((x >> (k - 23)) % 2 == 0 ? 1 : 0);
                    walk.percent_fails += groups;
                    work_counted.probes += groups / 8;
                }
                if (a > cb)
                    break;
                // Where the run holds many groups from 2^24 on, the first that
                // may meet the acceptable quotients is one linear question
                // along them (estimate_stretch), not a window test each;
                // not asked where the floor's pass below refuses the group at
                // a, as it passes over the refused stretch for less.
                if (stretch_wait > 0) {
                    stretch_wait--;
                } else if (a >= exact_below && cb - a >= many_groups &&
                           !(floor_by_estimate && floor_refuses_estimate(s, a, estimate_of(s, a), first_d))) {
                    const float e = static_cast<float>(a);
                    const int k = float_log2(e);
                    const std::uint64_t m_a = whole_of(e) >> (k - 23);
                    const std::uint64_t m_b = std::min<std::uint64_t>((1ull << 24) - 1, rounded_count(cb) >> (k - 23));
                    std::uint64_t found, end;
                    const bool asked = m_b > m_a && estimate_stretch(s.factor, 1ull << (k - 23), {1, 0}, m_a, m_b,
                                                                     quotient_lo, quotient_hi, &found, &end);
                    if (asked && found == m_a)
                        stretch_wait = 16;
                    if (asked && found > m_a) {
                        // One failure for the asks below: they are timed by
                        // the walk's work, and this passed over many at once.
                        const std::uint64_t next = std::min(found, end + 1);
                        walk.percent_fails++;
                        // Where it passes over few, the next 16 groups go
                        // without.
                        if (next - m_a < 8)
                            stretch_wait = 16;
                        a = first_count_rounding_to(static_cast<float>(next << (k - 23)));
                        if (a > cb)
                            break;
                    }
                }
            }
            // From an estimate of 2^34 on the chosen total is G itself, so a
            // group whose G the floor refuses at first_d fails whatever its
            // percentage, and at every longer duration too (floor_allows);
            // below 2^31 - 999 it is one of G .. G + 999, its own low word,
            // and the floor allows less the smaller it is; and where G's own
            // percentage is B or a near hit it is G or none. Those groups
            // are passed over here at two or three float divisions each (a
            // stretch at a time where G + 999 is refused), until a group may
            // pass or the failures reach the next ask.
            if (floor_by_estimate) {
                while (a <= cb && looked < 64 && walk.floor_fails + 1 < walk.floor_try) {
                    const std::uint64_t g = estimate_of(s, a);
                    // floor_refuses_estimate, with the bound's verdict kept
                    // for the gallop below.
                    const bool huge = g >= 1ull << 34, by_bound = !huge && floor_refuses_bound(s, g, first_d);
                    if (huge ? floor_allows(s, low_word_as_float(g), first_d)
                             : !by_bound && !floor_refuses_own_estimate(s, static_cast<float>(a), g, first_d))
                        break;
                    looked++;
                    walk.floor_fails++;
                    std::uint64_t next = group_past(a, cb);
                    if (by_bound && next <= cb) {
                        next = past_bound_refusal(s, next, cb, first_d, group_past);
                    } else if (jump_wait > 0) {
                        jump_wait--;
                    } else if (huge && !(s.floor > 0.0f)) {
                        // A floor of 0 or less refuses, from 2^34 on, a
                        // stretch of low words below it (past_cycle_refusal);
                        // asked again 16 groups after it passed over fewer
                        // than 8.
                        const std::uint64_t end = next <= cb ? past_cycle_refusal(s, g, next, cb, first_d, group_past) : next;
                        if (end < next + 8 * (next < exact_below ? 1 : same_float_unit(next)))
                            jump_wait = 16;
                        next = end;
                    } else {
                        // Where a floor above 0 refuses by far, the groups
                        // ahead fail too (past_floor_shortfall); asked again
                        // 16 groups after a jump of one group.
                        const std::uint64_t past = past_floor_shortfall(s, a, cb, first_d);
                        if (std::min(past, negative ? cb + 1 : past) > next)
                            next = std::min(past, negative ? cb + 1 : past);
                        else
                            jump_wait = 16;
                    }
                    a = next;
                }
                if (a > cb)
                    break;
            }
            // A wide run is left to the search over stretches.
            work_counted.probes++;
            if (++looked > 64) {
                *resume = a;
                *wide = true;
                return std::nullopt;
            }
            // For positive words the counts past the run have first
            // durations above d, which the floor only finds harder to allow:
            // a shortfall that reaches past the run goes on from there.
            // Worth asking where the next runs overlap this one.
            std::uint64_t past = past_floor_shortfall(s, a, cb, first_d);
            if (negative)
                past = std::min(past, std::max(a, cb + 1));
            else if (past > cb && cb < c_hi && (dd + 1) * from_per_d - 2 + offset <= static_cast<double>(cb))
                past = past_floor_shortfall(s, past, c_hi, first_d);
            const bool ratio = a - s.score >= s.ratio_from;
            std::uint64_t group_end = a < exact_below ? a : same_float_end(a);
            if (!ratio)
                group_end = std::min<std::uint64_t>(group_end, static_cast<std::uint64_t>(s.score) + s.ratio_from - 1);
            const std::uint64_t end = std::min(group_end, cb);
            const float e = static_cast<float>(a);
            const bool percent_fails = past == a && !window_may_hold(s, e);
            std::optional<std::uint64_t> k = past > a || percent_fails ? std::nullopt : chosen_total(s, e, ratio);
            // Whether the whole group fails, past the run too: with no
            // chosen total for any duration, or, for positive words, with
            // the floor failing already at d.
            bool group_fails = !k;
            if (k) {
                const float ts = low_word_as_float(*k);
                const bool floor_ok = floor_allows(s, ts, first_d);
                group_fails = !floor_ok && !negative;
                if (floor_ok && may_be_served(s, r, a, end, d, negative)) {
                    if (std::optional<std::uint64_t> hit = first_served(s, r, a, end, duration_limit(ts, s.floor))) {
                        report.before(*hit - s.score, "settled duration by duration");
                        const std::uint32_t words = static_cast<std::uint32_t>(*hit - s.score);
                        return reconstruction{*k, words, first_within_rate(low_word_as_float(*hit), s.rate)};
                    }
                }
            }
            // Now and then (past 64, 128, 256, ... failures of each kind, where
            // the walk has done about what a rule-out costs) ask whether the
            // stretch rule-outs pass over more than this run.
            const bool short_floor = past > a || k;
            std::uint64_t &fails = short_floor ? walk.floor_fails : walk.percent_fails;
            std::uint64_t &next_try = short_floor ? walk.floor_try : walk.percent_try;
            if (++fails >= next_try) {
                next_try *= 2;
                std::uint64_t jump = end + 1;
                if (short_floor) {
                    jump = failing_end(a, end, c_hi, [&](std::uint64_t x, std::uint64_t y) { return durations_fall_short(s, r, x, y); }) + 1;
                } else if (end < c_hi) {
                    jump = next_percentage_candidate(s, end + 1, c_hi);
                }
                // Worth it only past the runs of the next 8 durations.
                const double far = static_cast<double>(negative ? (d > 8 ? d - 8 : 0) : d + 8) * to_per_d + 2 + offset;
                if (static_cast<double>(jump) > far) {
                    report.before(std::min(jump, c_hi + 1) - s.score, short_floor ? "durations fall short" : "percentage fails");
                    *resume = jump;
                    *jumped = true;
                    return std::nullopt;
                }
            }
            a = past > a ? past : group_fails ? group_end + 1 : end + 1;
        }
        *resume = std::max(cb + 1, a);
        // Now and then (past 64, 128, 256, ... failures, or 64 more after
        // a skip) ask whether the runs of the durations ahead miss the
        // candidates in step.
        if (walk.floor_fails + walk.percent_fails >= walk.skip_try && d > 1) {
            const std::uint64_t ask_from = work_counted.probes;
            const std::uint64_t next_d = next_duration_candidate(s, r, negative ? d - 1 : d + 1, negative, c_hi,
                                                                 from_per_d, to_per_d, walk.skip);
            const bool skips = negative ? next_d + 8 < d : next_d > d + 8;
            // A larger budget is kept only while the asks that skip pass over
            // at least one duration for every 32 probes they spend, and
            // earned again by one that does.
            const std::uint64_t passed = skips ? (negative ? d - next_d : next_d - d) : 0;
            if (skips)
                walk.skip.poor = passed * 32 < work_counted.probes - ask_from;
            if (walk.skip.poor)
                walk.skip.budget = 2048;
            else if (skips && work_counted.probes - ask_from >= walk.skip.budget)
                // One that paid so and spent its budget doubles the next
                // one's, so that its stretches may grow.
                walk.skip.budget = std::min(2 * walk.skip.budget, max_skip_budget);
            walk.skip_try = skips ? walk.floor_fails + walk.percent_fails + 64 : 2 * walk.skip_try;
            if (skips)
                skip_to = next_d;
        }
        // And likewise whether the whole totals ahead pass over the runs of
        // the next 8 durations.
        if (!negative && walk.percent_fails >= walk.total_try) {
            const std::uint64_t ask_from = work_counted.probes;
            const std::uint64_t next_c = next_total_candidate(s, r, *resume, c_hi, from_per_d, to_per_d, 4096);
            // Asked again soon only where it passed over the runs of the
            // next 8 durations, at no more than 16 probes a duration.
            const double passed = (static_cast<double>(next_c) - 2 - offset) * per_to - dd;
            const bool pays = passed > 8 && passed * 16 >= static_cast<double>(work_counted.probes - ask_from);
            walk.total_try = pays ? walk.percent_fails + 64 : 2 * walk.total_try;
            *resume = std::max(*resume, next_c);
        }
        if (!negative && *resume > cb + 1) {
            // Runs that end before resume hold only settled counts.
            const double before = (static_cast<double>(*resume) - 2 - offset) * per_to - 2;
            if (before > dd + 1)
                skip_to = std::max(skip_to == no_skip ? 0 : skip_to, whole_in(before, 0, bound));
        }
        if (skip_to != no_skip && skip_to != d) {
            // The loop's own step then lands on skip_to.
            d = negative ? skip_to + 1 : skip_to - 1;
        }
        skip_to = no_skip;
    }
    return std::nullopt;
}

// Searches correct in [c_lo, c_hi], all in region r with low words of one
// sign: only where some duration can serve, and whole runs of equal e above
// 2^24 at a time.
std::optional<reconstruction> search_counts(const entry_search &s, const low_word_region &r, std::uint64_t c_lo,
                                            std::uint64_t c_hi, stretch_report &report)
{
    auto short_durations = [&](std::uint64_t a, std::uint64_t b) { return durations_fall_short(s, r, a, b); };
    auto failing_percentages = [&](std::uint64_t a, std::uint64_t b) { return percentages_fail(s, a, b); };
    std::uint64_t c = c_lo;
    // Two ways on, both exact: walking durations one by one (a few float
    // operations each) and the turns below (some dozens of probes each, but
    // passing over many runs at a time where the stretch rule-outs hold).
    // Each is timed by the counts it passes per unit of work; the walk goes
    // on, with twice the durations each time, while it does no worse than the
    // last turn, and is tried again after 4, 8, 16, ... turns that beat it.
    std::uint64_t walk_steps = 64, turns_before_walk = 0, walk_gap = 4;
    double walk_pace = -1, turn_pace = -1;
    walk_counts walk;
    auto work_now = [] { return work_counted.probes + 4 * (work_counted.turns + work_counted.rule_evaluations); };
    auto pace = [](std::uint64_t counts, std::uint64_t work) { return static_cast<double>(counts) / static_cast<double>(work + 1); };
    while (c <= c_hi) {
        if (turns_before_walk == 0) {
            std::uint64_t resume;
            bool wide = false, jumped = false;
            const std::uint64_t walk_from = c, work_from = work_now();
            if (std::optional<reconstruction> found = walk_durations(s, r, c, c_hi, walk_steps, report, &resume, &wide,
                                                                     &jumped, walk))
                return found;
            report.before(std::min(resume, c_hi + 1) - s.score, "settled duration by duration");
            c = resume;
            if (c > c_hi)
                break;
            walk_pace = wide ? 0 : pace(c - walk_from, work_now() - work_from);
            if (walk_pace >= turn_pace && !wide) {
                walk_steps = std::min<std::uint64_t>(walk_steps * 2, 1u << 17);
            } else {
                turns_before_walk = walk_gap;
                walk_gap = std::min<std::uint64_t>(walk_gap * 2, 1u << 20);
                walk_steps = 16;
            }
        }
        const std::uint64_t turn_from = c, turn_work_from = work_now();
        if (turns_before_walk > 0)
            turns_before_walk--;
        std::optional<servable_run> run = next_servable(s, r, c, c_hi);
        if (!run)
            break;
        report.before(run->first - s.score, "no duration can serve");
        for (c = run->first; c <= run->last;) {
            work_counted.turns++;
            const std::uint32_t words = static_cast<std::uint32_t>(c - s.score);
            const bool ratio = words >= s.ratio_from;
            std::uint64_t end = c < exact_below ? c : std::min(same_float_end(c), run->last);
            if (!ratio)
                end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(s.score) + s.ratio_from - 1);
            const float e = static_cast<float>(c);
            std::optional<std::uint64_t> k = chosen_total(s, e, ratio);
            if (!k) {
                end = failing_end(c, end, c_hi, failing_percentages);
                report.before(end - s.score + 1, "percentage fails");
                c = end + 1;
                if (c <= c_hi) {
                    c = next_percentage_candidate(s, c, c_hi);
                    report.before(std::min(c, c_hi + 1) - s.score, "percentage fails");
                }
                continue;
            }
            const float ts = low_word_as_float(*k), nearest = signed_float(static_cast<std::int64_t>(c) - r.offset);
            const bool hopeless = nearest > 0.0f && first_duration_at_least(s, nearest) > duration_limit_at_most(ts, s.floor);
            std::uint32_t limit = hopeless ? 0 : duration_limit(ts, s.floor);
            if (std::optional<std::uint64_t> hit = hopeless ? std::nullopt : first_served(s, r, c, end, limit)) {
                std::uint32_t d = first_within_rate(low_word_as_float(*hit), s.rate);
                report.before(*hit - s.score, "not served");
                return reconstruction{*k, static_cast<std::uint32_t>(*hit - s.score), d};
            }
            end = failing_end(c, end, c_hi, short_durations);
            report.before(end - s.score + 1, "durations fall short");
            c = end + 1;
            if (c <= c_hi) {
                c = next_class_candidate(s, r, c, c_hi);
                report.before(std::min(c, c_hi + 1) - s.score, "durations fall short for every class");
            }
        }
        turn_pace = pace(c - turn_from, work_now() - turn_work_from);
        if (walk_pace > turn_pace) {
            turns_before_walk = 0;
            walk_gap = 4;
        }
    }
    report.before(c_hi - s.score + 1, "no duration can serve");
    return std::nullopt;
}

}  // namespace recon
