// The walk's group passes: the groups of the runs of durations, one after
// another, and the gaps between the runs, each passed over by one of these
// arguments, in the order the pass tries them:
//
// - A count in no run has no duration within the rate (pass_unserved's
//   argument): a gap is crossed at once, to the start of the next run.
// - A group whose window of totals holds no whole number has no chosen
//   total: its chosen total has its quotient in the acceptable run, so its
//   float (every total's float is whole) lies in [e / above, e / below].
//   The cheap test first (each end off by under 3 x 2^-53 relative: the
//   division, the widening and the product with e; widened by 2^-40).
//   Either way the whole group fails, past the run too.
// - Where a run holds many groups from 2^24 on, the first whose scan may
//   meet the acceptable quotients is one question along them
//   (estimate_stretch): a scanned total in the window is a float n uE
//   within both the window and the scan's reach of e / factor.
// - Within the run of d that first reaches the group, every count from the
//   group on has a first duration of at least d (positive low words: no
//   earlier run reaches them) or of at least the least over the run
//   (negative low words, from the run's end, nearest zero). Where the floor
//   stops the duration search for the group's chosen total before that
//   (floor_allows), its counts in the run fail, and for positive words the
//   whole group does: the floor finds longer durations only harder to
//   allow. The floor's refusals on the estimate alone come first
//   (past_floor_refusal, floor.cpp's argument).
// - Then window_may_hold, which also keeps to the scan's reach, and the
//   scan itself (chosen_total): a group with no chosen total fails whole;
//   then the same floor test on the chosen total.
// - Counts of the run that no duration serves fail (may_be_served: two to
//   four divisions); and those a duration up to the floor's limit does not
//   serve fail too (first_served, searching the durations in play from
//   their guesses).
//
// The pass stops at the first count it cannot rule out, which first_served
// found served in time: the loop settles it by the rules.
#include "reconstruct/ruleouts.h"

namespace recon {

// The first count from a to stop (all below 2^24) whose window may hold a
// whole number (the cheap test false), or stop + 1. Where every window from
// a to stop has ends in [1, 2^31), the test needs neither range check, and
// the counts' doubles go up by adding 1 (exact below 2^53). Elsewhere the
// window at a may hold one: where it starts below 1 the test is false by
// its first condition; where the window at stop reaches 2^31, the window
// at a reaches 2^30, as stop < 2 a (the counts of an entry lie in [score,
// 2 score)), and it is wider than 1, step_hi / step_lo being at least
// 1 + 2^-24 (the rounding bounds of the acceptable run lie a unit apart).
std::uint64_t past_empty_windows(std::uint64_t a, std::uint64_t stop, double step_lo, double step_hi)
{
    const double e_a = count_as_double(a), e_stop = count_as_double(stop);
    if (!(e_a * step_lo >= 1 && e_stop * step_hi < 2147483648.0))
        return a;
    double e = e_a;
    // In range: 1 <= e step_lo <= e step_hi < 2^31 for e up to e_stop, and
    // e - e_a at most stop - a + 1 < 2^24.
    while (e <= e_stop && static_cast<double>(static_cast<std::int32_t>(e * step_hi)) < e * step_lo)
        e += 1;
    return a + static_cast<std::uint64_t>(e - e_a);
}

// The last count of the walk's group at a: the counts of a's float (a
// alone below 2^24), on a's side of the ratio limit, up to stop.
std::uint64_t walk_group_end(std::uint64_t a, std::uint64_t ratio_at, std::uint64_t stop)
{
    std::uint64_t end = a < exact_below ? a : same_float_end(a);
    if (a < ratio_at)
        end = std::min(end, ratio_at - 1);
    return std::min(end, stop);
}

// After the floor refused a group's chosen total at the least first
// duration of a run (positive low words), the next groups of the run, from
// a to stop, go straight to the same exact test while it refuses them: the
// tests before it only spare a scan, and where the bounds could not refuse
// one group they fail on the next too, whose low words are larger. Returns
// the first group it does not refuse (which the pass takes the whole way),
// at most `most` groups on, and fewer where their failures reach the
// pacer's marks (walk_exchange); *groups is how many it passed.
[[gnu::noinline]] std::uint64_t past_refused_totals(search_state &st, const entry_search &s, walk_exchange &walk,
                                                    std::uint64_t a, std::uint64_t stop, std::uint64_t ratio_at,
                                                    std::uint64_t first_d, std::uint64_t most, std::uint64_t *groups)
{
    std::uint64_t n = 0;
    walk_tally &tally = walk.tally;
    while (a <= stop && a >= exact_below && n < most && tally.short_groups < walk.marks.short_at &&
           tally.refused_groups < walk.marks.percentage_at) {
        const std::uint64_t group_end = walk_group_end(a, ratio_at, stop);
        const std::optional<std::uint64_t> &k =
            cached_total(st, s, static_cast<float>(a), a >= ratio_at);
        if (k && floor_allows(s, low_word_as_float(*k), first_d))
            break;
        (k ? tally.short_groups : tally.refused_groups)++;
        n++;
        a = group_end + 1;
    }
    *groups = n;
    return a;
}

[[gnu::flatten]] std::uint64_t pass_walk_groups(const rule_out_context &cx, std::uint64_t c, budget &b)
{
    const entry_search &s = cx.s;
    const duration_runs &w = cx.runs;
    const walk_marks &marks = cx.walk.marks;
    walk_tally &tally = cx.walk.tally;
    tally.handed_back = hand_back::none;
    tally.at_served = false;
    if (s.inv_factor == 0)
        return c;
    constexpr double widen = 1.0 / (1ull << 40);
    const double step_lo = s.inv_above * (1 - widen), step_hi = s.inv_below * (1 + widen);
    auto holds_none = [&](double e) {
        const double lo_w = e * step_lo, hi_w = e * step_hi;
        // In range: 1 <= lo_w <= hi_w < 9e18 < 2^63 (a cast, as floor is a call).
        return lo_w >= 1 && hi_w < 9e18 && static_cast<double>(static_cast<std::int64_t>(hi_w)) < lo_w;
    };
    const std::uint64_t last = cx.p.last, per_step = std::max<std::uint64_t>(cx.pace.cheap_tests_per_step, 1);
    // The cheap tests are counted at the end, as the steps they make up:
    // per_step of them a step, against the limit in cheap tests.
    const std::uint64_t cheap_limit = b.limit > UINT64_MAX / per_step ? UINT64_MAX : b.limit * per_step;
    search_state &st = cx.st;
    const std::uint64_t steps_from = b.start;
    auto spent_out = [&](std::uint64_t cheap) { return (st.steps - steps_from) * per_step + cheap >= cheap_limit; };
    // What is left of the limit, where it is not spent out: after the loop's
    // test, until a group's rules are evaluated (which count against it).
    auto room = [&](std::uint64_t cheap) { return cheap_limit - ((st.steps - steps_from) * per_step + cheap); };
    // Where the pass hands back to the pacer (see walk_exchange): only
    // at the groups it looks at one by one, and at the ends of runs; not at
    // the counts and groups the cheap test or a stretch passes in bulk.
    auto failed_durations = [&] {
        return tally.short_groups >= marks.short_at ? hand_back::durations : hand_back::none;
    };
    auto failed_percentage = [&] {
        return tally.refused_groups >= marks.percentage_at ? hand_back::percentage : hand_back::none;
    };
    auto run_ended = [&] {
        return tally.short_groups + tally.refused_groups >= marks.failures_at ||
                       tally.refused_groups >= marks.refused_at
                   ? hand_back::run_end
                   : hand_back::none;
    };
    const std::uint64_t ratio_at = static_cast<std::uint64_t>(s.score) + s.ratio_from;
    const bool negative = w.negative;
    // The run the pass is in: its duration, its last count, and the least
    // first duration of its counts from the pass on.
    std::uint64_t d = 0, run_last = last, first_d = 1, turns = 0, a = c, jump_wait = 0, looked = 0, stretch_wait = 0;
    bool in_run = !w.usable;
    hand_back why = hand_back::none;
    while (a <= last && !spent_out(turns) && why == hand_back::none) {
        turns++;
        if (!in_run || a > run_last) {
            if (in_run && (why = run_ended()) != hand_back::none)
                break;
            // Some run reaches every count of the piece (first_run_reaching).
            d = in_run ? run_reaching_after(w, d, a) : first_run_reaching(w, a);
            const double from = w.from(d);
            run_last = whole_in(w.to(d), 0, last);
            first_d = negative ? least_first_duration(s, w, run_last) : d;
            in_run = true;
            looked = 0;
            if (from > count_as_double(a)) {
                // The count at or just below the run's start.
                a = whole_in(from, a, last + 1);
                continue;
            }
        }
        if (a < exact_below) {
            // Each count its own group: the cheap test alone, count after count.
            const std::uint64_t stop = std::min({run_last, exact_below - 1, a + std::min(room(turns), exact_below)});
            const std::uint64_t from_a = a;
            a = past_empty_windows(a, stop, step_lo, step_hi);
            turns += a - from_a;
            tally.refused_groups += a - from_a;
            if (a > stop)
                continue;
        }
        const float e = static_cast<float>(a);
        if (a >= exact_below && holds_none(e)) {
            // The groups after it in its binade and the run, the cheap test
            // alone: their floats are e + u, e + 2u, ..., exact in double.
            const int k = exponent_of(e);  // below 34 here
            const double u = static_cast<double>(1ull << (k - 23));
            double f = e;
            std::uint64_t n = 1;
            if (holds_none(f + u)) {
                const double stop = std::min(static_cast<double>(static_cast<float>(run_last)),
                                             static_cast<double>(1ull << (k + 1)) - u);
                const std::uint64_t left = room(turns);
                while (n < left && f + u <= stop && holds_none(f + u)) {
                    f += u;
                    n++;
                }
                turns += n - 1;
                a = same_float_end(whole_of(static_cast<float>(f))) + 1;
            } else {
                a = same_float_end(a) + 1;
            }
            tally.refused_groups += n;
            why = failed_percentage();
            continue;
        }
        // Where the run holds many groups from 2^24 on, the first that may
        // meet the acceptable quotients is one linear question along them
        // (estimate_stretch), not a window test each; not asked where the
        // floor refuses the group at a, as its refusals pass over that for
        // less, and asked again only some groups after it passed few.
        if (stretch_wait > 0) {
            stretch_wait--;
        } else if (a >= exact_below && s.quotient_bounds && run_last - a >= cx.pace.stretch_groups * same_float_unit(a) &&
                   !(s.factor > 0.0f && floor_refuses_estimate(s, a, estimate_of(s, a), first_d))) {
            const int k = exponent_of(e);
            const std::uint64_t m_a = whole_of(e) >> (k - 23);
            const std::uint64_t m_b = std::min<std::uint64_t>((1ull << 24) - 1, rounded_count(run_last) >> (k - 23));
            std::uint64_t found = 0, end = 0;
            const bool asked = m_b > m_a && estimate_stretch(cx.st, s.factor, 1ull << (k - 23), {1, 0}, m_a, m_b,
                                                             s.quotient_lo, s.quotient_hi, &found, &end);
            if (asked && found == m_a)
                stretch_wait = cx.pace.stretch_rest;
            if (asked && found > m_a) {
                const std::uint64_t next = std::min(found, end + 1);
                tally.refused_groups++;
                if (next - m_a < cx.pace.stretch_least)
                    stretch_wait = cx.pace.stretch_rest;
                a = std::max(a + 1, first_count_rounding_to(static_cast<float>(next << (k - 23))));
                why = failed_percentage();
                continue;
            }
        }
        if (w.usable) {
            // The floor's refusals on the estimate alone next: they need no
            // scan, and jump over many groups where they may; taken one
            // group after another while they last within the run, whose
            // first duration they are asked at.
            bool refused = false;
            for (;;) {
                b.charge(cx.pace.floor_group_steps - 1);
                const std::uint64_t past =
                    past_floor_refusal(cx.st, s, cx.pace, a, negative ? run_last : last, first_d, &jump_wait);
                if (past <= a)
                    break;
                refused = true;
                tally.short_groups++;
                looked++;
                a = past;
                if ((why = failed_durations()) != hand_back::none || a > run_last || a > last || spent_out(++turns))
                    break;
            }
            if (refused)
                continue;
        }
        const bool ratio = a >= ratio_at;
        const std::uint64_t group_end = walk_group_end(a, ratio_at, last);
        // A run wider than the pass looks at is left to the loop's turns.
        if (++looked > cx.pace.wide_run_groups) {
            tally.wide = true;
            break;
        }
        if (!window_may_hold(s, e)) {
            tally.refused_groups++;
            a = group_end + 1;
            why = failed_percentage();
            continue;
        }
        const std::optional<std::uint64_t> k = cached_total(cx.st, s, e, ratio);
        if (!k) {
            tally.refused_groups++;
            a = group_end + 1;
            why = failed_percentage();
            continue;
        }
        if (!w.usable)
            break;  // the loop's: no runs to reason with
        const std::uint64_t end = std::min(group_end, run_last);
        const float ts = low_word_as_float(*k);
        if (!floor_allows(s, ts, first_d)) {
            tally.short_groups++;
            a = (negative ? end : group_end) + 1;
            why = failed_durations();
            if (!negative && why == hand_back::none && looked < cx.pace.wide_run_groups) {
                // Within the run, within the budget (turns + groups + 1
                // below the limit, as the loop's test asks of each).
                const std::uint64_t left = spent_out(turns) ? 0 : room(turns);
                std::uint64_t groups = 0;
                a = past_refused_totals(
                    cx.st, s, cx.walk, a, std::min(run_last, last), ratio_at, first_d,
                    std::min<std::uint64_t>(cx.pace.wide_run_groups - looked, left > 1 ? left - 1 : 0), &groups);
                turns += groups;
                looked += groups;
                if ((why = failed_durations()) == hand_back::none)
                    why = failed_percentage();
            }
            continue;
        }
        if (may_be_served(s, *cx.p.region, a, end, d, negative)) {
            const std::optional<std::uint64_t> hit =
                first_served(cx.st, s, *cx.p.region, a, end, duration_limit(cx.st, ts, s.floor));
            if (hit) {
                a = *hit;
                tally.at_served = true;
                break;
            }
        }
        tally.short_groups++;
        a = end + 1;
        why = failed_durations();
    }
    tally.handed_back = why;
    cheap_turn_steps(cx.st, turns, cx.pace.cheap_tests_per_step);
    return std::min(a, last + 1);
}

}  // namespace recon
