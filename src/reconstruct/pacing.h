// Every number the search is tuned by. None of them decides an answer: the
// plain loop settles every count the rule-outs leave, so these trade time
// only (the tests run the search under other values and expect the same
// answers).
#ifndef SCORE_CONVERT_RECONSTRUCT_PACING_H
#define SCORE_CONVERT_RECONSTRUCT_PACING_H

#include <cstddef>
#include <cstdint>

namespace recon {

struct pacing {
    // Words values the loop tries before the figures for the rule-outs are
    // worked out: for scores up to this, that is the whole search, and
    // cheaper than the figures.
    std::uint32_t direct_words = 16;

    // Groups a pass over empty windows or floor refusals takes in one ask
    // before it hands back to the loop.
    std::uint64_t groups_per_pass = 64;

    // The floor's jumps over refused groups: after one that passed fewer
    // than jump_least groups, the next jump_rest groups go without.
    std::uint64_t jump_least = 8;
    std::uint64_t jump_rest = 16;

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

    // A rule-out whose ask did not pay (it passed over fewer groups per step
    // than the loop settles) is asked again once the loop has spent at least
    // this many steps, or what that ask cost if more, times a backoff that
    // doubles with each ask in a row that did not pay, up to most_backoff.
    std::uint64_t least_wait = 64;
    // The groups that fail (settled by the loop, or refused by the walk's
    // group passes or the floor's) before any rule-out asked after failures
    // is: most entries end sooner.
    std::uint64_t first_failures = 64;
    std::uint64_t most_backoff = 1ull << 20;

    // Budgets of one ask, in steps: the first, and the most that doubling
    // may reach. An ask that spent its budget and paid doubles the next.
    std::uint64_t first_budget = 2048;
    std::uint64_t most_budget = 32768;

    // The skip over durations: its strides (durations over which the runs
    // move on by a whole number of groups), the progressions of groups one
    // stretch may ask (at most max_progressions, its storage), how many
    // stretches one ask may take, how far a stretch may reach (as a
    // multiple of the least), the steps one progression's set-up is charged,
    // the turns each progression may take, the durations a progression may
    // go unserved before it is asked again, the durations of each turn of
    // its stops, and how near a stop must lie to end the ask at once.
    std::uint64_t max_stride = 32;
    std::size_t max_progressions = 3200;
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

// The largest progression storage any pacing may use.
constexpr std::size_t progression_storage = 3200;

}  // namespace recon

#endif
