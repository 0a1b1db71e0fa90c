// The figures of an entry that the search works from.
#ifndef SCORE_CONVERT_RECONSTRUCT_FIGURES_H
#define SCORE_CONVERT_RECONSTRUCT_FIGURES_H

#include "reconstruct/word_rules.h"

namespace recon {

struct stretch_report {
    search_observer *observer;
    std::uint64_t next;  // first words value not yet reported
    // Reports the words values from next up to, not including, `end`.
    void before(std::uint64_t end, const char *why)
    {
        if (end <= next)
            return;
        if (observer)
            observer->ruled_out(static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(end - 1), why);
        next = end;
    }
};

struct entry_search {
    std::uint32_t score;
    float b, factor, rate, floor;
    std::uint32_t ratio_from;  // first words value for which ratio_ok holds
    std::uint32_t duration_bound;  // no total allows a longer duration
    float win_lo, win_hi;          // quotients within 0.01 of rate
    float q_lo, q_exact, q_hi;     // quotients e / T whose percentage can be taken
    bool near_possible;            // some quotient is a near hit
    // 1 / factor and the reciprocals of the rounding bounds of [q_lo, q_hi],
    // in double, for the window tests (window_may_hold, the walk's cheap
    // test, the lone totals) and the floor's drift; 0 where they have no use.
    double inv_factor, inv_above, inv_below;
    double rate_below, rate_above;  // the rounding bounds of [win_lo, win_hi]
    // The rounding bounds of [q_lo, q_hi] (quotient_bounds where they have
    // a use), and of the near hits alone (near_bounds).
    bool quotient_bounds, near_bounds;
    double quotient_lo, quotient_hi, near_lo, near_hi;
};

bool acceptable_quotients(search_state &st, float b, float factor, float *q_lo, float *q_exact, float *q_hi);
void rate_window(search_state &st, float rate, float *lo, float *hi);
bool quotient_rounding_bounds(float qa, float qb, double *lo, double *hi);
bool prepare_words(const legacy_record &record, entry_search *s);
bool prepare_stretches(search_state &st, entry_search *s);
std::uint64_t largest_total(const entry_search &s, std::uint64_t cb);

}  // namespace recon

#endif
