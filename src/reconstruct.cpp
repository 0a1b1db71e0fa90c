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
#include "reconstruct/ruleouts.h"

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

std::optional<reconstruction> search_entry(const legacy_record &record, search_observer *observer)
{
    entry_search s;
    stretch_report report{observer, 0};
    const std::uint32_t last_words = record.score - 1;
    if (!prepare_words(record, &s)) {
        report.before(record.score, "no percentage or rate can match");
        return std::nullopt;
    }
    // The first words values one by one: for scores up to 16 that is the
    // whole search, cheaper than working out what can be passed over. For
    // larger scores the figures come first, so that the window of totals
    // (window_may_hold) passes over most of those values at a few float
    // operations each. Past them the walk and the jumps find even real
    // entries, found at small words values, sooner than trying each value.
    const std::uint32_t direct = std::min<std::uint32_t>(record.score, 16);
    const bool prepared = direct < record.score;
    if (prepared && !prepare_stretches(&s)) {
        report.before(record.score, "no percentage can match");
        return std::nullopt;
    }
    for (std::uint32_t words = 0; words < direct; words++) {
        const std::uint64_t correct = static_cast<std::uint64_t>(record.score) + words;
        if (!prepared || window_may_hold(s, static_cast<float>(correct)))
            if (std::optional<reconstruction> found = try_words(s, words))
                return found;
        report.before(words + 1ull, "tried");
    }
    if (!prepared)
        return std::nullopt;

    // Below the ratio limit only a near hit counts.
    std::uint64_t from = static_cast<std::uint64_t>(record.score) + direct;
    if (!s.near_possible) {
        if (s.ratio_from > last_words) {
            report.before(record.score, "ratio fails and no near hit");
            return std::nullopt;
        }
        from = std::max<std::uint64_t>(from, static_cast<std::uint64_t>(record.score) + s.ratio_from);
        report.before(from - record.score, "ratio fails and no near hit");
    }
    const std::uint64_t last = static_cast<std::uint64_t>(record.score) + last_words;
    const std::uint64_t miss_from = first_true(from, last, [&](std::uint64_t c) { return quotients_miss(s, c); });

    for (const low_word_region &r : low_word_regions) {
        if (r.first > last || r.last < from)
            continue;
        for (int sign = 0; sign < 3; sign++) {
            // Low words grow with correct inside a region: zero, then positive;
            // or negative only.
            const bool negative_region = r.offset > static_cast<std::int64_t>(r.first);
            std::int64_t vlo, vhi;
            if (sign == 0) {
                if (negative_region || !within_rate(0.0f, s.rate))
                    continue;
                vlo = vhi = 0;
            } else if ((sign == 2) != negative_region || !servable_words(s, negative_region, &vlo, &vhi)) {
                continue;
            }
            std::uint64_t c_lo = std::max<std::uint64_t>(static_cast<std::uint64_t>(vlo + r.offset), from);
            std::uint64_t c_hi = std::min<std::uint64_t>(static_cast<std::uint64_t>(vhi + r.offset), miss_from - 1);
            c_hi = std::min(c_hi, r.last);
            if (c_lo > c_hi || c_lo > last)
                continue;
            report.before(c_lo - record.score, "no duration can serve");
            if (std::optional<reconstruction> found = search_counts(s, r, c_lo, c_hi, report))
                return found;
        }
    }
    report.before(record.score, "no duration can serve, or the quotients miss");
    return std::nullopt;
}

}  // namespace

std::optional<reconstruction> reconstruct(const legacy_record &record, search_observer *observer)
{
    work_counted = search_work{};
    std::optional<reconstruction> found = search_entry(record, observer);
    if (observer)
        observer->work_done(work_counted);
    return found;
}
