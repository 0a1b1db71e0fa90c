// The pacer: which rule-out the search asks when, and with what budget.
#ifndef SCORE_CONVERT_RECONSTRUCT_PACER_H
#define SCORE_CONVERT_RECONSTRUCT_PACER_H

#include "reconstruct/ruleouts.h"

namespace recon {

// When a rule-out is asked.
enum class asked_after {
    every_group,  // before every group the loop settles, unscheduled: it costs a product or two
    any_turn,     // before every group the loop settles, when its wait is over
    no_total,     // after a group whose percentage failed
    no_duration,  // after a group whose durations failed
    any_failure,  // after either
};

struct rule_out_entry {
    rule_out rule;
    asked_after when;
    group_verdict passes;  // what the counts it passes over fail by, for the triggers after it
};

// The rule-outs in the order the pacer asks them (the cheapest first).
extern const rule_out_entry rule_out_list[];
extern const int rule_out_count;

// What the pacer keeps of one rule-out's asks.
struct rule_out_schedule {
    std::uint64_t asked_at = 0;  // steps_taken when last asked
    std::uint64_t wait = 0;      // steps before it is asked again
    std::uint64_t backoff = 1;
    std::uint64_t budget = 0;  // steps the next ask may spend
    bool poor = false;         // its last ask that moved on paid less than the loop
    std::uint64_t failed_at = 0;  // the failures of its kind when it was last asked
};

constexpr int most_rule_outs = 9;

struct search_pacer {
    search_pacer(const pacing &pacing_, entry_search &s_, stretch_report &report_, std::uint64_t last_)
        : pace(pacing_), s(s_), report(report_), last(last_)
    {
    }
    const pacing &pace;
    entry_search &s;  // its figures are worked out by start_pacer
    stretch_report &report;
    std::uint64_t last;  // the last count of the entry
    bool figures = false, pieces_ready = false;
    int piece_at = 0;  // the piece the last count asked about lay in
    piece_table pieces{};
    duration_runs runs[12] = {};
    rule_out_memory memory{};
    rule_out_schedule schedules[most_rule_outs] = {};
    // What the loop's own evaluations spent and settled, for weighing the
    // rule-outs against them.
    std::uint64_t loop_steps = 0, loop_groups = 0;
    // Failures met of each kind (indexed by group_verdict: none for found),
    // by the loop or by the rule-outs that pass over counts.
    std::uint64_t failed[3] = {0, 0, 0};
    std::uint64_t heavy_due = 0;  // steps_taken from which one asked after failures may be due
    std::uint64_t failures = 0;   // groups the loop settled and the floor's passes refused
};

// Sets the pacer up for the entry; false when no words value can succeed
// (reported to the observer).
bool start_pacer(search_pacer &p, std::uint64_t last);

// Asks the rule-outs the pacing allows at c, reporting what they pass over,
// and returns the first count from c that none of them rules out.
std::uint64_t pass_over_failures(search_pacer &p, std::uint64_t c);

// Tells the pacer that the loop settled group g, failing, with the steps
// the evaluation took.
void note_failed_group(search_pacer &p, const count_group &g, group_verdict verdict, std::uint64_t steps);

}  // namespace recon

#endif
