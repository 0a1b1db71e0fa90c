// The pacer: which rule-out the search asks when, and with what budget.
#ifndef SCORE_CONVERT_RECONSTRUCT_PACER_H
#define SCORE_CONVERT_RECONSTRUCT_PACER_H

#include "reconstruct/ruleouts.h"

namespace recon {

// The race between the two ways on through a piece: walking (the walk's
// group passes, with the other rule-outs asked now and then, as failures
// mount) and turning (the loop settles group after group, with the rule-out
// for each failure asked after it). Each goes on while it passes more
// counts per step than the other did last.
struct pacer_race {
    bool walking = true;
    std::uint64_t walk_budget = 0;  // steps of the next walk
    std::uint64_t walk_gap = 0;     // turns before walking again, after a walk that lost
    std::uint64_t turns_left = 0;
    double walk_pace = -1, turn_pace = -1;  // counts per step of the last of each
    std::uint64_t stint_from = 0, stint_steps = 0;  // where the turns began
    // The failures at which the walk next asks each of the others: after
    // failures of their kind (groups the walk's passes refused for their
    // durations or for their percentage).
    std::uint64_t next_short = 0, next_percentage = 0, next_skip = 0, next_totals = 0;
    // The failures of each kind before the walk next hands back for it.
    std::uint64_t short_wait = 0, percentage_wait = 0;
    std::uint64_t skip_budget = 0;
    std::uint64_t classes_due = 0;  // the steps taken before the classes are asked again
    // The steps taken before the walk asks short durations where it hands
    // back for percentages, and failing percentages where it hands back for
    // durations (see cross_ask).
    std::uint64_t short_due = 0, percentage_due = 0;
    bool skip_poor = false;  // the last skip passed too few durations for its steps
};

struct search_pacer {
    search_pacer(search_state &st_, const pacing &pacing_, entry_search &s_, stretch_report &report_,
                 std::uint64_t last_)
        : st(st_), pace(pacing_), s(s_), report(report_), last(last_)
    {
    }
    search_state &st;  // the entry's counts, whose steps the pacer times its asks by
    const pacing &pace;
    entry_search &s;  // its figures are worked out by start_pacer
    stretch_report &report;
    std::uint64_t last;  // the last count of the entry
    bool figures = false, pieces_ready = false;
    int piece_at = -1;  // the piece the last count asked about lay in
    piece_table pieces;
    duration_runs runs[most_pieces];  // the runs of each piece
    rule_out_memory memory{};
    walk_exchange walk{};  // the marks it sets for the walk's passes, and what they tell it
    pacer_race race{};
    group_verdict last_verdict = group_verdict::found;  // of the group the loop settled last, found if none since
};

// Sets the pacer up for the entry; false when no words value can succeed
// (reported to the observer).
bool start_pacer(search_pacer &p, std::uint64_t last);

// Asks the rule-outs the pacing allows at c, reporting what they pass over,
// and returns the first count from c that none of them rules out; once
// start_pacer has worked out the figures (p.figures), which the loop alone
// goes without.
std::uint64_t pass_over_failures(search_pacer &p, std::uint64_t c);

// The search under other pacing than the defaults (reconstruct.cpp): the
// same answers, in other time.
std::optional<reconstruction> reconstruct_paced(const legacy_record &record, search_observer *observer,
                                                const pacing &pace);

// For the tests: rule-out `which` asked alone at count c of the record, the
// search set up as the loop sets it up, with the given steps, memory and
// (for the walk's passes) marks and tally: its answer, and c's piece; the
// observer is told what the walk's arguments pass over, each under its own
// name. Nothing where c lies in no piece (the loop passes over such counts
// before it asks any rule-out).
struct lone_ask {
    std::uint64_t answer;
    piece in;
};
std::optional<lone_ask> ask_alone(const legacy_record &record, const pacing &pace, int which, std::uint64_t c,
                                  std::uint64_t steps, rule_out_memory memory, walk_exchange walk,
                                  search_observer *observer = nullptr);

// Tells the pacer that the loop settled group g, failing so. Only with the
// figures, and so after pass_over_failures in the same turn of the loop,
// which leaves piece_at at a piece or ends the loop.
void note_failed_group(search_pacer &p, const count_group &g, group_verdict verdict);

}  // namespace recon

#endif
