// Rebuilding whole counts from the stored single-precision figures.
//
// The search is defined one words value at a time: for each, an estimate G of
// the total, the percentage P(T) = (1 - e / T) x 100 over T = G .. G + 999,
// and a duration search over d = 1 .. 99999. Done literally that is up to
// 2^32 x 1000 x 99999 steps. This file gives the same answer for every entry
// by using what the arithmetic guarantees (monotone steps, whole runs of words
// values that share every figure) instead of trying each case.
//
// The work per entry, loop by loop. A bisection over at most 2^64 values
// takes at most 65 probes, a gallop at most twice that; search_work counts
// rule evaluations, probes and turns, and the audit tests check them.
//  1. The figures (prepare_stretches, for scores above 16): three gallops
//     over the float keys, from the factor, for the acceptable quotients;
//     two from rate +- 0.01 for its window; one gallop over the durations
//     for the duration bound.
//  2. Words 0 to 15 one by one: the window test (a few double operations),
//     and where it passes one percentage rule and one duration rule; then
//     the quotient cut: one bisection over the counts (quotients_miss).
//  3. The pieces: at most 4 regions of low words times 3 signs, each with two
//     gallops for its servable low words.
//  4. In each piece, search_counts goes on in two ways, both exact, taking
//     whichever passed more counts per unit of work last (see there):
//     a. The walk (walk_durations), one turn per duration, in the order the
//        counts come in: durations only grow along a piece for positive low
//        words (shrink for negative ones), as the first duration of a count
//        only grows with it, so at most 99999 walk turns per piece, proven.
//        A turn costs two products for the run's reach, a pass of a few
//        operations per count or group over those whose window of totals
//        holds no whole number (at most 0.0201 d + 5 counts), for a run of
//        16 groups or more from 2^24 one percentage stretch (estimate_stretch,
//        as in the jump below) now and then, and at most 64 groups of equal
//        floats looked at: each either refused by the floor on its estimate
//        alone (two or three divisions, and now and then past_floor_shortfall's
//        jump; below 2^31 - 999 a gallop over the counts whose bound G + 999
//        the floor refuses, one stretch as the bound only grows, and from
//        2^34 on, for a floor of 0 or less, one over the low words below it
//        up to the next multiple of 2^32 past G - 2^31) or a window
//        test, at most two floor steps (past_floor_shortfall:
//        two divisions each), one percentage rule (at most 999 / unit + 2
//        divisions for estimates from 2^24) and, where all pass, two to four
//        divisions (may_be_served) and first_served. A wider run ends the
//        walk. A group of positive words that fails for every duration
//        settles its counts past the run too, and the walk moves on to the
//        first run beyond them. Past 64, 128, 256, ... failures of a kind the
//        walk asks one stretch rule-out (below) whether it passes over more
//        than the next 8 runs: at most about 40 such asks a piece. Past 64,
//        128, ... failures in all (or 64 more after a skip) it asks
//        next_duration_candidate whether the runs ahead miss the candidates
//        in step: at most 64 stretches of durations, each at most 3200
//        progressions (the run's width in groups plus 3, for each of the
//        durations of a stride of at most 32), each at most 16 turns of a
//        percentage stretch (for positive words with the floor's need as a
//        third bound on the totals) and a floor stretch (first_floor_pass:
//        at most 64 strips), then a test per duration of the stops in order
//        (may_be_served and one percentage rule, or a gallop over the
//        durations where the group lies below the runs by more than the
//        rounding, an affine bound), the progression that stops first taken
//        from a heap (log2 3200 < 12 steps), at least 16 of its durations a
//        turn; a stretch spans up to 16 times the
//        durations over which the progressions widen by one group, while
//        the budget left may cover it; an ask gives up once it has spent
//        2048 probes (up to 32768 after asks that ran out of them while
//        asking a stretch's progressions, or that spent them all on a skip
//        passing a duration for at most 32 probes; a skip that pays less
//        keeps the next ask's budget at 2048), or one stretch past that, whose
//        tests may spend as much again as asking its progressions took,
//        keeping what it settled.
//        Likewise, for positive words where the whole totals are few next
//        to the groups, next_total_candidate takes at most 4096 totals an
//        ask (asked again soon only where it passed over a duration for at
//        most 16 probes). So the walk's turns stay at most 99999 a piece, and
//        a skip only takes some away.
//     b. The stretch turns. A turn starts at the first count of a servable
//        run, at a count the percentage jump returned, or just past a
//        duration rule-out, and costs:
//     - one percentage rule (chosen_total: at most 21 percentages);
//     - if that fails, a gallop of range rule-outs (percentages_fail, a
//       few float operations each), then the percentage jump
//       (next_window_candidate). The jump's loop covers the rest of a
//       binade of e, of the estimate or of the lowest total in the window
//       per turn, so at most 3 turns per binade of e (10 binades, and below
//       2^24 at most 25 for the totals'); each turn is a bisection and
//       either Euclid's algorithm (first_with_whole_between, depth below
//       120) or at most 3 strips (first_in_strip: a gallop of at most 2 x 24
//       counts, each two floor sums of at most about 60 steps);
//     - if it passes, a duration limit (a gallop), the counts of its group
//       that a duration serves (first_served: at most 64 durations, each a
//       bisection, or at most 1024 counts of one float, each a duration
//       rule), a gallop of duration rule-outs (each at most two duration
//       bisections) and, for a factor that is a power of two, the rule-out
//       by classes of totals (at most 256 classes, each a duration limit and
//       one strip over the durations).
//     The runs come from next_servable, whose duration only grows along a
//     piece: at most 99999 runs, and at most 99999 turns of its own loop.
//  So the work is a fixed part (1 to 3: some hundreds of probes) plus a
//  bounded cost per turn, and where runs are narrow (at most 64 groups per
//  duration) the walk alone would settle a piece in at most 99999 turns.
//  What is not proven small is the number of stretch turns: at most the
//  servable runs (99999 per piece), plus the counts the jump returns that
//  then fail (their window of totals holds a float the scan does not
//  reach), plus the duration rule-outs that end inside a run; in general the
//  last two are bounded only by the floats of e, about 2^24 per piece. The
//  choice between the two ways keeps the stretch turns to those that pass
//  counts faster than the walk, or that measure it (one after each walk,
//  and 4, 8, 16, ... after a walk that lost), but that is measured, not
//  proven: the audit tests hold the slowest entries known to a budget.
#include "legacy_record.h"
#include "reconstruct/pacer.h"

using namespace recon;

bool ratio_ok(std::uint32_t score, std::uint32_t words)
{
    // No words cannot go with a score; 20 x words needs more than 32 bits.
    return words != 0 && static_cast<std::uint64_t>(score) < 20 * static_cast<std::uint64_t>(words);
}

std::uint32_t find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate)
{
    return duration_for(low_word_as_float(correct), low_word_as_float(total), rate, total_rate + -0.3f);
}

std::optional<reconstruction> reconstruct_words(const legacy_record &record, std::uint32_t words)
{
    entry_search s;
    if (words >= record.score || !prepare_words(record, &s))
        return std::nullopt;
    return try_words(s, words);
}

namespace {

// The plain loop: every group of counts in order, each settled by the rules
// of one words value, the first that succeeds giving the answer. Before
// each group the pacer asks the rule-outs, and goes on from the first count
// none of them rules out.
std::optional<reconstruction> search_entry(const legacy_record &record, search_observer *observer, const pacing &pace)
{
    entry_search s;
    stretch_report report{observer, 0};
    if (!prepare_words(record, &s)) {
        report.before(record.score, "no percentage or rate can match");
        return std::nullopt;
    }
    const std::uint64_t first = record.score, last = first + (record.score - 1);
    search_pacer pacer(pace, s, report, last);
    if (!start_pacer(pacer, last))
        return std::nullopt;
    for (std::uint64_t c = first; c <= last;) {
        c = pass_over_failures(pacer, c);
        if (c > last)
            break;
        const count_group g = group_at(s, c, last);
        const group_outcome outcome = evaluate_group(s, g, pacer.memory.totals);
        if (outcome.verdict == group_verdict::found)
            return reconstruction{outcome.total, static_cast<std::uint32_t>(c - first), outcome.duration};
        report.before(g.last - first + 1, "tried");
        note_failed_group(pacer, g, outcome.verdict);
        c = g.last + 1;
    }
    report.before(record.score, "tried");
    return std::nullopt;
}

}  // namespace

std::optional<reconstruction> recon::reconstruct_paced(const legacy_record &record, search_observer *observer,
                                                       const pacing &pace)
{
    work_counted = search_work{};
    std::optional<reconstruction> found = search_entry(record, observer, pace);
    if (observer)
        observer->work_done(work_counted);
    return found;
}

std::optional<reconstruction> reconstruct(const legacy_record &record, search_observer *observer)
{
    static const pacing defaults{};
    return reconstruct_paced(record, observer, defaults);
}
