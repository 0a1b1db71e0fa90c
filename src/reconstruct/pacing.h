// Every number the search is tuned by. None of them decides an answer: the
// plain loop settles every count the rule-outs leave, so these trade time
// only (the tests run the search under other values and expect the same
// answers).
#ifndef SCORE_CONVERT_RECONSTRUCT_PACING_H
#define SCORE_CONVERT_RECONSTRUCT_PACING_H

#include <cstddef>
#include <cstdint>

namespace recon {

// The storage of the skip over durations (skip.cpp), which every pacing
// keeps within: its progressions, max_progressions at most
// progression_storage, and its strides, max_stride at most stride_storage
// (a settled mark for each residue of a stride). The skip holds a pacing
// that asks for more to these.
constexpr std::size_t progression_storage = 3200;
constexpr std::uint64_t stride_storage = 32;

struct pacing {
    // False: the plain loop alone, every group settled by its own rules, no
    // rule-out asked (for the tests, which expect the same answers).
    bool rule_outs = true;

    // Scores up to this are searched by the loop alone: for them that is
    // cheaper than working out the figures the rule-outs need.
    std::uint32_t direct_scores = 16;
    // Scores up to this, whose ratio holds from one of the first words
    // values on, are searched by the loop alone first, until it has taken
    // stretch_steps steps (two or three words values, a fraction of what
    // working out the figures takes, which for an error percent a few units
    // below 100 is some hundred steps), and with the rule-outs from there:
    // where the answer comes that early, as it often does for such scores,
    // the figures are not needed. Longer stretches cost more of the entries
    // whose answers come later than they save.
    std::uint32_t stretch_scores = 64;
    std::uint64_t stretch_steps = 8;

    // The race between walking and turning (see pacer.cpp): the budget of
    // the first walk of a piece and of a walk after turns, in steps, and
    // the most that doubling may give one; the turns after the first walk
    // that lost, doubling up to most_walk_gap; the groups of one run a walk
    // may look at before the run counts as too wide for it.
    std::uint64_t first_walk = 256;
    std::uint64_t most_walk = 1ull << 22;
    std::uint64_t first_walk_gap = 4;
    std::uint64_t most_walk_gap = 1ull << 20;
    std::uint64_t wide_run_groups = 64;
    // The walk's percentage stretch along a run: asked where the run holds
    // at least stretch_groups groups, and after one that passed fewer than
    // stretch_least, not for the next stretch_rest groups.
    std::uint64_t stretch_groups = 16;
    std::uint64_t stretch_least = 8;
    std::uint64_t stretch_rest = 16;
    // After this many counts in a row (groups from 2^24 on) whose windows
    // the cheap test finds empty to a run's end, the walk asks for the next
    // window that may hold a total in bulk (a few hundred instructions, some
    // 30 counts' tests).
    std::uint64_t empty_windows_before_bulk = 64;

    // A walk asks each of the other rule-outs after this many failures of
    // its kind, then (short durations and failing percentages: after half
    // the last wait where the ask paid, twice it where it did not; the
    // skip and the lone totals: after this many more where it paid, twice
    // as many in all where it did not): asked early, they find the long
    // stretches sooner; asked often, they cost realistic entries, whose
    // answers the walk reaches by itself.
    std::uint64_t first_failures = 32;

    // Budgets of one ask, in steps: the first, and the most that doubling
    // may reach.
    std::uint64_t first_budget = 2048;
    std::uint64_t most_budget = 32768;
    // One ask of the classes of totals needs them all (up to 1024, a few
    // to a few dozen steps each): it gets this budget (the asks that pass
    // counts take up to about 5,000); larger, the classes help more
    // entries and cost more of those they do not help (see ask_classes).
    std::uint64_t class_budget = 8192;
    // Classes can cost hundreds of steps each where their strips are long:
    // after this many, an ask whose classes so far, times their number,
    // would outrun its budget gives up (at once, not at the budget's end).
    std::uint64_t class_sample = 1;
    // Where the walk's failures are all of one kind, the rule-out for the
    // other kind is asked too, once the others have taken first_budget
    // steps and, after an ask of it that passed nothing or passed counts
    // more slowly than the walk, this many times what that ask spent: so
    // it costs at most about 1 / cross_wait of an entry it does not help,
    // and an entry it helps waits a budget for it.
    std::uint64_t cross_wait = 64;

    // A skip over durations pays while it passes a duration for at most
    // this many steps, and so do the lone totals for this many; a skip of
    // no more than nearest_stop durations does not count.
    std::uint64_t skip_steps_per_duration = 32;
    std::uint64_t totals_steps_per_duration = 16;

    // The pacer's weights, in steps (a bisection probe: a float division or
    // two and a comparison), for what the rule-outs do that costs more or
    // less than a probe: the cheap window test of one count costs about
    // half a probe; a range test of short durations about six probes, one
    // of failing percentages two, setting up a percentage stretch eight,
    // and the floor's look at one group three.
    std::uint64_t cheap_tests_per_step = 2;
    std::uint64_t duration_test_steps = 6;
    std::uint64_t percentage_test_steps = 2;
    std::uint64_t stretch_set_up = 8;
    std::uint64_t floor_group_steps = 3;

    // The floor's jumps over refused groups: after one that passed fewer
    // than jump_least groups, the next jump_rest groups go without.
    std::uint64_t jump_least = 8;
    std::uint64_t jump_rest = 16;

    // The skip over durations: its strides (durations over which the runs
    // move on by a whole number of groups), the progressions of groups one
    // stretch may ask (at most max_progressions, its storage), how many
    // stretches one ask may take, how far a stretch may reach (as a
    // multiple of the least), the steps one progression's set-up is charged,
    // the turns each progression may take, the durations a progression may
    // go unserved before it is asked again, the durations of each turn of
    // its stops, and how near a stop must lie to end the ask at once.
    std::uint64_t max_stride = stride_storage;
    std::size_t max_progressions = progression_storage;
    int stretches_per_ask = 64;
    double most_span = 16;
    std::uint64_t progression_set_up = 4;
    int turns_per_progression = 16;
    std::uint64_t unserved_before_asking_again = 64;
    std::uint64_t durations_per_stop = 16;
    std::uint64_t nearest_stop = 8;

    // Whole totals one ask of the totals in turn may take.
    std::uint64_t totals_per_ask = 4096;
};

}  // namespace recon

#endif
