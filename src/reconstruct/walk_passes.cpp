// The walk's group passes: the groups of the runs of durations, one after
// another, and the gaps between the runs, each passed over by one of these
// arguments, in the order the pass tries them, and reported under the
// argument's own name (RECON_WALK_ARGUMENTS):
//
// - walk_gaps. A count in no run has no duration within the rate
//   (pass_unserved's argument): a gap is crossed at once, to the start of
//   the next run.
// - walk_empty_windows. A group whose window of totals holds no whole
//   number has no chosen total: its chosen total has its quotient in the
//   acceptable run, so its float (every total's float is whole) lies in
//   [e / above, e / below]. The cheap test (each end off by under 3 x 2^-53
//   relative: the division, the widening and the product with e; widened
//   by 2^-40), count after count below 2^24, group after group above;
//   from 2^24 on, where many groups lie ahead in the run, by window_stretch
//   along them (the floats from the lowest total up are multiples of its
//   unit), exact. The whole group fails, past the run too.
// - walk_windows_ahead. Once the cheap test has found many windows in a row
//   empty to the end of a run (counts below 2^24, groups above), the next
//   count whose window may hold a scanned total is one question along the
//   counts (next_window_candidate, the failing percentages' own argument):
//   every count before it has no chosen total, and fails whatever runs of
//   durations it lies in, so the question reaches to the end of the piece,
//   across runs, gaps and binades alike.
// - walk_estimate_stretch. Where a run holds many groups from 2^24 on, the
//   first whose scan may meet the acceptable quotients is one question
//   along them (estimate_stretch): a scanned total in the window is a float
//   n uE within both the window and the scan's reach of e / factor.
// - walk_floor_estimate, walk_floor_total. Within the run of d that first
//   reaches the group, every count from the group on has a first duration
//   of at least d (positive low words: no earlier run reaches them) or of
//   at least the least over the run (negative low words, from the run's
//   end, nearest zero). Where the floor stops the duration search for the
//   group's chosen total before that (floor_allows), its counts in the run
//   fail, and for positive words the whole group does: the floor finds
//   longer durations only harder to allow. The floor's refusals on the
//   estimate alone come first (past_floor_refusal, floor.cpp's argument);
//   the same test on the chosen total comes after the scan.
// - walk_window_reach, walk_no_total. Then window_may_hold, which also
//   keeps to the scan's reach, and the scan itself (chosen_total): a group
//   with no chosen total fails whole.
// - walk_unserved. Counts of the run that no duration serves fail
//   (may_be_served: two to four divisions); and those a duration up to the
//   floor's limit does not serve fail too (first_served, searching the
//   durations in play from their guesses).
//
// The pass stops at the first count it cannot rule out, which first_served
// found served in time: the loop settles it by the rules. Its steps, in
// that order: enter_run, past_small_empty_windows, past_empty_windows_above,
// past_estimate_stretch, past_floor_estimates, past_group; the pass
// itself, walk_over_groups.
#include "reconstruct/ruleouts.h"

namespace recon {

const char *const walk_argument_names[walk_argument_count] = {
#define RECON_WALK_ARGUMENT_NAME(id, name) name,
    RECON_WALK_ARGUMENTS(RECON_WALK_ARGUMENT_NAME)
#undef RECON_WALK_ARGUMENT_NAME
};

namespace {

// Whether the windows of the counts from a to stop (all below 2^24) have
// ends in [1, 2^31): then the cheap test needs neither range check, and so
// for any stretch within (the ends grow with the count).
bool windows_in_range(std::uint64_t a, std::uint64_t stop, double step_lo, double step_hi)
{
    return count_as_double(a) * step_lo >= 1 && count_as_double(stop) * step_hi < 2147483648.0;
}

// The first count from a to stop whose window may hold a whole number (the
// cheap test false), or stop + 1, where windows_in_range holds. Each
// count's double is converted afresh: a sum carried from one count to the
// next would make every turn wait for the last one's addition.
std::uint64_t past_empty_windows_in_range(std::uint64_t a, std::uint64_t stop, double step_lo, double step_hi)
{
    while (a <= stop) {
        const double e = count_as_double(a);
        if (!(static_cast<double>(static_cast<std::int32_t>(e * step_hi)) < e * step_lo))
            break;
        a++;
    }
    return a;
}

// The same for any counts below 2^24. Where windows_in_range fails, the
// window at a may hold a whole number: where it starts below 1 the test is
// false by its first condition; where the window at stop reaches 2^31, the
// window at a reaches 2^30, as stop < 2 a (the counts of an entry lie in
// [score, 2 score)), and it is wider than 1, step_hi / step_lo being at
// least 1 + 2^-24 (the rounding bounds of the acceptable run lie a unit
// apart).
std::uint64_t past_empty_windows(std::uint64_t a, std::uint64_t stop, double step_lo, double step_hi)
{
    return windows_in_range(a, stop, step_lo, step_hi) ? past_empty_windows_in_range(a, stop, step_lo, step_hi) : a;
}

// The first count from a (at most stop: past_windows_ahead asks from no
// count past the last) to stop whose scan may meet the acceptable
// quotients, or stop + 1: next_window_candidate answers it in bulk, however
// far it lies (at most to the end of the float of stop, which the promise
// cuts to stop + 1), its turns charged as the failing percentages charge
// them (walk_windows_ahead). Without the rounding bounds (an error percent
// of minus infinity) a, which passes nothing. Kept out of the walk's
// flattened loop, which realistic entries take and which would grow by the
// whole of next_window_candidate.
[[gnu::noinline]] std::uint64_t past_windows_in_bulk(search_state &st, const entry_search &s, std::uint64_t a,
                                                     std::uint64_t stop, const budget &b, const pacing &pace)
{
    // Never so where the walk runs (a factor above 0, a finite error
    // percent, whose acceptable quotients lie below FLT_MAX as the
    // percentage of FLT_MAX is minus infinity): kept as the guard of the
    // bounds' use below.
    if (!s.quotient_bounds)
        return a;
    std::uint64_t turns = 0;
    const std::uint64_t next = next_window_candidate(st, a, stop, s.factor, s.quotient_lo, s.quotient_hi, &turns);
    b.charge(turns * pace.stretch_set_up);
    return std::min(next, stop + 1);
}

// The floats after *f, f + u, f + 2 u, ... up to stop, whose windows the
// cheap test finds empty in a row, while the count n of the groups passed
// stays below most: *f becomes the last of them, and the count is
// returned. Asked where the window of f + u starts at 1 or more and that
// of stop ends below 9e18: every window between lies in range (both ends
// grow with the float, the products rounded monotonically), so the test
// needs no range checks per group.
std::uint64_t past_empty_group_windows(double *f, double u, double stop, std::uint64_t n, std::uint64_t most,
                                       double step_lo, double step_hi)
{
    double x = *f;
    // In range: 1 <= (x + u) step_lo and (x + u) step_hi < 9e18 < 2^63.
    while (n < most && x + u <= stop &&
           static_cast<double>(static_cast<std::int64_t>((x + u) * step_hi)) < (x + u) * step_lo) {
        x += u;
        n++;
    }
    *f = x;
    return n;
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

// The stretches a pass has passed over, reported by argument: the counts
// from the last report on belong to `by`, and are reported under its name
// once the pass goes on by another argument (passing_by), or ends
// (report_through).
struct argument_report {
    stretch_report &report;
    std::uint64_t score;
    walk_argument by;
};

void report_through(argument_report &r, std::uint64_t end)
{
    r.report.before(end - r.score, walk_argument_names[r.by]);
}

void passing_by(argument_report &r, std::uint64_t from, walk_argument by)
{
    if (by != r.by) {
        report_through(r, from);
        r.by = by;
    }
}

// A pass with no observer to tell reports nothing, and spends nothing on
// it: the pass is built for either kind of report.
struct no_report {
};

void report_through(no_report &, std::uint64_t) {}
void passing_by(no_report &, std::uint64_t, walk_argument) {}

// The cheap test of the float e: its window of totals, [e step_lo, e
// step_hi], holds no whole number.
inline bool window_holds_none(double e, double step_lo, double step_hi)
{
    const double lo_w = e * step_lo, hi_w = e * step_hi;
    // In range: 1 <= lo_w <= hi_w < 9e18 < 2^63 (a cast, as floor is a call).
    return lo_w >= 1 && hi_w < 9e18 && static_cast<double>(static_cast<std::int64_t>(hi_w)) < lo_w;
}

// After the floor refused a group's chosen total at the least first
// duration of a run (positive low words), the next groups of the run, from
// a to stop, go straight to the same exact test while it refuses them: the
// tests before it only spare a scan, and where the bounds could not refuse
// one group they fail on the next too, whose low words are larger; but the
// cheap test first (walk_empty_windows), which spares the scan where the
// windows are mostly empty. A group with no chosen total fails whole as
// well (walk_no_total). Returns the
// first group it does not refuse (which the pass takes the whole way), at
// most `most` groups on, and fewer where their failures reach the pacer's
// marks (walk_exchange), and how many groups it passed.
struct refused_run {
    std::uint64_t a, groups;
};

template <class Report>
[[gnu::noinline]] refused_run past_refused_totals(search_state &st, const entry_search &s, walk_exchange &walk,
                                                  Report &report, std::uint64_t a, std::uint64_t stop,
                                                  std::uint64_t first_d, std::uint64_t most, double step_lo,
                                                  double step_hi)
{
    const std::uint64_t ratio_at = static_cast<std::uint64_t>(s.score) + s.ratio_from;
    std::uint64_t n = 0;
    walk_tally &tally = walk.tally;
    while (a <= stop && a >= exact_below && n < most && tally.short_groups < walk.marks.short_at &&
           tally.refused_groups < walk.marks.percentage_at) {
        const std::uint64_t group_end = walk_group_end(a, ratio_at, stop);
        const float e = static_cast<float>(a);
        if (window_holds_none(e, step_lo, step_hi)) {
            passing_by(report, a, walk_empty_windows);
            tally.refused_groups++;
            n++;
            a = group_end + 1;
            continue;
        }
        const std::optional<std::uint64_t> &k = cached_total(st, s, e, a >= ratio_at);
        if (k && floor_allows(s, low_word_as_float(*k), first_d))
            break;
        passing_by(report, a, k ? walk_floor_total : walk_no_total);
        (k ? tally.short_groups : tally.refused_groups)++;
        n++;
        a = group_end + 1;
    }
    return {a, n};
}

// One pass, as it goes: the first count not passed over (a), the run it is
// in (its duration d, its last count, and the least first duration of its
// counts from a on), its cheap turns and the groups it has looked at one by
// one in the run, and why it stops (why). The cheap tests are counted at
// the end, as the steps they make up: per_step of them a step, against the
// limit in cheap tests.
template <class Report>
struct walk_pass {
    search_state &st;
    const entry_search &s;
    const duration_runs &w;
    const low_word_region &region;
    const pacing &pace;
    walk_exchange &walk;
    rule_out_memory &memory;
    Report report;
    std::uint64_t last, ratio_at, steps_from, per_step, cheap_limit;
    double step_lo, step_hi;  // the window of totals per count, widened, for the cheap test
    std::uint64_t a, d, run_last, first_d;
    bool in_run;
    std::uint64_t turns, looked, jump_wait, stretch_wait;
    std::uint64_t empty_streak;  // counts or groups the cheap test has found empty in a row, runs and gaps apart
    hand_back why;
};

template <class Report>
bool spent_out(const walk_pass<Report> &p, std::uint64_t cheap)
{
    return (p.st.steps - p.steps_from) * p.per_step + cheap >= p.cheap_limit;
}

// What is left of the limit, where it is not spent out: after the loop's
// test, until a group's rules are evaluated (which count against it).
template <class Report>
std::uint64_t room(const walk_pass<Report> &p, std::uint64_t cheap)
{
    return p.cheap_limit - ((p.st.steps - p.steps_from) * p.per_step + cheap);
}

// The cheap test of the float e for the pass.
template <class Report>
bool holds_none(const walk_pass<Report> &p, double e)
{
    return window_holds_none(e, p.step_lo, p.step_hi);
}

// The pass goes on from a to `to`, by the argument `by`.
template <class Report>
void pass_to(walk_pass<Report> &p, std::uint64_t to, walk_argument by)
{
    passing_by(p.report, p.a, by);
    p.a = to;
}

// Where the pass hands back to the pacer (see walk_exchange): only at the
// groups it looks at one by one, and at the ends of runs; not at the
// counts and groups the cheap test or a stretch passes in bulk.
template <class Report>
hand_back failed_durations(const walk_pass<Report> &p)
{
    return p.walk.tally.short_groups >= p.walk.marks.short_at ? hand_back::durations : hand_back::none;
}

template <class Report>
hand_back failed_percentage(const walk_pass<Report> &p)
{
    return p.walk.tally.refused_groups >= p.walk.marks.percentage_at ? hand_back::percentage : hand_back::none;
}

template <class Report>
hand_back run_ended(const walk_pass<Report> &p)
{
    const walk_tally &tally = p.walk.tally;
    return tally.short_groups + tally.refused_groups >= p.walk.marks.failures_at ||
                   tally.refused_groups >= p.walk.marks.refused_at
               ? hand_back::run_end
               : hand_back::none;
}

// What a step of the pass did: went on (the pass takes its next turn),
// declined (the next step is tried), or stopped the pass.
enum class step { went_on, declined, stopped };

// Into the run that reaches a: the next after the one the pass is in (a
// past its end), or the first at the pass's start; crossing the gap before
// its start (walk_gaps, went_on) or not (declined).
template <class Report>
step into_run(walk_pass<Report> &p)
{
    // Some run reaches every count of the piece (first_run_reaching).
    p.d = p.in_run ? run_reaching_after(p.w, p.d, p.a) : first_run_reaching(p.w, p.a);
    const double from = p.w.from(p.d);
    p.run_last = whole_in(p.w.to(p.d), 0, p.last);
    p.first_d = p.w.negative ? least_first_duration(p.s, p.w, p.run_last) : p.d;
    p.in_run = true;
    p.looked = 0;
    if (!(from > count_as_double(p.a)))
        return step::declined;
    // The count at or just below the run's start.
    pass_to(p, whole_in(from, p.a, p.last + 1), walk_gaps);
    return step::went_on;
}

// The durations between the first runs that reach two counts of the piece.
inline std::uint64_t durations_crossed(const duration_runs &w, std::uint64_t from, std::uint64_t to)
{
    const std::uint64_t a = first_run_reaching(w, from), b = first_run_reaching(w, to);
    return a > b ? a - b : b - a;
}

// Whether the cheap test has found enough windows empty in a row for the
// windows ahead to be asked in bulk: empty_windows_before_bulk, or more
// after asks that passed fewer groups than the cheap test would have for
// their steps (see past_windows_ahead).
template <class Report>
std::uint64_t bulk_wait(const walk_pass<Report> &p)
{
    return std::max(p.pace.empty_windows_before_bulk, p.memory.bulk_wait);
}

template <class Report>
bool bulk_due(const walk_pass<Report> &p)
{
    return p.empty_streak >= bulk_wait(p);
}

// The windows ahead in bulk, from a (walk_windows_ahead), once due at a
// run's end; the groups passed are told to the pacer as groups of
// 2^unit_log2 counts. An ask pays where it passed more groups than the
// cheap test takes for its steps, and crossed more than nearest_stop runs
// (the walk crosses the gaps between runs at a step each, and groups that
// the bulk passes there cost the walk nothing). One that does not pay
// doubles the streak the next one waits for; one that does takes it back
// to the least.
template <class Report>
void past_windows_ahead(walk_pass<Report> &p, const budget &b, int unit_log2)
{
    const std::uint64_t wait = bulk_wait(p);
    p.empty_streak = 0;
    if (p.a > p.last)
        return;
    const std::uint64_t from = p.a, steps_from = b.spent();
    const std::uint64_t ahead = past_windows_in_bulk(p.st, p.s, from, p.last, b, p.pace);
    if (ahead > from)
        pass_to(p, ahead, walk_windows_ahead);
    const std::uint64_t groups = (ahead - from) >> unit_log2;
    p.walk.tally.refused_groups += groups;
    const bool paid = groups >= (b.spent() - steps_from) * p.pace.cheap_tests_per_step &&
                      (!p.w.usable || durations_crossed(p.w, from, std::min(ahead, p.last)) > p.pace.nearest_stop);
    p.memory.bulk_wait = paid ? 0 : std::min<std::uint64_t>(2 * wait, 1ull << 40);
}

// Into the run that reaches a, past the end of the last (or at the pass's
// start); at a run's end the pass may hand back first.
template <class Report>
step enter_run(walk_pass<Report> &p)
{
    if (p.in_run && p.a <= p.run_last)
        return step::declined;
    if (p.in_run && (p.why = run_ended(p)) != hand_back::none)
        return step::stopped;
    return into_run(p);
}

// The cheap test from a (below 2^24) to the run's end, within `left` more
// cheap turns: went_on where it passed them all, declined at the count it
// does not pass.
template <class Report>
step past_small_windows(walk_pass<Report> &p, std::uint64_t left)
{
    const std::uint64_t stop = std::min({p.run_last, exact_below - 1, p.a + std::min(left, exact_below)});
    const std::uint64_t from = p.a, past = past_empty_windows(p.a, stop, p.step_lo, p.step_hi);
    if (past > from)
        pass_to(p, past, walk_empty_windows);
    p.turns += past - from;
    p.walk.tally.refused_groups += past - from;
    if (past <= stop) {
        p.empty_streak = 0;
        return step::declined;
    }
    p.empty_streak += past - from;
    return step::went_on;
}

// past_small_runs where the runs' ends move on by less than a count a
// duration (to_per_d below 1, up to the double roundings of to, some 2^-28
// of a count below 2^24): the first run to reach a count c ends before c + 1
// (the one before it ends below c), so at c, and starts more than 4 counts
// earlier (from is 4 counts below to and more). So each count from a on
// takes two turns: one into its own run, and one that passes it by the
// cheap test. They are counted here as a whole, up to the first count the
// cheap test does not pass, the turn into its run included, within the
// budget, the refused groups at which the pass hands back and the empty
// windows in a row at which the windows ahead are due in bulk; and only
// the last run gone into is worked out.
template <class Report>
step past_small_runs_of_one(walk_pass<Report> &p, std::uint64_t turn_limit, std::uint64_t refused_due,
                            std::uint64_t streak_due)
{
    walk_tally &tally = p.walk.tally;
    const std::uint64_t a = p.a, top = std::min(p.last, exact_below - 1);
    // The counts whose turns may start: before count a + i, turns + 2 i
    // below the limit, refused + i below refused_due and the streak + i
    // below streak_due.
    const std::uint64_t counts = std::min(
        {top - a + 1, refused_due - tally.refused_groups, (turn_limit - p.turns + 1) / 2, streak_due - p.empty_streak});
    const std::uint64_t past = past_empty_windows_in_range(a, a + counts - 1, p.step_lo, p.step_hi);
    const bool stopped = past < a + counts;  // at a count the cheap test does not pass, in its run
    p.d = p.first_d = run_reaching_after(p.w, p.d, stopped ? past : past - 1);
    p.run_last = whole_in(p.w.to(p.d), 0, p.last);
    p.looked = 0;
    if (past > a)
        passing_by(p.report, a, walk_empty_windows);
    p.a = past;
    p.turns += 2 * (past - a) + (stopped ? 1 : 0);
    tally.refused_groups += past - a;
    p.empty_streak = stopped ? 0 : p.empty_streak + (past - a);
    return stopped ? step::declined : step::went_on;
}

// Once the cheap test has passed every count of a run below 2^24, the next
// turns most often only go into the next run (crossing the gap before it)
// and pass its counts by the cheap test too: a count or two a run where the
// rate is small. They are taken here in one loop, each as the pass takes it
// (enter_run, and past_small_empty_windows on the turn that finds a in its
// run), with what stays the same from turn to turn worked out once and the
// rest kept in locals: they take no steps, so the budget is a limit on the
// turns, and no durations fail in them, so the hand-back at a run's end is
// a limit on the refused groups. The loop ends where a turn would do
// anything else, and leaves that turn to the pass: at a turn's start
// (went_on) at the end of the budget, the piece or the counts below 2^24, a
// run's end where the pass hands back or the windows ahead are due in bulk
// (bulk_due), and negative words (whose runs' least first durations need
// working out); within a turn (declined) at a count the cheap test does not
// pass, or 2^24 reached across a gap.
template <class Report>
step past_small_runs(walk_pass<Report> &p)
{
    const std::uint64_t spent = (p.st.steps - p.steps_from) * p.per_step;
    // Never so: below 2^24 every count is its own low word, positive, and
    // the turns before this one stop short of the limit. Kept as the guard
    // of the positive runs' arithmetic and of turn_limit's subtraction.
    if (p.w.negative || spent >= p.cheap_limit)
        return step::went_on;
    const std::uint64_t turn_limit = p.cheap_limit - spent;  // spent_out(p, turns): turns >= turn_limit
    const walk_marks &marks = p.walk.marks;
    walk_tally &tally = p.walk.tally;
    // run_ended(p): the refused groups reaching refused_due.
    const std::uint64_t refused_due =
        std::min(marks.refused_at, marks.failures_at - std::min(marks.failures_at, tally.short_groups));
    const duration_runs &w = p.w;
    const std::uint64_t top = std::min(p.last, exact_below - 1);
    const std::uint64_t streak_due = bulk_wait(p);
    std::uint64_t a = p.a, d = p.d, run_last = p.run_last, turns = p.turns, refused = tally.refused_groups;
    std::uint64_t streak = p.empty_streak;
    const bool in_range = a <= top && windows_in_range(a, top, p.step_lo, p.step_hi);
    if (in_range && w.to_per_d < 0.999 && a > run_last && turns < turn_limit && refused < refused_due &&
        streak < streak_due)
        return past_small_runs_of_one(p, turn_limit, refused_due, streak_due);
    step taken = step::went_on;
    while (a <= top && a > run_last && turns < turn_limit && refused < refused_due && streak < streak_due) {
        turns++;
        d = run_reaching_after(w, d, a);
        const double from = w.from(d);
        run_last = whole_in(w.to(d), 0, p.last);
        if (from > count_as_double(a)) {
            // The turn crosses the gap before the run (walk_gaps) and ends;
            // the next finds a in the run.
            passing_by(p.report, a, walk_gaps);
            a = whole_in(from, a, p.last + 1);
            if (!(a <= p.last && a <= run_last && turns < turn_limit))
                break;
            turns++;
            if (a > top) {
                taken = step::declined;
                break;
            }
        }
        const std::uint64_t stop = std::min({run_last, top, a + std::min(turn_limit - turns, exact_below)});
        // Out of range never here: the cheap test passed from a count whose
        // window starts at 1 or more up to one whose window is under 1 wide,
        // so counts up to 2 score have windows below 2^31. Kept as the
        // guard of past_empty_windows_in_range's conversions.
        const std::uint64_t past = in_range ? past_empty_windows_in_range(a, stop, p.step_lo, p.step_hi)
                                            : past_empty_windows(a, stop, p.step_lo, p.step_hi);
        if (past > a)
            passing_by(p.report, a, walk_empty_windows);
        turns += past - a;
        refused += past - a;
        streak += past - a;
        a = past;
        if (past <= stop) {
            streak = 0;
            taken = step::declined;
            break;
        }
    }
    if (turns != p.turns) {
        p.d = p.first_d = d;
        p.run_last = run_last;
        p.looked = 0;
    }
    p.a = a;
    p.turns = turns;
    tally.refused_groups = refused;
    p.empty_streak = streak;
    return taken;
}

// Below 2^24, where each count is its own group: the cheap test alone,
// count after count (walk_empty_windows), and run after run while it passes
// them all; after many empty windows in a row, the windows ahead in bulk
// (walk_windows_ahead).
template <class Report>
step past_small_empty_windows(walk_pass<Report> &p, const budget &b)
{
    if (p.a >= exact_below)
        return step::declined;
    if (past_small_windows(p, room(p, p.turns)) == step::declined)
        return step::declined;
    const step taken = bulk_due(p) ? step::went_on : past_small_runs(p);
    if (taken == step::went_on && bulk_due(p))
        past_windows_ahead(p, b, 0);
    return taken;
}

// From 2^24 on, a group whose window holds no whole number, and the groups
// after it in its binade and the run that the cheap test finds so too:
// their floats are e + u, e + 2u, ..., exact in double (walk_empty_windows);
// after many to the run's end, the windows ahead in bulk
// (walk_windows_ahead), the groups they pass told to the pacer as groups
// of the binade's unit.
template <class Report>
step past_empty_windows_above(walk_pass<Report> &p, float e, const budget &b)
{
    if (p.a < exact_below)
        return step::declined;
    if (!holds_none(p, e)) {
        p.empty_streak = 0;
        return step::declined;
    }
    const int k = exponent_of(e);  // below 34 here
    const double u = static_cast<double>(1ull << (k - 23));
    const double stop =
        std::min(static_cast<double>(static_cast<float>(p.run_last)), static_cast<double>(1ull << (k + 1)) - u);
    double f = e;
    std::uint64_t n = 1;
    if (holds_none(p, f + u)) {
        const std::uint64_t left = room(p, p.turns);
        // Many groups ahead: the first whose window holds a float total is
        // one question along them (window_stretch: the floats from the
        // lowest total in play up are multiples of its unit, whole numbers
        // all), exact where the cheap test is widened, for a few dozen
        // probes instead of a test a group.
        std::uint64_t m_found = 0, m_end = 0;
        const std::uint64_t ue = 1ull << (k - 23), m_first = whole_of(e) / ue + 2, m_last = whole_in(stop / u, 0, UINT64_MAX);
        if (m_last >= m_first + p.pace.stretch_groups && p.s.quotient_bounds &&
            window_stretch(p.st, ue, m_first, m_last, p.s.quotient_lo, p.s.quotient_hi, &m_found, &m_end)) {
            const std::uint64_t m_past = std::min(m_found, m_end + 1);
            n = m_past - (m_first - 2);
            f = static_cast<double>((m_past - 1) * ue);
            p.turns++;
        } else if ((f + u) * p.step_lo >= 1 && stop * p.step_hi < 9e18) {
            // Never otherwise: holds_none gave the first bound, and step_hi
            // is under 2^25 (the least acceptable quotient is over 2^-25,
            // or 1 - q would round to 1 and the percentage to 100) with
            // counts below 2^33, so stop step_hi is under 2^59. Kept as the
            // guard of the conversions there; past it this turn passes the
            // one group it tested.
            n = past_empty_group_windows(&f, u, stop, n, left, p.step_lo, p.step_hi);
        }
        p.turns += n - 1;
        pass_to(p, same_float_end(whole_of(static_cast<float>(f))) + 1, walk_empty_windows);
    } else {
        pass_to(p, same_float_end(p.a) + 1, walk_empty_windows);
    }
    p.walk.tally.refused_groups += n;
    p.empty_streak += n;
    // To the run's end (or the binade's), empty all the way.
    if (!(f + u <= stop) && bulk_due(p))
        past_windows_ahead(p, b, k - 23);
    p.why = failed_percentage(p);
    return step::went_on;
}

// Where the run holds many groups from 2^24 on, the first that may meet the
// acceptable quotients is one linear question along them (estimate_stretch,
// walk_estimate_stretch), not a window test each; not asked where the floor
// refuses the group at a, as its refusals pass over that for less, and
// asked again only some groups after it passed few.
template <class Report>
step past_estimate_stretch(walk_pass<Report> &p, float e)
{
    const entry_search &s = p.s;
    if (p.stretch_wait > 0) {
        p.stretch_wait--;
        return step::declined;
    }
    if (!(p.a >= exact_below && s.quotient_bounds && p.run_last - p.a >= p.pace.stretch_groups * same_float_unit(p.a) &&
          !(s.factor > 0.0f && floor_refuses_estimate(s, p.a, estimate_of(s, p.a), p.first_d))))
        return step::declined;
    const int k = exponent_of(e);
    const std::uint64_t m_a = whole_of(e) >> (k - 23);
    const std::uint64_t m_b = std::min<std::uint64_t>((1ull << 24) - 1, rounded_count(p.run_last) >> (k - 23));
    std::uint64_t found = 0, end = 0;
    const bool asked = m_b > m_a && estimate_stretch(p.st, s.factor, 1ull << (k - 23), {1, 0}, m_a, m_b,
                                                     s.quotient_lo, s.quotient_hi, &found, &end);
    if (asked && found == m_a)
        p.stretch_wait = p.pace.stretch_rest;
    if (!(asked && found > m_a))
        return step::declined;
    const std::uint64_t next = std::min(found, end + 1);
    p.walk.tally.refused_groups++;
    if (next - m_a < p.pace.stretch_least)
        p.stretch_wait = p.pace.stretch_rest;
    pass_to(p, std::max(p.a + 1, first_count_rounding_to(static_cast<float>(next << (k - 23)))), walk_estimate_stretch);
    p.why = failed_percentage(p);
    return step::went_on;
}

// The floor's refusals on the estimate alone (walk_floor_estimate): they
// need no scan, and jump over many groups where they may; taken one group
// after another while they last within the run, whose first duration they
// are asked at.
template <class Report>
step past_floor_estimates(walk_pass<Report> &p, budget &b)
{
    if (!p.w.usable)
        return step::declined;
    bool refused = false;
    for (;;) {
        b.charge(p.pace.floor_group_steps - 1);
        const std::uint64_t past =
            past_floor_refusal(p.st, p.s, p.pace, p.a, p.w.negative ? p.run_last : p.last, p.first_d, &p.jump_wait);
        if (past <= p.a)
            break;
        refused = true;
        p.walk.tally.short_groups++;
        p.looked++;
        pass_to(p, past, walk_floor_estimate);
        if ((p.why = failed_durations(p)) != hand_back::none || p.a > p.run_last || p.a > p.last ||
            spent_out(p, ++p.turns))
            break;
    }
    return refused ? step::went_on : step::declined;
}

// The group at a by its own figures: a window that misses the scan's reach
// (walk_window_reach) or no chosen total (walk_no_total) fails it whole; a
// chosen total the floor refuses at the run's first duration fails its
// counts in the run, and the whole group for positive words, with the
// groups past it that the floor refuses alike (walk_floor_total); then its
// counts in the run that no duration serves in time fail (walk_unserved),
// up to the first one served, where the pass stops. A run wider than the
// pass looks at, or no runs to reason with, stop it too: the loop's.
template <class Report>
step past_group(walk_pass<Report> &p, float e)
{
    const entry_search &s = p.s;
    walk_tally &tally = p.walk.tally;
    const bool ratio = p.a >= p.ratio_at, negative = p.w.negative;
    const std::uint64_t group_end = walk_group_end(p.a, p.ratio_at, p.last);
    if (++p.looked > p.pace.wide_run_groups) {
        tally.wide = true;
        return step::stopped;
    }
    if (!window_may_hold(s, e)) {
        tally.refused_groups++;
        pass_to(p, group_end + 1, walk_window_reach);
        p.why = failed_percentage(p);
        return step::went_on;
    }
    const std::optional<std::uint64_t> k = cached_total(p.st, s, e, ratio);
    if (!k) {
        tally.refused_groups++;
        pass_to(p, group_end + 1, walk_no_total);
        p.why = failed_percentage(p);
        return step::went_on;
    }
    if (!p.w.usable)
        return step::stopped;  // the loop's: no runs to reason with
    const std::uint64_t end = std::min(group_end, p.run_last);
    const float ts = low_word_as_float(*k);
    if (!floor_allows(s, ts, p.first_d)) {
        tally.short_groups++;
        pass_to(p, (negative ? end : group_end) + 1, walk_floor_total);
        p.why = failed_durations(p);
        if (!negative && p.why == hand_back::none && p.looked < p.pace.wide_run_groups) {
            // Within the run, within the budget (turns + groups + 1 below
            // the limit, as the loop's test asks of each).
            const std::uint64_t left = spent_out(p, p.turns) ? 0 : room(p, p.turns);
            const refused_run run = past_refused_totals(
                p.st, s, p.walk, p.report, p.a, std::min(p.run_last, p.last), p.first_d,
                std::min<std::uint64_t>(p.pace.wide_run_groups - p.looked, left > 1 ? left - 1 : 0), p.step_lo,
                p.step_hi);
            p.a = run.a;
            p.turns += run.groups;
            p.looked += run.groups;
            if ((p.why = failed_durations(p)) == hand_back::none)
                p.why = failed_percentage(p);
        }
        return step::went_on;
    }
    if (may_be_served(s, p.region, p.a, end, p.d, negative)) {
        const std::optional<std::uint64_t> hit =
            first_served(p.st, s, p.region, p.a, end, duration_limit(p.st, ts, s.floor));
        if (hit) {
            pass_to(p, *hit, walk_unserved);
            tally.at_served = true;
            return step::stopped;
        }
    }
    tally.short_groups++;
    pass_to(p, end + 1, walk_unserved);
    p.why = failed_durations(p);
    return step::went_on;
}

// The pass: its steps in turn, each tried where the one before declined,
// until one stops it, it hands back, or the budget is spent.
template <class Report>
std::uint64_t walk_over_groups(walk_pass<Report> &p, budget &b)
{
    while (p.a <= p.last && !spent_out(p, p.turns) && p.why == hand_back::none) {
        p.turns++;
        step taken = enter_run(p);
        if (taken == step::declined)
            taken = past_small_empty_windows(p, b);
        const float e = static_cast<float>(p.a);
        if (taken == step::declined)
            taken = past_empty_windows_above(p, e, b);
        if (taken == step::declined)
            taken = past_estimate_stretch(p, e);
        if (taken == step::declined)
            taken = past_floor_estimates(p, b);
        if (taken == step::declined)
            taken = past_group(p, e);
        if (taken == step::stopped)
            break;
    }
    const std::uint64_t end = std::min(p.a, p.last + 1);
    report_through(p.report, end);
    p.walk.tally.handed_back = p.why;
    cheap_turn_steps(p.st, p.turns, p.pace.cheap_tests_per_step);
    return end;
}

// A pass from c, reporting so.
template <class Report>
std::uint64_t walk_from(const rule_out_context &cx, std::uint64_t c, budget &b, Report report)
{
    const entry_search &s = cx.s;
    constexpr double widen = 1.0 / (1ull << 40);
    const std::uint64_t per_step = std::max<std::uint64_t>(cx.pace.cheap_tests_per_step, 1);
    walk_pass<Report> p{cx.st,
                        s,
                        cx.runs,
                        *cx.p.region,
                        cx.pace,
                        cx.walk,
                        cx.memory,
                        report,
                        cx.p.last,
                        static_cast<std::uint64_t>(s.score) + s.ratio_from,
                        b.start,
                        per_step,
                        b.limit > UINT64_MAX / per_step ? UINT64_MAX : b.limit * per_step,
                        s.inv_above * (1 - widen),
                        s.inv_below * (1 + widen),
                        c,
                        0,
                        cx.p.last,
                        1,
                        !cx.runs.usable,
                        0,
                        0,
                        0,
                        0,
                        0,
                        hand_back::none};
    return walk_over_groups(p, b);
}

// A pass that tells an observer what each argument passed over, for the
// tests and the traces: kept out of the way of the pass without one, which
// the search runs for itself.
[[gnu::flatten, gnu::noinline, gnu::cold]] std::uint64_t walk_reporting(const rule_out_context &cx, std::uint64_t c,
                                                                         budget &b)
{
    return walk_from(cx, c, b, argument_report{cx.report, cx.s.score, walk_gaps});
}

}  // namespace

[[gnu::flatten]] std::uint64_t pass_walk_groups(const rule_out_context &cx, std::uint64_t c, budget &b)
{
    walk_tally &tally = cx.walk.tally;
    tally.handed_back = hand_back::none;
    tally.at_served = false;
    if (cx.s.inv_factor == 0)
        return c;
    return cx.report.observer ? walk_reporting(cx, c, b) : walk_from(cx, c, b, no_report{});
}

}  // namespace recon
