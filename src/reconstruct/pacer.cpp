// The pacer. Its policy, in one place (pass_over_failures and weigh):
//
// - Before each group the loop would settle, it asks the rule-outs in the
//   order of rule_out_list, each when its trigger allows (every turn, or
//   after a failure of its kind, by the loop or by a rule-out that passed
//   over counts) and its wait is over, each at the count the ones before
//   it reached; while any moves on, it goes round the list again.
// - An ask that paid (it passed over more groups per step than the loop
//   settles) leaves the rule-out due at its next trigger. One that did not
//   waits until the loop has spent as many steps as the ask cost (at least
//   least_wait), times a backoff that doubles with each such ask in a row.
//   So a rule-out that never helps costs at most about what the loop itself
//   spends, and one that always helps is asked at every turn: the whole
//   stays within a constant factor of the better of the two.
// - Budgets double where an ask that paid spent all of its budget, or where
//   one ran out before it learnt anything (unless the last that moved on
//   paid poorly), and go back to the first budget after an ask that moved
//   on but did not pay.
//
// Nothing here decides an answer: every count a rule-out leaves is settled
// by the loop's own rules.
#include "reconstruct/pacer.h"
#include <cstdio>
#include <cstdlib>

namespace recon {

const rule_out_entry rule_out_list[] = {
    {{"no duration can serve", pass_unserved}, asked_after::every_group, group_verdict::found},
    {{"the walk's group passes", pass_walk_groups}, asked_after::any_turn, group_verdict::no_total},
    {{"the floor refuses the estimate", pass_floor_refusals}, asked_after::any_turn, group_verdict::no_duration},
    {{"no low word of the float served in time", pass_unserved_in_float}, asked_after::no_duration, group_verdict::no_duration},
    {{"percentage fails", pass_failing_percentages}, asked_after::no_total, group_verdict::no_total},
    {{"durations fall short", pass_short_durations}, asked_after::no_duration, group_verdict::no_duration},
    {{"durations fall short for every class", pass_short_classes}, asked_after::no_duration, group_verdict::no_duration},
    {{"the durations ahead miss in step", pass_durations_in_step}, asked_after::any_failure, group_verdict::found},
    {{"no whole total in reach of the runs", pass_lone_totals}, asked_after::no_total, group_verdict::no_total},
};
const int rule_out_count = sizeof rule_out_list / sizeof *rule_out_list;
static_assert(sizeof rule_out_list / sizeof *rule_out_list <= most_rule_outs, "one schedule per rule-out");
// The first is asked before every other (see pass_over_failures); the
// second ends only in a run.
constexpr int walk_passes = 1, floor_passes = 2;

namespace {

// About how many of the loop's groups [c, next) holds, its unit of work:
// from c on a group is as wide as the unit of the count's float or that of
// its low word's, whichever is narrower (each count below 2^24 is its own).
double groups_between(std::uint64_t c, std::uint64_t next)
{
    if (next <= c)
        return 0;
    const std::int64_t x = static_cast<std::int64_t>(c) - region_of(c).offset;
    const std::uint64_t magnitude = static_cast<std::uint64_t>(x < 0 ? -x : x);
    const std::uint64_t unit_e = c < exact_below ? 1 : same_float_unit(c);
    const std::uint64_t unit_x = magnitude < exact_below ? 1 : same_float_unit(magnitude);
    return static_cast<double>(next - c) / static_cast<double>(std::min(unit_e, unit_x));
}

// The failures of the kind a rule-out is asked after.
std::uint64_t failures_for(const search_pacer &p, asked_after when)
{
    const std::uint64_t no_total = p.failed[static_cast<int>(group_verdict::no_total)];
    const std::uint64_t no_duration = p.failed[static_cast<int>(group_verdict::no_duration)];
    switch (when) {
    case asked_after::no_total: return no_total;
    case asked_after::no_duration: return no_duration;
    case asked_after::any_failure: return no_total + no_duration;
    default: return 0;
    }
}

// Whether failures of its kind came since the rule-out was last asked.
bool triggered(const search_pacer &p, const rule_out_schedule &sch, asked_after when)
{
    return when == asked_after::any_turn || when == asked_after::every_group || failures_for(p, when) > sch.failed_at;
}

void note_failures(search_pacer &p, group_verdict kind, std::uint64_t groups)
{
    if (kind != group_verdict::found)
        p.failed[static_cast<int>(kind)] += groups;
}

// The schedule after an ask from c to next that spent `spent` steps.
void weigh(search_pacer &p, rule_out_schedule &sch, bool every_turn, std::uint64_t c, std::uint64_t next,
           std::uint64_t spent, bool spent_out)
{
    const pacing &pace = p.pace;
    sch.asked_at = steps_taken;
    if (next > c) {
        // What the loop settles per step; one group per step until it has
        // settled any.
        const double loop_rate =
            p.loop_steps == 0 ? 1 : static_cast<double>(p.loop_groups) / static_cast<double>(p.loop_steps);
        if (groups_between(c, next) >= loop_rate * static_cast<double>(std::max<std::uint64_t>(spent, 1))) {
            sch.wait = 0;
            sch.backoff = 1;
            sch.poor = false;
            if (spent_out && !every_turn)
                sch.budget = std::min(2 * sch.budget, pace.most_budget);
            return;
        }
        sch.poor = true;
        if (!every_turn)
            sch.budget = pace.first_budget;
    } else if (spent_out && !sch.poor && !every_turn) {
        sch.budget = std::min(2 * sch.budget, pace.most_budget);
    } else {
        sch.poor = false;
    }
    sch.wait = std::max(pace.least_wait, spent) * sch.backoff;
    sch.backoff = std::min(2 * sch.backoff, pace.most_backoff);
}

// The first step from which a rule-out asked after failures is due.
void note_heavy_due(search_pacer &p)
{
    std::uint64_t first = UINT64_MAX;
    for (int i = 0; i < rule_out_count; i++) {
        const asked_after when = rule_out_list[i].when;
        if (when != asked_after::any_turn && when != asked_after::every_group)
            first = std::min(first, p.schedules[i].asked_at + p.schedules[i].wait);
    }
    p.heavy_due = first;
}

// Waits are counted in every step the search takes since the ask.
bool due(const rule_out_schedule &sch)
{
    return steps_taken - sch.asked_at >= sch.wait;
}

// The words values the loop tries before the pieces: only the window test,
// and only once the figures are there.
std::uint64_t pass_among_direct_words(search_pacer &p, std::uint64_t c)
{
    while (p.figures && c <= p.last && c - p.s.score < p.pace.direct_words && !window_may_hold(p.s, static_cast<float>(c))) {
        count_turn();
        p.report.before(c - p.s.score + 1, rule_out_list[1].rule.name);
        c++;
    }
    return c;
}

bool prepare_the_pieces(search_pacer &p)
{
    const char *why = nullptr;
    const std::uint64_t from = static_cast<std::uint64_t>(p.s.score) + p.pace.direct_words;
    p.pieces_ready = true;
    if (!prepare_pieces(p.s, from, p.last, &p.pieces, &why)) {
        p.report.before(p.s.score, why);
        return false;
    }
    for (int i = 0; i < p.pieces.count; i++)
        p.runs[i] = runs_of(p.s, p.pieces.pieces[i]);
    for (int i = 0; i < rule_out_count; i++)
        p.schedules[i].asked_at = steps_taken;
    note_heavy_due(p);
    return true;
}

}  // namespace

bool start_pacer(search_pacer &p, std::uint64_t last)
{
    p.last = last;
    for (int i = 0; i < rule_out_count; i++)
        p.schedules[i].budget = rule_out_list[i].when == asked_after::any_turn ? p.pace.groups_per_pass : p.pace.first_budget;
    // Past the words tried directly, the figures: first, so that the window
    // test passes over most of those words at a few float operations each.
    if (p.s.score > p.pace.direct_words) {
        if (!prepare_stretches(&p.s)) {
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
    if (c - score < p.pace.direct_words)
        return pass_among_direct_words(p, c);
    if (!p.pieces_ready && !prepare_the_pieces(p))
        return p.last + 1;
    if (!p.figures || p.pieces.count == 0)
        return p.last + 1;
    for (;;) {
        if (c < p.pieces.from) {
            p.report.before(p.pieces.from - score, "ratio fails and no near hit");
            c = p.pieces.from;
        }
        const piece *pc = p.piece_at < p.pieces.count ? &p.pieces.pieces[p.piece_at] : nullptr;
        if (pc && c > pc->last) {
            pc = piece_from(p.pieces, c);
            p.piece_at = pc ? static_cast<int>(pc - p.pieces.pieces) : p.pieces.count;
        }
        if (!pc || c > p.last) {
            p.report.before(score, "no duration can serve, or the quotients miss");
            return p.last + 1;
        }
        if (c < pc->first) {
            p.report.before(pc->first - score, "no duration can serve");
            c = pc->first;
        }
        const rule_out_context cx{p.s, *pc, p.runs[pc - p.pieces.pieces], p.pace, p.memory};
        bool moved = false;
        auto ask = [&](int i) {
            const rule_out_entry &entry = rule_out_list[i];
            rule_out_schedule &sch = p.schedules[i];
            budget b(sch.budget);
            const std::uint64_t next = std::min(entry.rule.ask(cx, c, b), pc->last + 1);
            weigh(p, sch, entry.when == asked_after::any_turn, c, next, b.spent(), b.spent_out());
            if (entry.when != asked_after::any_turn)
                note_heavy_due(p);
#ifdef RECON_TRACE
            std::fprintf(stderr, "ask %d at %llu -> %llu spent %llu wait %llu budget %llu\n", i, (unsigned long long)c, (unsigned long long)next, (unsigned long long)b.spent(), (unsigned long long)sch.wait, (unsigned long long)sch.budget);
#endif
            sch.failed_at = failures_for(p, entry.when);
            if (next > c) {
                if (i == floor_passes)
                    p.failures += static_cast<std::uint64_t>(groups_between(c, next));
                if (i != walk_passes)
                    note_failures(p, entry.passes, static_cast<std::uint64_t>(groups_between(c, next)));
                p.report.before(next - score, entry.rule.name);
                c = next;
                moved = true;
            }
        };
        // No duration can serve is asked wherever the others would start in
        // a gap between runs: it costs a product or two, and crosses a gap
        // that they would take a group at a time. The walk's group passes,
        // asked first where due, cross the gaps themselves.
        std::uint64_t unserved_at = UINT64_MAX;
        auto ask_unserved = [&] {
            if (c == unserved_at || c > pc->last)
                return;
            budget none(0);
            const std::uint64_t next = std::min(pass_unserved(cx, c, none), pc->last + 1);
            if (next > c) {
                p.report.before(next - score, rule_out_list[0].rule.name);
                c = next;
                moved = true;
            }
            unserved_at = c;
        };
        // The walk's group passes are asked before every group: where they
        // pass nothing they cost about what the loop's own look at the
        // group's percentage does.
        const std::uint64_t refused_before = p.memory.refused_groups, short_before = p.memory.short_groups;
        ask(walk_passes);
        unserved_at = c;
        // Gaps crossed say nothing of why counts fail; refused groups do.
        note_failures(p, group_verdict::no_total, p.memory.refused_groups - refused_before);
        note_failures(p, group_verdict::no_duration, p.memory.short_groups - short_before);
        for (int i = walk_passes + 1; i < rule_out_count && c <= pc->last; i++) {
            const rule_out_entry &entry = rule_out_list[i];
            if (entry.when == asked_after::every_group) {
                ask_unserved();
                if (c <= pc->last)
                    ask(i);
                continue;
            }
            if (entry.when != asked_after::any_turn && entry.when != asked_after::every_group &&
                (steps_taken < p.heavy_due ||
                 p.memory.refused_groups + p.memory.short_groups + p.failures < p.pace.first_failures))
{
#ifdef RECON_TRACE
                std::fprintf(stderr, "brk %d steps %llu due %llu fails %llu\n", i, (unsigned long long)steps_taken, (unsigned long long)p.heavy_due, (unsigned long long)(p.memory.refused_groups + p.failures));
#endif
                break;  // none of the rest is due
}
            if (!triggered(p, p.schedules[i], entry.when) || !due(p.schedules[i]))
                continue;
            ask_unserved();
            if (c <= pc->last)
                ask(i);
        }
        ask_unserved();
        if (!moved)
            return c;
    }
}

void note_failed_group(search_pacer &p, const count_group &g, group_verdict verdict, std::uint64_t steps)
{
#ifdef RECON_TRACE
    std::fprintf(stderr, "eval %llu..%llu verdict %d steps %llu\n", (unsigned long long)g.first, (unsigned long long)g.last, (int)verdict, (unsigned long long)steps);
#endif
    p.loop_steps += steps;
    p.loop_groups++;
    p.failures++;
    (void)g;
    note_failures(p, verdict, 1);
}

}  // namespace recon
