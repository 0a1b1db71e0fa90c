// The parts of the search that pass over stretches of counts.
#ifndef SCORE_CONVERT_RECONSTRUCT_RULEOUTS_H
#define SCORE_CONVERT_RECONSTRUCT_RULEOUTS_H

#include "reconstruct/groups.h"
#include "reconstruct/kernels.h"

namespace recon {

// No duration can serve (servable.cpp).

std::optional<std::uint64_t> first_served(const entry_search &s, const low_word_region &r, std::uint64_t c0,
                                          std::uint64_t c1, std::uint32_t limit);
std::optional<servable_run> next_servable(const entry_search &s, const low_word_region &r, std::uint64_t c,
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
bool estimate_stretch(float factor, std::uint64_t ue, const group_progression &g, std::uint64_t m0, std::uint64_t m1,
                      double lo, double hi, std::uint64_t *found, std::uint64_t *stretch_end,
                      const floor_need *need = nullptr);
std::optional<floor_need> floor_need_at(float floor, std::uint64_t base, std::uint64_t step);
bool window_stretch(std::uint64_t ue, std::uint64_t m0, std::uint64_t m1, double lo, double hi, std::uint64_t *found,
                    std::uint64_t *stretch_end);
std::uint64_t next_window_candidate(std::uint64_t c, std::uint64_t c_hi, float factor, float qa, float qb);
std::uint64_t next_percentage_candidate(const entry_search &s, std::uint64_t c, std::uint64_t c_hi);
bool window_may_hold(const entry_search &s, float e);

// Durations over stretches of counts (durations.cpp).

std::optional<float> largest_total_low_word(std::uint64_t kmin, std::uint64_t kmax);
bool durations_fall_short_affine(const entry_search &s, const low_word_region &r, std::uint64_t ca,
                                 std::uint64_t cb, std::uint64_t k_region);
bool durations_fall_short(const entry_search &s, const low_word_region &r, std::uint64_t ca, std::uint64_t cb);
std::uint64_t next_class_candidate(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi);

// The floor (floor.cpp).

bool floor_allows(const entry_search &s, float ts, std::uint64_t d);
bool floor_refuses_bound(const entry_search &s, std::uint64_t g, std::uint64_t d);
bool floor_refuses_own_estimate(const entry_search &s, float e, std::uint64_t g, std::uint64_t d);
bool floor_refuses_estimate(const entry_search &s, std::uint64_t x, std::uint64_t g, std::uint64_t d);
std::uint64_t past_floor_shortfall(const entry_search &s, std::uint64_t a, std::uint64_t cb, std::uint64_t d);
std::uint64_t first_floor_pass_coarse(const group_progression &g, std::uint64_t t0, std::uint64_t t1, std::uint64_t f,
                                      int x, int ue_log2, double unit, double factor, double least_need);
std::uint64_t first_floor_pass(const entry_search &s, const low_word_region &r, bool negative, std::uint64_t ue,
                               const group_progression &g, std::uint64_t t0, std::uint64_t t1);

// The first count in [c, cb] that floor_refuses_bound lets through, or the
// count past cb's group (group_past) where it refuses them all: the bound
// only grows with the count, so the counts it refuses are one stretch from
// c, found by a gallop from where the bound meets the floor (the estimate is
// about the count / factor).
template <class Past>
std::uint64_t past_bound_refusal(const entry_search &s, std::uint64_t c, std::uint64_t cb, std::uint64_t d, Past group_past)
{
    const double meets = (static_cast<double>(s.floor) * static_cast<double>(d - 1) - 999) * static_cast<double>(s.factor);
    const std::uint64_t open = first_true_around(c, cb, whole_in(meets, c, cb), [&](std::uint64_t x) {
        return !floor_refuses_bound(s, estimate_of(s, x), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

// The same from 2^34 on, where the chosen total is the estimate itself: its
// low word, read as signed, only grows with the count between estimates
// 2^31 off a multiple of 2^32, and the floor refuses the smaller low words,
// so from a count whose estimate g it refuses, the refused counts are one
// stretch up to where the estimate leaves g's such cycle or passes.
template <class Past>
std::uint64_t past_cycle_refusal(const entry_search &s, std::uint64_t g, std::uint64_t c, std::uint64_t cb, std::uint64_t d,
                                 Past group_past)
{
    const std::uint64_t cycle = (g + low_word_half) >> 32;
    const std::uint64_t open = first_true_near(c, cb, [&](std::uint64_t x) {
        const std::uint64_t gx = estimate_of(s, x);
        return (gx + low_word_half) >> 32 != cycle || floor_allows(s, low_word_as_float(gx), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

// The skip over durations (skip.cpp).

constexpr std::uint64_t max_skip_budget = 32768;  // probes

// How far next_duration_candidate's stretches reach, as a multiple of the
// least, what the last one settled cost in probes per multiple, and the
// probes an ask may spend.
struct skip_pace {
    double span = 1, cost = 0;
    std::uint64_t budget = 2048;
    bool poor = false;  // the last skip passed over too few durations for its cost, and no ask ran out since
};

bool may_be_served(const entry_search &s, const low_word_region &r, std::uint64_t a, std::uint64_t b, std::uint64_t d,
                   bool negative);
bool group_may_have_total(const entry_search &s, std::uint64_t centre, std::uint64_t ue);
bool below_run_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                        std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t);
std::uint64_t first_maybe_served(const entry_search &s, const low_word_region &r, bool negative, std::uint64_t ue,
                                 const group_progression &g, std::uint64_t d, std::uint64_t b, std::uint64_t sr,
                                 std::uint64_t t0, std::uint64_t t1, std::uint64_t t_far, std::uint64_t budget);
std::uint64_t next_duration_candidate(const entry_search &s, const low_word_region &r, std::uint64_t d, bool negative,
                                      std::uint64_t c_hi, double from_per_d, double to_per_d, skip_pace &pace);

// Whole totals in turn (totals.cpp).

std::uint64_t next_total_candidate(const entry_search &s, const low_word_region &r, std::uint64_t c, std::uint64_t c_hi,
                                   double from_per_d, double to_per_d, std::uint64_t totals);

// The walk and the stretch turns (walk.cpp).

// Failures the walk met of each kind, and the count at which it next asks
// the stretch rule-outs.
struct walk_counts {
    std::uint64_t floor_fails = 0, percent_fails = 0, floor_try = 64, percent_try = 64, skip_try = 64, total_try = 64;
    skip_pace skip;
};

std::optional<reconstruction> walk_durations(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                             std::uint64_t c_hi, std::uint64_t steps, stretch_report &report,
                                             std::uint64_t *resume, bool *wide, bool *jumped, walk_counts &walk);
std::optional<reconstruction> search_counts(const entry_search &s, const low_word_region &r, std::uint64_t c_lo,
                                            std::uint64_t c_hi, stretch_report &report);

}  // namespace recon

#endif
