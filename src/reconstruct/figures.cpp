// The figures of an entry: acceptable quotients, the rate window and the duration bound.
#include "reconstruct/figures.h"

namespace recon {

// Quotients q = e / T decide the percentage alone, and it falls as q grows.
// Those that overshoot B by less than 2e-6 (near hits) and those that give B
// exactly follow each other in one run [q_lo, q_hi], the near hits first, up
// to q_exact; no words value whose scan misses the run can succeed.
bool acceptable_quotients(search_state &st, float b, float factor, float *q_lo, float *q_exact, float *q_hi)
{
    auto percent_at = [](std::uint64_t k) { return percent_of_quotient(float_of_key(k)); };
    // The run lies around the factor, 1 - b / 100 rounded; the searches start there.
    const std::uint64_t guess = std::isnan(factor) ? key_min_positive : key_of(factor);
    std::uint64_t lo = first_true_around(st, key_min_positive, key_plus_inf, guess, [&](std::uint64_t k) {
        float p = percent_at(k);
        return !(p > b) || near_hit(p, b);
    });
    std::uint64_t exact = first_true_near(st, lo, key_plus_inf, [&](std::uint64_t k) { return !(percent_at(k) > b); });
    // The run's other end lies about as far above the factor as lo lies
    // below it (1 - q rounds to 1 - factor over an interval of q around the
    // factor): where the run is wide (a factor of a few 2^-24), the gallop
    // from there is short.
    const std::uint64_t mirrored = lo + 4 < guess ? std::min(guess + (guess - lo), key_plus_inf) : guess;
    std::uint64_t hi = first_true_around(st, key_min_positive, key_plus_inf, mirrored,
                                         [&](std::uint64_t k) { return percent_at(k) < b; });
    if (lo >= hi)
        return false;
    *q_lo = float_of_key(lo);
    *q_exact = float_of_key(exact);  // q_lo when there is no near hit; q_hi + 1 step when no exact one
    *q_hi = float_of_key(hi - 1);
    return true;
}

// The run of quotients within 0.01 of a finite rate; it holds rate itself.
void rate_window(search_state &st, float rate, float *lo, float *hi)
{
    std::uint64_t r = key_of(rate);
    // Both edges lie near rate +- 0.01: gallop from there.
    const std::uint64_t up = key_of(static_cast<float>(static_cast<double>(rate) + 0.01));
    const std::uint64_t down = key_of(static_cast<float>(static_cast<double>(rate) - 0.01));
    const std::uint64_t past_hi = first_true_around(st, r, key_plus_inf, std::max(up, r), [rate](std::uint64_t k) {
        return !within_rate(float_of_key(k), rate);
    });
    *hi = float_of_key(past_hi - 1);
    *lo = float_of_key(first_true_around(st, key_minus_inf, r, std::min(down, r),
                                         [rate](std::uint64_t k) { return within_rate(float_of_key(k), rate); }));
}

// The reals that round into the positive quotients [qa, qb] lie within
// [*lo, *hi], half a unit beyond each end; false where that has no use.
bool quotient_rounding_bounds(float qa, float qb, double *lo, double *hi)
{
    if (!(qa > 0.0f) || !std::isfinite(qb) || !(qb >= qa))
        return false;
    *lo = midpoint_toward_zero(qa);
    *hi = midpoint_above(qb);
    return std::isfinite(*hi);
}

// The figures a single words value needs; false when no value can succeed:
// P never exceeds 100, so no total matches a percentage of 100 or more, and
// a duration needs a finite rate within 0.01 of its quotient.
bool prepare_words(const legacy_record &record, entry_search *s)
{
    *s = entry_search{};
    s->score = record.score;
    s->b = record.error_percent;
    s->rate = record.rate;
    s->floor = record.total_rate + -0.3f;
    if (record.score == 0 || !(s->b < 100.0f) || !std::isfinite(s->rate))
        return false;
    s->factor = s->b / -100.0f + 1.0f;
    s->ratio_from = record.score / 20 + 1;
    return true;
}

// The bounds that let the search pass over whole stretches of words values;
// false when the percentage can be met by no quotient at all.
bool prepare_stretches(search_state &st, entry_search *s)
{
    if (!acceptable_quotients(st, s->b, s->factor, &s->q_lo, &s->q_exact, &s->q_hi))
        return false;
    s->near_possible = s->q_lo < s->q_exact;
    if (s->factor > 0.0f && s->q_lo > 0.0f && std::isfinite(s->q_hi)) {
        s->inv_factor = 1 / static_cast<double>(s->factor);
        s->inv_above = 1 / midpoint_above(s->q_hi);
        s->inv_below = 1 / midpoint_toward_zero(s->q_lo);
    }
    s->duration_bound = duration_limit(st, 2147483648.0f, s->floor);
    rate_window(st, s->rate, &s->win_lo, &s->win_hi);
    s->quotient_bounds = s->b != -INFINITY && quotient_rounding_bounds(s->q_lo, s->q_hi, &s->quotient_lo, &s->quotient_hi);
    s->near_bounds =
        s->b != -INFINITY && quotient_rounding_bounds(s->q_lo, next_toward_zero(s->q_exact), &s->near_lo, &s->near_hi);
    s->rate_below = midpoint_below(s->win_lo);
    s->rate_above = midpoint_above(s->win_hi);
    return true;
}

// A chosen total K has its quotient e / K in the acceptable run, so
// e / float(K) >= q_lo rounded: K <= e (1 + u) / (q_lo (1 - u)), u = 2^-24;
// (1 + 1e-12) takes the double roundings, the + 1 the truncation.
std::uint64_t largest_total(const entry_search &s, std::uint64_t cb)
{
    // For T >= 1 the quotient is at most e <= 2^33; above that (an error
    // percent of minus infinity: (1 - q) 100 overflows) only T = 0 serves.
    if (s.q_lo > 8589934592.0f)
        return 0;
    const double u = std::ldexp(1.0, -24);
    const double bound = static_cast<double>(static_cast<float>(cb)) * (1 + u) / (s.q_lo * (1 - u)) * (1 + 1e-12);
    return bound < 9e18 ? whole_in(bound, 0, UINT64_MAX) + 1 : UINT64_MAX;
}

}  // namespace recon
