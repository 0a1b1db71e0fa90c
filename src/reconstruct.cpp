// Rebuilding whole counts from the stored single-precision figures: the
// search's entry (reconstruct, reconstruct_words, find_duration, ratio_ok)
// and its plain loop. Its pieces live in src/reconstruct/.
//
// The rules. For each words value in turn, with correct = score + words:
// an estimate G of the total from the error percent, the percentage
// (1 - correct / T) 100 over T = G .. G + 999 for the chosen total, and a
// duration search over d = 1 .. 99999 against the rate and the floor (the
// total rate less 0.3). The first words value that gets a total and a
// duration is the answer. word_rules.cpp holds these rules for one count.
//
// The loop (search_entry, below). Counts that share the float of correct,
// the float of its low word (the game's 32 bits, read as signed) and the
// side of the ratio limit get the same outcome: the loop takes these groups
// in order (group_at, groups.h) and settles each once by the rules
// (evaluate_group). Alone it gives the literal answer for every entry; it
// takes seconds where the score is near 2^32.
//
// The promise (ruleouts.h). Before each group the pacer asks rule-outs at
// the first count c not settled. Each answers c' >= c such that every count
// in [c, c') fails, at most one past c's piece, and c itself where it does
// not apply or its budget ran out; the loop reports [c, c') to the
// observer under the rule-out's name and goes on from c'. The rule-outs,
// each named once in RECON_RULE_OUTS (ruleouts.h: its enumerator, its
// function pass_<name> and its report name), in the pacer's order, each
// opening its file with its argument:
//   unserved             servable.cpp    counts between the runs of durations
//   walk_groups          walk_passes.cpp the groups of the runs one after another, by cheap tests
//   floor_refusals       floor.cpp       groups whose estimate the floor refuses
//   unserved_in_float    servable.cpp    low words of one float that no duration serves in time
//   failing_percentages  percentage.cpp  stretches whose quotients miss the acceptable ones
//   short_durations      durations.cpp   stretches whose first durations outrun the floor
//   short_classes        durations.cpp   the same by classes of totals (power-of-two factors)
//   durations_in_step    skip.cpp        stretches of durations whose runs hold no group that can pass
//   lone_totals          totals.cpp      whole totals in turn, where they are few
// The walk's passes go by several arguments (RECON_WALK_ARGUMENTS, given at
// the top of walk_passes.cpp), and report what each passes over under its
// own name ("the walk: ..."): the gaps between the runs, empty windows of
// totals, the windows ahead in bulk, a stretch of estimates along a run,
// the floor's refusal of the estimate, a window out of the scan's reach,
// no chosen total, the floor's refusal of the chosen total, and counts no
// duration serves in time.
// Their shared pieces: kernels.cpp (integer kernels), figures.cpp (an
// entry's figures: acceptable quotients, rate window), groups.cpp and
// groups.h (groups, low-word regions, pieces, the loop's evaluation of a
// group), bits.h (the entry's state, bisection, float keys and exponents,
// checked conversions).
//
// The state (search_state, bits.h). One for each entry, passed down to
// every piece that counts or caches: the work the observer is told of,
// which only measures; the pacer's step clock, which every budget is a
// window on (budget, ruleouts.h); and the caches of the pieces (the chosen
// totals, estimate_stretch's slopes, a duration limit). Nothing else in
// the search lasts from one call to the next, so an entry takes the same
// path whatever was searched before it. The rule-outs keep their guesses
// in rule_out_memory; the pacer's marks, where the walk's passes hand back
// to it, and what they tell it back are the pacer's (walk_exchange).
//
// The pacing (pacer.cpp, every number in pacing.h): which rule-out is asked
// when and with what budget. It decides time only.
//
// The cost. The loop turns at most once per group; each turn evaluates one
// group (a scan of at most 21 percentages, or of the floats from G that the
// scan reaches, one gallop over the durations and one floor test) and
// first lets the pacer ask, granting at most one walk (first_walk to
// most_walk steps) and a handful of asks of at most most_budget steps
// (class_budget for the classes) for each piece it crosses; what an ask
// may do past its last look at the budget is bounded in its file. So an
// entry costs at most its groups evaluated times a fixed cost plus those
// grants; the rule-outs keep the groups evaluated few, which is measured
// (the benchmark, and the budgets of tests/slow_entries.txt), not proven.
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
    search_state st;
    return duration_for(st, low_word_as_float(correct), low_word_as_float(total), rate, total_rate + -0.3f);
}

std::optional<reconstruction> reconstruct_words(const legacy_record &record, std::uint32_t words)
{
    search_state st;
    entry_search s;
    if (words >= record.score || !prepare_words(record, &s))
        return std::nullopt;
    return try_words(st, s, words);
}

namespace {

// The plain loop: every group of counts in order, each settled by the rules
// of one words value, the first that succeeds giving the answer. Before
// each group the pacer asks the rule-outs, and goes on from the first count
// none of them rules out: from the first group, or for small scores once
// the loop alone has taken a stretch (pacing.h).
std::optional<reconstruction> search_entry(search_state &st, const legacy_record &record, search_observer *observer,
                                           const pacing &pace)
{
    entry_search s;
    stretch_report report{observer, 0};
    if (!prepare_words(record, &s)) {
        report.before(record.score, "no percentage or rate can match");
        return std::nullopt;
    }
    const std::uint64_t first = record.score, last = first + (record.score - 1);
    search_pacer pacer(st, pace, s, report, last);
    // For the scores the loop searches alone at first, the pacer is started
    // once the loop has taken its stretch.
    bool started = !(pace.rule_outs && record.score > pace.direct_scores && record.score <= pace.stretch_scores);
    if (started && !start_pacer(pacer, last))
        return std::nullopt;
    for (std::uint64_t c = first; c <= last;) {
        if (!started && st.steps >= pace.stretch_steps) {
            started = true;
            if (!start_pacer(pacer, last))
                return std::nullopt;
        }
        if (pacer.figures) {
            c = pass_over_failures(pacer, c);
            if (c > last)
                break;
        }
        const count_group g = group_at(s, c, last);
        const group_outcome outcome = evaluate_group(st, s, g);
        if (outcome.verdict == group_verdict::found)
            return reconstruction{outcome.total, static_cast<std::uint32_t>(c - first), outcome.duration};
        report.before(g.last - first + 1, "tried");
        if (pacer.figures)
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
    search_state st;
    std::optional<reconstruction> found = search_entry(st, record, observer, pace);
    if (observer)
        observer->work_done(st.work);
    return found;
}

std::optional<reconstruction> reconstruct(const legacy_record &record, search_observer *observer)
{
    static const pacing defaults{};
    return reconstruct_paced(record, observer, defaults);
}
