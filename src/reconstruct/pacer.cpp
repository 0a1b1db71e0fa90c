// The pacer. Its policy, in one place (pass_over_failures and the two ways
// on it chooses between):
//
// - Walking: the walk's group passes take the groups of the runs one after
//   another, crossing the gaps, until a count some duration serves in time
//   (which the loop then settles), or their budget. As the failures of
//   their kind mount the passes hand back and the others are asked: short
//   durations (and their classes) after groups that failed by their
//   durations, failing percentages after groups that failed by their
//   percentage, the skip over durations and the lone totals at the end of
//   a run. Each is asked first after first_failures failures. The wait of
//   short durations and of failing percentages then halves (down to 1)
//   after an ask that passed counts faster than the walk and doubles after
//   one that did not: where they pay they are asked after nearly every
//   failure, where they do not they cost a falling share of the walk. The
//   skip and the lone totals are asked again after first_failures more
//   where they passed enough durations for their steps, and after twice as
//   many in all where they did not. Percentages asked that often may pass
//   every run end before the walk reaches it: the lone totals are also
//   asked where their stretch crossed into a later run. The skip keeps to
//   the run ends the walk reaches, where its larger asks pay, and to the
//   gaps between runs that such a stretch crossed alone (the walk handed
//   back past its run's end, and the percentages answer in the next run:
//   time after time where each run holds a group whose window may hold a
//   total). Where the
//   failures are all of one kind, the rule-out for the other is asked
//   beside it once the others have spent first_budget steps, and after one
//   that passed nothing or passed counts slower than the walk, cross_wait
//   times what it spent (cross_ask).
// - Turning: the loop settles group after group; after each failure the
//   rule-outs for its kind are asked at once (failing percentages after a
//   percentage that failed; the low words of one float, the floor, short
//   durations and their classes after durations that failed), and no
//   duration can serve before every group.
// - The race: a walk that passes at least as many counts per step as the
//   last turns did doubles the next walk's budget; one that does not, or
//   that met a run too wide for it, gives way to 4, 8, 16, ... turns, and a
//   short walk then measures it again; turns that fall behind the last walk
//   give way to it at once.
// - The classes of totals answer only once every class is asked: after an
//   ask that passed nothing they wait until the others have taken as many
//   steps as it spent; an ask whose first classes show that the rest
//   would outrun its budget gives up there, and the next give up at once
//   while that cost per class would outrun theirs (halving it each time:
//   next_class_candidate).
//
// Nothing here decides an answer: every count a rule-out leaves is settled
// by the loop's own rules. The numbers are pacing.h's.
#include "reconstruct/pacer.h"

#ifdef RECON_TRACE
#include <cstdio>
#endif

namespace recon {

const rule_out rule_out_list[rule_out_count] = {
#define RECON_RULE_OUT_ENTRY(id, name) {name, pass_##id},
    RECON_RULE_OUTS(RECON_RULE_OUT_ENTRY)
#undef RECON_RULE_OUT_ENTRY
};

namespace {

// Counts per step, for the race.
double pace_of(std::uint64_t counts, std::uint64_t steps)
{
    return static_cast<double>(counts) / static_cast<double>(steps + 1);
}

bool prepare_the_pieces(search_pacer &p)
{
    const char *why = nullptr;
    const std::uint64_t from = p.s.score;
    p.pieces_ready = true;
    if (!prepare_pieces(p.st, p.s, from, p.last, &p.pieces, &why)) {
        p.report.before(p.s.score, why);
        return false;
    }
    for (int i = 0; i < p.pieces.count; i++)
        p.runs[i] = runs_of(p.s, p.pieces.pieces[i]);
    return true;
}

// A fresh race for a piece.
void start_race(search_pacer &p)
{
    const pacing &pace = p.pace;
    pacer_race &r = p.race;
    r = pacer_race{};
    r.walk_budget = pace.first_walk;
    r.walk_gap = pace.first_walk_gap;
    r.next_short = r.next_percentage = r.next_skip = r.next_totals = pace.first_failures;
    r.short_wait = r.percentage_wait = pace.first_failures;
    r.skip_budget = pace.first_budget;
    r.short_due = r.percentage_due = p.st.steps + pace.first_budget;
}

// One ask of rule-out i at *c, with the given budget; reports what it
// passes over and returns whether it moved on, and what it spent.
struct asked {
    bool moved;
    std::uint64_t spent;
    bool spent_out;
};

[[gnu::always_inline]] inline asked ask(search_pacer &p, const rule_out_context &cx, int i, std::uint64_t *c, std::uint64_t steps)
{
    budget b(p.st, steps);
    const std::uint64_t next = std::min(rule_out_list[i].ask(cx, *c, b), cx.p.last + 1);
#ifdef RECON_TRACE
    std::fprintf(stderr, "ask %d at %llu -> %llu spent %llu\n", i, static_cast<unsigned long long>(*c),
                 static_cast<unsigned long long>(next), static_cast<unsigned long long>(b.spent()));
#endif
    const bool moved = next > *c;
    if (moved) {
        p.report.before(next - p.s.score, rule_out_list[i].name);
        *c = next;
    }
    return {moved, b.spent(), b.spent_out()};
}

// The classes of totals, when due: after an ask that passed nothing they
// wait until the others have taken as many steps as it spent, so that
// where they do not help they cost at most what the rest does.
asked ask_classes(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    pacer_race &r = p.race;
    if (p.st.steps < r.classes_due)
        return {false, 0, false};
    const asked a = ask(p, cx, short_classes, c, p.pace.class_budget);
    if (!a.moved)
        r.classes_due = p.st.steps + a.spent;
    return a;
}

// The rule-out for the kind of failure the walk did not hand back for,
// when due (see cross_wait): one that passed counts faster than the walk
// (walk_pace, counts per step) is due again at once.
[[gnu::noinline]] void cross_ask(search_pacer &p, const rule_out_context &cx, int i, std::uint64_t *due, std::uint64_t *c,
                                 double walk_pace)
{
    const std::uint64_t from = *c;
    const asked a = ask(p, cx, i, c, p.pace.first_budget);
    *due = pace_of(*c - from, a.spent) > walk_pace ? p.st.steps : p.st.steps + p.pace.cross_wait * a.spent;
}

// The durations between the first runs that reach two counts (for the
// skips that count what they pass in durations, and for the stretches that
// cross runs). Asked only where the runs are usable (the skip over
// durations and the lone totals pass counts only there), for counts in the
// piece or one past it, which some run reaches (first_run_reaching).
std::uint64_t durations_to(const duration_runs &w, std::uint64_t from, std::uint64_t to)
{
    const std::uint64_t a = first_run_reaching(w, from), b = first_run_reaching(w, to);
    return a > b ? a - b : b - a;
}

// Whether count from lies in the gap before the run that first reaches
// count to, where the same run first reaches both (pass_unserved's test at
// from): the count from lies in no run, and the stretch from it to to
// crossed that gap alone. Asked for usable runs and counts of the piece.
bool in_gap_before(const duration_runs &w, std::uint64_t from, std::uint64_t to)
{
    return w.from(first_run_reaching(w, to)) > count_as_double(from);
}

// What the walk's passes alone passed in a walk, and what they spent, for
// the asks between them.
struct walk_stint {
    std::uint64_t walked = 0, walk_steps = 0;
};

// The wait for the next ask of a kind: halved where this one passed counts
// faster than the walk's passes, doubled where it did not (2^40 failures
// are more than any entry has groups).
std::uint64_t waited(const walk_stint &stint, std::uint64_t *wait, const asked &a, std::uint64_t passed)
{
    const bool paid = pace_of(passed, a.spent) > pace_of(stint.walked, stint.walk_steps);
    *wait = paid ? std::max<std::uint64_t>(1, *wait / 2) : std::min<std::uint64_t>(2 * *wait, 1ull << 40);
    return *wait;
}

// The lone totals, where the refused groups have reached their turn;
// inlined into both callers, where a call costs more than it saves.
[[gnu::always_inline]] inline void ask_totals(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    const pacing &pace = p.pace;
    pacer_race &r = p.race;
    const walk_tally &tally = p.walk.tally;
    if (*c <= cx.p.last && !cx.runs.negative && tally.refused_groups >= r.next_totals) {
        const std::uint64_t totals_at = *c;
        const asked a = ask(p, cx, lone_totals, c, pace.first_budget);
        const std::uint64_t passed = a.moved ? durations_to(cx.runs, totals_at, *c) : 0;
        const bool pays = passed > pace.nearest_stop && passed * pace.totals_steps_per_duration >= a.spent;
        r.next_totals = pays ? tally.refused_groups + pace.first_failures : 2 * r.next_totals;
    }
}

// The skip over durations, once the failures have reached its turn. A skip
// keeps its larger budget while it passes a duration for every
// skip_steps_per_duration steps it spends, and earns it again by one that
// does; one that spent its budget so doubles the next. Inlined into both
// callers, as the lone totals are.
[[gnu::always_inline]] inline void ask_skip(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    const pacing &pace = p.pace;
    pacer_race &r = p.race;
    const walk_tally &tally = p.walk.tally;
    if (tally.short_groups + tally.refused_groups < r.next_skip)
        return;
    const std::uint64_t skip_at = *c;
    const asked a = ask(p, cx, durations_in_step, c, r.skip_budget);
    const std::uint64_t passed = a.moved ? durations_to(cx.runs, skip_at, *c) : 0;
    const bool skips = passed > pace.nearest_stop;
    if (skips)
        r.skip_poor = passed * pace.skip_steps_per_duration < a.spent;
    if (r.skip_poor)
        r.skip_budget = pace.first_budget;
    else if ((skips && a.spent_out) || (!a.moved && a.spent_out))
        r.skip_budget = std::min(2 * r.skip_budget, pace.most_budget);
    r.next_skip = skips ? tally.short_groups + tally.refused_groups + pace.first_failures : 2 * r.next_skip;
}

// The walk's passes handed back at *c for their groups that failed by
// their durations: short durations, then their classes, and failing
// percentages beside them when due.
void after_short_groups(search_pacer &p, const rule_out_context &cx, std::uint64_t *c, const walk_stint &stint)
{
    pacer_race &r = p.race;
    const std::uint64_t ask_at = *c;
    asked a = ask(p, cx, short_durations, c, p.pace.first_budget);
    if (!a.moved && *c <= cx.p.last)
        a = ask_classes(p, cx, c);
    r.next_short = p.walk.tally.short_groups + waited(stint, &r.short_wait, a, *c - ask_at);
    if (p.st.steps >= r.percentage_due && *c <= cx.p.last)
        cross_ask(p, cx, failing_percentages, &r.percentage_due, c, pace_of(stint.walked, stint.walk_steps));
}

// The same for groups that failed by their percentage: failing
// percentages, the lone totals where those crossed into a later run, the
// skip where they crossed only the gap before the next run (as at a run's
// end), and short durations beside them when due.
void after_refused_groups(search_pacer &p, const rule_out_context &cx, std::uint64_t *c, const walk_stint &stint)
{
    pacer_race &r = p.race;
    const std::uint64_t ask_at = *c;
    const asked a = ask(p, cx, failing_percentages, c, p.pace.first_budget);
    r.next_percentage = p.walk.tally.refused_groups + waited(stint, &r.percentage_wait, a, *c - ask_at);
    if (*c <= cx.p.last && cx.runs.usable) {
        if (durations_to(cx.runs, ask_at, *c) != 0)
            ask_totals(p, cx, c);
        else if (a.moved && in_gap_before(cx.runs, ask_at, *c))
            ask_skip(p, cx, c);
    }
    if (p.st.steps >= r.short_due && *c <= cx.p.last)
        cross_ask(p, cx, short_durations, &r.short_due, c, pace_of(stint.walked, stint.walk_steps));
}

// At the end of a run: the skip over durations once the failures have
// reached its turn, then the lone totals.
void at_run_end(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    ask_skip(p, cx, c);
    ask_totals(p, cx, c);
}

// The race, once a walk from `from` ends: a walk that did as well as the
// last turns goes on longer.
void end_walk(search_pacer &p, std::uint64_t from, std::uint64_t steps_from, std::uint64_t c)
{
    const pacing &pace = p.pace;
    pacer_race &r = p.race;
    const bool wide = p.walk.tally.wide;
    r.walk_pace = wide ? 0 : pace_of(c - from, p.st.steps - steps_from);
    if (r.walk_pace >= r.turn_pace && !wide) {
        r.walk_budget = std::min(2 * r.walk_budget, pace.most_walk);
    } else {
        r.walking = false;
        r.turns_left = r.walk_gap;
        r.walk_gap = std::min(2 * r.walk_gap, pace.most_walk_gap);
        r.walk_budget = pace.first_walk;
    }
}

// A walk, and the others asked in it as its failures mount: the walk's
// passes hand back whenever one of them is due, at the marks the pacer
// sets for each of their asks.
void walk(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    pacer_race &r = p.race;
    walk_marks &marks = p.walk.marks;
    const std::uint64_t from = *c, steps_from = p.st.steps, walk_end = p.st.steps + r.walk_budget;
    p.walk.tally.wide = false;
    walk_stint stint;
    while (*c <= cx.p.last && p.st.steps < walk_end) {
        marks.short_at = r.next_short;
        marks.percentage_at = r.next_percentage;
        marks.failures_at = r.next_skip;
        marks.refused_at = cx.runs.negative ? UINT64_MAX : r.next_totals;
        const std::uint64_t walk_at = *c;
        stint.walk_steps += ask(p, cx, walk_groups, c, walk_end - p.st.steps).spent;
        stint.walked += *c - walk_at;
        if (*c > cx.p.last)
            break;
        const hand_back why = p.walk.tally.handed_back;
        if (why == hand_back::durations)
            after_short_groups(p, cx, c, stint);
        else if (why == hand_back::percentage)
            after_refused_groups(p, cx, c, stint);
        else if (why == hand_back::run_end)
            at_run_end(p, cx, c);
        else
            break;  // at a count some duration serves in time (the loop's), the end of its budget, or a wide run
    }
    marks = walk_marks{};
    end_walk(p, from, steps_from, *c);
}

// A turn: the rule-outs for the loop's last failure, then no duration can
// serve before the next group.
void turn(search_pacer &p, const rule_out_context &cx, std::uint64_t *c)
{
    const pacing &pace = p.pace;
    pacer_race &r = p.race;
    if (p.last_verdict == group_verdict::no_total) {
        ask(p, cx, failing_percentages, c, pace.first_budget);
    } else if (p.last_verdict == group_verdict::no_duration) {
        // The floor's refusals hand back after as many groups as a walk's
        // failures before it asks the others.
        for (const int i : {unserved_in_float, floor_refusals, short_durations})
            if (*c <= cx.p.last)
                ask(p, cx, i, c, i == floor_refusals ? pace.first_failures * pace.floor_group_steps : pace.first_budget);
        if (*c <= cx.p.last)
            ask_classes(p, cx, c);
    }
    p.last_verdict = group_verdict::found;
    if (*c <= cx.p.last && !p.walk.tally.at_served)
        ask(p, cx, unserved, c, 0);
    p.walk.tally.at_served = false;
    r.stint_from = *c;
    r.stint_steps = p.st.steps;
}

// The turn's pace, once the loop has settled its group.
void end_turn(search_pacer &p, std::uint64_t next)
{
    pacer_race &r = p.race;
    if (r.walking)
        return;
    r.turn_pace = pace_of(next - r.stint_from, p.st.steps - r.stint_steps);
    if (r.turns_left > 0)
        r.turns_left--;
    if (r.turns_left == 0 || r.walk_pace > r.turn_pace) {
        r.walking = true;
        if (r.walk_pace > r.turn_pace)
            r.walk_gap = p.pace.first_walk_gap;
    }
}

}  // namespace

bool start_pacer(search_pacer &p, std::uint64_t last)
{
    p.last = last;
    if (!p.pace.rule_outs)
        return true;
    // The figures the rule-outs need, but for the scores the loop alone
    // searches for less.
    if (p.s.score > p.pace.direct_scores) {
        if (!prepare_stretches(p.st, &p.s)) {
            p.report.before(p.s.score, "no percentage can match");
            return false;
        }
        p.figures = true;
    }
    return true;
}

std::uint64_t pass_over_failures(search_pacer &p, std::uint64_t c)
{
    const std::uint64_t score = p.s.score;
    // Once the pieces are ready there is at least one: prepare_pieces fails
    // where it finds none, and the loop then stops at the last count.
    if (!p.pieces_ready && !prepare_the_pieces(p))
        return p.last + 1;
    for (;;) {
        if (c < p.pieces.from) {
            p.report.before(p.pieces.from - score, "ratio fails and no near hit");
            c = p.pieces.from;
        }
        if (p.piece_at < 0 || c > p.pieces.pieces[p.piece_at].last) {
            const piece *pc = piece_from(p.pieces, c);
            if (!pc || c > p.last) {
                p.report.before(score, "no duration can serve, or the quotients miss");
                return p.last + 1;
            }
            p.piece_at = static_cast<int>(pc - p.pieces.pieces);
            start_race(p);
        }
        const piece &pc = p.pieces.pieces[p.piece_at];
        if (c < pc.first) {
            p.report.before(pc.first - score, "no duration can serve");
            c = pc.first;
        }
        const rule_out_context cx{p.st, p.s, pc, p.runs[p.piece_at], p.pace, p.memory, p.walk, p.report};
        if (p.race.walking)
            walk(p, cx, &c);
        if (c <= pc.last)
            turn(p, cx, &c);
        // Past its piece the search goes on with the next; within it, the
        // loop settles the group at c.
        if (c <= pc.last)
            return c;
    }
}

std::optional<lone_ask> ask_alone(const legacy_record &record, const pacing &pace, int which, std::uint64_t c,
                                  std::uint64_t steps, rule_out_memory memory, walk_exchange walk,
                                  search_observer *observer)
{
    search_state st;
    entry_search s;
    stretch_report report{nullptr, 0};
    if (!prepare_words(record, &s))
        return std::nullopt;
    const std::uint64_t last = static_cast<std::uint64_t>(record.score) + (record.score - 1);
    search_pacer p(st, pace, s, report, last);
    if (!start_pacer(p, last) || !p.figures || !prepare_the_pieces(p))
        return std::nullopt;
    const piece *pc = piece_from(p.pieces, c);
    if (!pc || c < pc->first)
        return std::nullopt;
    stretch_report asked{observer, c - record.score};
    const rule_out_context cx{st, s, *pc, p.runs[pc - p.pieces.pieces], pace, memory, walk, asked};
    budget b(st, steps);
    return lone_ask{rule_out_list[which].ask(cx, c, b), *pc};
}

void note_failed_group(search_pacer &p, const count_group &g, group_verdict verdict)
{
    p.last_verdict = verdict;
    end_turn(p, g.last + 1);
}

}  // namespace recon
