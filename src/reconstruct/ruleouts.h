// The rule-outs: parts of the search that pass over counts that fail, each
// behind one promise, and the pieces they are built from.
//
// A rule-out is asked at a count c, the first the search has not settled,
// and answers c' >= c such that every count in [c, c') fails. c' = c is no
// help; it is also what a rule-out answers when it does not apply, or when
// its budget is spent before it settled anything. It never answers past one
// beyond the last count of c's piece. Each opens, in its file, with the
// argument for why every count it passes over fails.
#ifndef SCORE_CONVERT_RECONSTRUCT_RULEOUTS_H
#define SCORE_CONVERT_RECONSTRUCT_RULEOUTS_H

#include "reconstruct/groups.h"
#include "reconstruct/kernels.h"
#include "reconstruct/pacing.h"

namespace recon {

// What an ask may spend, in steps of the entry's clock (search_state), and
// what it spent. A rule-out reads it at the points where it may stop.
struct budget {
    search_state &st;
    std::uint64_t start, limit;
    budget(search_state &st_, std::uint64_t steps) : st(st_), start(st_.steps), limit(steps) {}
    std::uint64_t spent() const { return st.steps - start; }
    bool spent_out() const { return spent() >= limit; }
    std::uint64_t left() const { return spent_out() ? 0 : limit - spent(); }
    // Steps for work the measure does not count (see search_state).
    void charge(std::uint64_t steps) const { st.steps += steps; }
};

// The runs of successive durations over one piece. For low words x and a
// rate window of one sign, the counts that duration d serves are those with
// x / d rounded in the window: for positive words they lie within
// [d from_per_d, d to_per_d] + offset, and for negative words too (both
// factors negative). The factors are the window's rounding bounds (which
// take the quotient's rounding) widened by 2^-23, for the float of x (off
// by at most 2^-24 |x|, covered twice); the 2 counts at each end cover the
// double arithmetic of from and to. Along the
// piece the runs come in the order of d: growing d for positive words,
// shrinking d for negative ones (x / d moves towards zero as d grows).
struct duration_runs {
    bool usable;  // the low words and the window share a sign, and the window is finite
    bool negative;
    double from_per_d, to_per_d, offset;
    double durations_per_count;  // 1 / |to_per_d|: how far on the runs' ends move by a count
    std::uint64_t bound;  // the longest duration any total allows
    double from(std::uint64_t d) const { return count_as_double(d) * from_per_d - 2 + offset; }
    double to(std::uint64_t d) const { return count_as_double(d) * to_per_d + 2 + offset; }
    // The last answer of first_run_reaching, where the next search starts:
    // the counts asked about only grow, and so the answers move one way.
    mutable std::uint64_t asked = 0, reaching = 0;
};
duration_runs runs_of(const entry_search &s, const piece &p);

// The first duration in the runs' order whose run reaches count c (its end
// to(d) is at least c): none before it holds c or any count after c. So
// every count from c on has a first duration of at least it (positive
// words) or at most it (negative words). Asked only for usable runs and a
// count up to one past its piece, which some duration from 1 to the bound
// reaches: the piece's low words x are servable (servable_words),
// so for positive words x / bound rounds to win_hi at most, x lies below
// bound rate_above (1 + 2^-24), and the run of the bound ends past x + 1;
// for negative words x rounds to win_hi at most, x lies below
// win_hi (1 - 2^-24) < rate_above (1 - 2^-23), and the run of 1 ends past
// x + 1.
std::uint64_t first_run_reaching(const duration_runs &w, std::uint64_t c);

// first_run_reaching(w, c) where the run of d, in the runs' order, ends
// before c. The runs' ends move on by |to_per_d| a duration, so the first
// to reach c lies about (c - to(d)) / |to_per_d| durations on: where that
// is a few, the next runs are tried in turn, a product each (most often the
// next reaches c, where the rate is 1 or more); further, a product or two
// on either side of the guess tell which it is. The runs end in order, so
// the first of those after d that reaches c is the first of all. d is a
// run from 1 to the bound: the answer of first_run_reaching, or of this,
// for a count of the piece, which some run reaches.
inline std::uint64_t run_reaching_after(const duration_runs &w, std::uint64_t d, std::uint64_t c)
{
    constexpr double few_runs = 4;
    const double x = count_as_double(c);
    const std::uint64_t step = w.negative ? UINT64_MAX : 1;  // on in the runs' order, modulo 2^64
    const std::uint64_t end = w.negative ? 0 : w.bound + 1;  // past the last run
    if (w.durations_per_count <= few_runs) {
        for (std::uint64_t next = d + step, i = 0; next != end && i <= few_runs; next += step, i++)
            if (w.to(next) >= x)
                return next;
        return first_run_reaching(w, c);
    }
    const std::uint64_t on = whole_in((x - w.to(d)) * w.durations_per_count, 1, w.bound);
    // The guess is never past the run sought, so the first loop of each
    // pair below never turns: it would take the two values of to() to be
    // off by a duration's step in all, where each is three double roundings
    // of values below 2^34 (under 3 2^-20 off) and the step is at least
    // 0.01 (usable runs of positive words have a rate of 0.01 or more; for
    // negative words a guess of 2 or more needs a step over 2 / 99999).
    // Kept, at a comparison each, so that the walk is right from any guess.
    if (!w.negative) {
        std::uint64_t g = std::min(d + on, w.bound + 1);
        while (g > d + 1 && w.to(g - 1) >= x)
            g--;
        while (g <= w.bound && w.to(g) < x)
            g++;
        return g;
    }
    std::uint64_t g = d - std::min(on, d);
    while (g + 1 < d && w.to(g + 1) >= x)
        g++;
    while (g >= 1 && w.to(g) < x)
        g--;
    return g;
}

// What the skip over durations keeps between its asks: how far its
// stretches reach, as a multiple of the least, and what the last one
// settled cost per multiple.
struct skip_memory {
    double span = 1, cost = 0;
};

// What the rule-outs keep between their asks, each for its own next ask:
// their guesses.
struct rule_out_memory {
    skip_memory skip;
    std::uint64_t percentage_span = 1, duration_span = 1;  // the last stretches failing_stretch found
    // What the last ask of the classes of totals that gave up for its
    // budget spent per class (next_class_candidate).
    std::uint64_t class_steps = 0;
    // The empty windows in a row the walk's passes wait for, past the
    // least, before they next ask the windows ahead in bulk.
    std::uint64_t bulk_wait = 0;
};

// What the pacer and the walk's group passes (walk_passes.cpp) tell each
// other besides the promise; the pacer keeps it, and no other rule-out
// reads it. The pacer's marks: the passes hand back to the pacer, for it
// to ask the others, at a group failing by its durations once short_groups
// reach short_at, at one failing by its percentage once refused_groups
// reach percentage_at, and at the end of a run once both reach failures_at
// together or refused_groups reach refused_at.
struct walk_marks {
    std::uint64_t short_at = UINT64_MAX, percentage_at = UINT64_MAX, failures_at = UINT64_MAX, refused_at = UINT64_MAX;
};
// What the passes tell the pacer: the groups they refused for their
// percentage and for their durations (not gaps crossed), in all; why they
// last stopped (none: not at a mark, but at a count some duration serves in
// time, at_served, or at the end of their budget or of a run too wide for
// them, wide).
enum class hand_back { none, durations, percentage, run_end };
struct walk_tally {
    std::uint64_t refused_groups = 0, short_groups = 0;
    hand_back handed_back = hand_back::none;
    bool at_served = false;
    bool wide = false;
};
struct walk_exchange {
    walk_marks marks;
    walk_tally tally;
};

// What a rule-out is asked with.
struct rule_out_context {
    search_state &st;
    const entry_search &s;
    const piece &p;
    const duration_runs &runs;
    const pacing &pace;
    rule_out_memory &memory;
    walk_exchange &walk;     // for the walk's passes alone
    stretch_report &report;  // where the walk's passes report what each of their arguments passed over
};

struct rule_out {
    const char *name;  // told to the observer with every stretch it passes over
    std::uint64_t (*ask)(const rule_out_context &, std::uint64_t c, budget &);
};

// The rule-outs, one per family, each named here once: X(id, report name)
// gives its enumerator id (rule_out_index, in the pacer's order), its
// function pass_id (in the file the map at the top of reconstruct.cpp
// names) and the name the observer is told with every stretch it passes
// over (rule_out_list).
#define RECON_RULE_OUTS(X)                                          \
    X(unserved, "no duration can serve")                            \
    X(walk_groups, "the walk's group passes")                       \
    X(floor_refusals, "the floor refuses the estimate")             \
    X(unserved_in_float, "no low word of the float served in time") \
    X(failing_percentages, "percentage fails")                      \
    X(short_durations, "durations fall short")                      \
    X(short_classes, "durations fall short for every class")        \
    X(durations_in_step, "the durations ahead miss in step")        \
    X(lone_totals, "no whole total in reach of the runs")

enum rule_out_index {
#define RECON_RULE_OUT_INDEX(id, name) id,
    RECON_RULE_OUTS(RECON_RULE_OUT_INDEX)
#undef RECON_RULE_OUT_INDEX
    rule_out_count
};

// Those whose inner loops call small helpers of other files once a group
// are defined with [[gnu::flatten]], which inlines the helpers into them: a
// call a group would cost as much as the work.
#define RECON_RULE_OUT_FUNCTION(id, name) std::uint64_t pass_##id(const rule_out_context &, std::uint64_t c, budget &);
RECON_RULE_OUTS(RECON_RULE_OUT_FUNCTION)
#undef RECON_RULE_OUT_FUNCTION

// The rule-outs in the order of rule_out_index (pacer.cpp).
extern const rule_out rule_out_list[rule_out_count];

// The arguments of the walk's group passes (walk_passes.cpp, where each is
// given), which report the counts each passes over under its own name,
// in the order the passes try them: X(id, report name).
#define RECON_WALK_ARGUMENTS(X)                                                       \
    X(walk_gaps, "the walk: between the runs")                                        \
    X(walk_empty_windows, "the walk: no whole total in the window")                   \
    X(walk_windows_ahead, "the walk: no window ahead holds a scanned total")          \
    X(walk_estimate_stretch, "the walk: no scanned total in the window along the run") \
    X(walk_floor_estimate, "the walk: the floor refuses the estimate")                \
    X(walk_window_reach, "the walk: no total in the window within the scan's reach")  \
    X(walk_no_total, "the walk: no chosen total")                                     \
    X(walk_floor_total, "the walk: the floor refuses the chosen total")               \
    X(walk_unserved, "the walk: no duration serves in time")

enum walk_argument {
#define RECON_WALK_ARGUMENT_INDEX(id, name) id,
    RECON_WALK_ARGUMENTS(RECON_WALK_ARGUMENT_INDEX)
#undef RECON_WALK_ARGUMENT_INDEX
    walk_argument_count
};
extern const char *const walk_argument_names[walk_argument_count];

// The pieces the rule-outs are made of, for each other and for the tests.

// No duration can serve (servable.cpp).
std::optional<std::uint64_t> first_served(search_state &st, const entry_search &s, const low_word_region &r,
                                          std::uint64_t c0, std::uint64_t c1, std::uint32_t limit);
servable_run next_servable(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                           std::uint64_t c_hi);

// Percentages over stretches of counts (percentage.cpp).

// What the floor asks of a chosen total at the first duration D = base + 1 +
// step t of the group at t (see floor_need_at): its float at least
// least (D - 1), least the midpoint below the floor.
struct floor_need {
    double least;
    std::uint64_t base, step;
};

void tighten_quotients(const entry_search &s, std::uint64_t est_lo, std::uint64_t est_hi, float *qmin, float *qmax);
bool percentages_fail(const entry_search &s, std::uint64_t ca, std::uint64_t cb);
bool estimate_stretch(search_state &st, float factor, std::uint64_t ue, const group_progression &g, std::uint64_t m0,
                      std::uint64_t m1, double lo, double hi, std::uint64_t *found, std::uint64_t *stretch_end,
                      const floor_need *need = nullptr);
std::optional<floor_need> floor_need_at(float floor, std::uint64_t base, std::uint64_t step);
bool window_stretch(search_state &st, std::uint64_t ue, std::uint64_t m0, std::uint64_t m1, double lo, double hi,
                    std::uint64_t *found, std::uint64_t *stretch_end);
// The next count from c whose scan can meet the quotients whose rounding
// bounds are [lo, hi] (the acceptable ones, or the near hits alone), and
// the turns it took in *turns.
std::uint64_t next_window_candidate(search_state &st, std::uint64_t c, std::uint64_t c_hi, float factor, double lo,
                                    double hi, std::uint64_t *turns);
std::uint64_t next_percentage_candidate(search_state &st, const entry_search &s, std::uint64_t c, std::uint64_t c_hi,
                                        std::uint64_t *turns);
bool window_may_hold(const entry_search &s, float e);

// Durations over stretches of counts (durations.cpp).

std::optional<float> largest_total_low_word(std::uint64_t kmin, std::uint64_t kmax);
bool durations_fall_short_affine(const entry_search &s, const low_word_region &r, std::uint64_t ca,
                                 std::uint64_t cb, std::uint64_t k_region);
bool durations_fall_short(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t ca,
                          std::uint64_t cb);
std::uint64_t next_class_candidate(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi, const budget &spend, std::uint64_t sample,
                                   std::uint64_t *class_steps);

// The floor (floor.cpp).

bool floor_refuses_bound(const entry_search &s, std::uint64_t g, std::uint64_t d);
bool floor_refuses_own_estimate(const entry_search &s, float e, std::uint64_t g, std::uint64_t d);
bool floor_refuses_estimate(const entry_search &s, std::uint64_t x, std::uint64_t g, std::uint64_t d);
std::uint64_t first_floor_pass_coarse(search_state &st, const group_progression &g, std::uint64_t t0, std::uint64_t t1,
                                      std::uint64_t f, int x, int ue_log2, double unit, double factor,
                                      double least_need);
std::uint64_t first_floor_pass(search_state &st, const entry_search &s, const low_word_region &r, bool negative,
                               std::uint64_t ue, const group_progression &g, std::uint64_t t0, std::uint64_t t1);
// What the floor refuses from the group at a on its estimate alone, at a
// least first duration first_d of the counts of [a, cb]: the first count
// past it (a where it refuses nothing there). jump_wait paces its jumps
// over many groups at once. For a factor above 0 alone: pass_floor_refusals
// asks only then, and the walk's passes only where inv_factor is set,
// which prepare_stretches does for such factors alone.
std::uint64_t past_floor_refusal(search_state &st, const entry_search &s, const pacing &pace, std::uint64_t a,
                                 std::uint64_t cb, std::uint64_t first_d, std::uint64_t *jump_wait);
// The least first duration of the counts of a run of negative low words up
// to its count cb, the nearest zero: |x| / |lo| rounded down, lo the
// window's rounding bound (which takes the quotient's rounding); 2^-22
// covers the float of x (2^-24) and the double division.
inline std::uint64_t least_first_duration(const entry_search &s, const duration_runs &w, std::uint64_t cb)
{
    constexpr double v = 1.0 / (1 << 22);
    return whole_in((count_as_double(cb) - w.offset) / s.rate_below * (1 - v), 1, UINT64_MAX);
}

// The skip over durations (skip.cpp).

bool may_be_served(const entry_search &s, const low_word_region &r, std::uint64_t a, std::uint64_t b, std::uint64_t d,
                   bool negative);
bool below_run_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                        std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t);
bool in_gap_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                     std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t);
bool group_may_have_total(search_state &st, const entry_search &s, std::uint64_t centre, std::uint64_t ue);

// Whole totals in turn (totals.cpp).

std::uint64_t next_total_candidate(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi, double from_per_d, double to_per_d, std::uint64_t totals,
                                   const budget &spend);

}  // namespace recon

#endif
