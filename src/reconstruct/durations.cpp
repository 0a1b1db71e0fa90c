// Durations over stretches of counts: counts whose first duration within
// the rate comes after the floor's stop for every total they can choose.
//
// A count fails when its first duration within the rate lies past
// duration_limit of its chosen total's low word ts. That limit never falls
// as ts grows (for ts < 0 it is 1 or 99999), and the first duration only
// grows as the count's low word moves away from zero. So over a stretch of
// counts, a lower bound on the first duration (at the stretch's start for
// positive low words, at its end for negative ones) that exceeds the limit
// of an upper bound on every chosen total's low word settles the stretch
// (durations_fall_short, and its affine form for long stretches). Where the
// factor is a power of two the chosen totals' low words fall into classes
// of the count, each with its own limit: a count fails where no duration
// up to its class's limit serves it (next_class_candidate).
#include "reconstruct/ruleouts.h"

namespace recon {

// The largest low word, read as signed, of any total the percentage can
// choose for correct in [ca, cb]; the duration limit grows with it. Within
// one half of a multiple of 2^32 it is the low word of kmax. From 2^34 on,
// whatever the halves: there G, a float no smaller than G(ca) = kmin, has
// a unit of 2^s at least (s = log2 kmin - 23 >= 11), more than 2 x 999, so
// the scan never leaves G and every chosen total is a multiple of 2^s: its
// low word, read as signed, is at most 2^31 - 2^s, and 0 from s = 31.
// Totals whose low words change sign or wrap below that give no bound; no
// bound at all is no help: the servable low words already allow the
// longest duration any total allows.
std::optional<float> largest_total_low_word(std::uint64_t kmin, std::uint64_t kmax)
{
    const bool one_half = kmin >> 31 == kmax >> 31;
    if (kmin >= 1ull << 34) {
        const int shift = floor_log2(kmin) - 23;
        const float multiples = shift >= 31 ? 0.0f : static_cast<float>(low_word_half - (1ull << shift));
        return one_half ? std::min(multiples, low_word_as_float(kmax)) : multiples;
    }
    if (one_half)
        return low_word_as_float(kmax);
    return std::nullopt;
}

// The same test for a positive low word and totals of one non-negative low
// word region, by bounds that are affine in correct: the first duration is
// at least (c - offset)(1 - 2^-24) / (edge (1 + 2^-23)), and the limit at
// most (K - K's offset)(1 + 2^-24) / (floor (1 - 2^-23)) + 1 with
// K <= kappa c + 1 (largest_total) or K <= c / factor + 999 rounded up.
// Their difference is affine too, so
// positive at both ends means positive throughout, however long the range.
bool durations_fall_short_affine(const entry_search &s, const low_word_region &r, std::uint64_t ca,
                                 std::uint64_t cb, std::uint64_t k_region)
{
    if (!(s.win_hi > 0.0f) || !(s.floor > 0.0f) || !(s.q_lo > 0.0f) || k_region % 2 != 0 || low_word_in(r, ca) <= 0)
        return false;
    // margin: the double roundings of first, ts and limit.
    const double u = std::ldexp(1.0, -24), margin = 1e-12;
    const double k_offset = static_cast<double>(k_region) * 2147483648.0;
    auto gap = [&](std::uint64_t c, double kappa, double k_extra) {
        const double cd = static_cast<double>(c);
        const double first = (cd - static_cast<double>(r.offset)) * (1 - u) / (static_cast<double>(s.win_hi) * (1 + 2 * u)) * (1 - margin);
        // ts is the low word as a float, which may round up by 2^-24.
        const double ts = (kappa * cd + k_extra - k_offset) * (1 + u);
        const double limit = ts / (static_cast<double>(s.floor) * (1 - 2 * u)) * (1 + margin) + 1;
        return first - limit;
    };
    // K <= e / q_lo rounded (largest_total), or K <= G + 999 with G at most
    // e / factor rounded up, e at most c rounded up: two bounds, each exact.
    const double by_quotient = (1 + u) * (1 + u) / (static_cast<double>(s.q_lo) * (1 - u)) * (1 + margin);
    const double by_estimate = (1 + u) * (1 + u) / static_cast<double>(s.factor) * (1 + margin);
    return (gap(ca, by_quotient, 1) > 0 && gap(cb, by_quotient, 1) > 0) ||
           (s.factor > 0.0f && gap(ca, by_estimate, 1000) > 0 && gap(cb, by_estimate, 1000) > 0);
}

namespace {

// duration_limit(ts), by way of the entry's cache of the last one.
std::uint32_t limit_of_largest(search_state &st, float ts, float floor)
{
    limit_cache &kept = st.largest_limit;
    if (!(ts == kept.ts)) {
        kept.ts = ts;
        kept.limit = duration_limit(st, ts, floor);
    }
    return kept.limit;
}

}  // namespace

// True when no correct in [ca, cb] (one region, one sign of low word) can
// have a duration: the first duration that reaches the rate window only
// grows as the low word moves away from zero, while the longest the floor
// allows grows with the total, which lies between G(ca) and G(cb) + 999 and
// below largest_total(cb).
bool durations_fall_short(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t ca,
                          std::uint64_t cb)
{
    const std::uint64_t kmin = estimate_of(s, ca), ktop = std::min(largest_total(s, cb), estimate_of(s, cb) + 999);
    if (kmin >> 31 == ktop >> 31 && durations_fall_short_affine(s, r, ca, cb, kmin >> 31))
        return true;
    const std::optional<float> largest = largest_total_low_word(kmin, ktop);
    if (!largest)
        return false;
    // The earliest arrival over the range: at its start for positive low
    // words, at its end (closest to zero) for negative ones.
    const float at_start = low_word_float_in(r, ca);
    const float x = at_start > 0.0f ? at_start : low_word_float_in(r, cb);
    const double at_least = first_duration_at_least(s, x);
    if (at_least > duration_limit_at_most(*largest, s.floor))
        return true;
    const std::uint32_t limit = limit_of_largest(st, *largest, s.floor);
    // Counts in [ca, cb] are servable from ca on, so they arrive by the bound;
    // x / d only moves toward the window as d grows, so x arrives after limit
    // exactly when it has not arrived at limit.
    return at_least > limit || (limit < s.duration_bound && !arrived_at(s, x, limit));
}

// When the factor is 2^-p and the estimate G is 2^34 or more, the scan never
// leaves G = e 2^p (exact; its unit exceeds 2 x 999), so the low word of a
// chosen total is (e mod M) 2^p read as signed, M = 2^(32 - p): it depends on
// the class v of e mod M alone. The low word x of correct is read as the
// float xf, and e is offset + x rounded to the unit ue of e's binade (the
// region's offset a multiple of M and of ue): so xf lies within
// (ue + ux) / 2 of v mod M, ux the unit of xf, and, as multiples of ux, within
// that rounded down to a multiple of ux (the slack); in the first region,
// where e = xf, it is v mod M itself. Class v allows durations
// up to L_v only, so a count can succeed only where some d <= L_v has xf / d
// in the rounding bounds [lo, hi] of the rate window and a whole k with
// k M + v within the slack of xf: k M in [d lo - v - slack, d hi - v + slack],
// a strip in d for first_in_piece. Gives the first count from c on that
// some class allows (or c_hi + 1), and c itself where this does not apply
// or the budget runs out before every class is asked (an answer needs them
// all); positive low words and rates only, at most 1024 classes. An ask
// that gives up for its budget leaves what it spent per class in
// *class_steps; while that, for every class, would outrun the budget, the
// next asks give up at once, halving it, so that they try again after about
// log2 of the overrun asks (after a sample class was stopped at its share,
// the next ask gives up and the one after tries again, since what it spent
// is just past that share).
std::uint64_t next_class_candidate(search_state &st, const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi, const budget &spend, std::uint64_t sample,
                                   std::uint64_t *class_steps)
{
    // The factor is 2^-p, p >= 1 (NaN, infinities, zero and the rest are not).
    const int exponent = exponent_of(s.factor);
    const std::int64_t x0 = low_word_in(r, c);
    if (!(static_cast<double>(s.factor) == power_of_two(exponent)) || exponent >= 0 || !(s.win_lo > 0.0f) || x0 <= 0 ||
        estimate_of(s, c) < (1ull << 34))
        return c;
    const int p = -exponent;
    const std::uint64_t ue = unit_at(static_cast<float>(c)), ux = unit_at(static_cast<double>(x0));
    const std::uint64_t modulus = p >= 32 ? 1 : 1ull << (32 - p), classes = std::max<std::uint64_t>(1, modulus / ue);
    if (classes > 1024)
        return c;
    // Steps per class that, for every class, would outrun the budget.
    auto too_dear = [&](std::uint64_t per_class) { return per_class > spend.left() / classes; };
    if (too_dear(*class_steps)) {
        *class_steps /= 2;
        return c;
    }
    // Taken here, where the next ask takes too_dear: a sample class that
    // spends more has it fire there for a budget no larger.
    const std::uint64_t share = spend.left() / classes;
    // One binade of e and one of x at a time, so that both units stay put:
    // e's unit grows at the first count whose float is the next power of
    // two (2^24 where each count below is its own float), x's where x
    // reaches that power (exact in double below 2^53). No sum wraps: x0 lies
    // in [1, 2^(kx + 1)) with kx below 52, and c is a count, below 2^63.
    const int ke = std::max(exponent_of(static_cast<float>(c)), 23),
              kx = std::max(exponent_of(static_cast<double>(x0)), 23);
    // Counts stay below 2^34, so neither is ever so large: kept as the
    // guard of the shifts below.
    if (ke >= 62 || kx >= 52)
        return c;
    c_hi = std::min({c_hi, first_count_rounding_to(std::ldexp(1.0f, ke + 1)) - 1,
                     c + ((std::uint64_t{1} << (kx + 1)) - static_cast<std::uint64_t>(x0)) - 1});
    const double lo = midpoint_toward_zero(s.win_lo);
    const double hi = midpoint_above(s.win_hi);
    const std::int64_t x1 = low_word_in(r, c_hi);
    // xf - (k M + v) is a multiple of ux (ux <= ue <= M here, all powers of
    // two: with an offset, positive low words lie in [2^32, 3 2^31), the
    // counts staying below 2^33, where ux <= 2^7 < 2^9 <= ue).
    const std::int64_t unit_x = static_cast<std::int64_t>(ux);
    const std::int64_t slack = r.offset == 0 ? 0 : (static_cast<std::int64_t>(ue) + unit_x) / 2 / unit_x * unit_x;
    std::uint64_t lo_num, lo_den, hi_num, hi_den;
    if (!std::isfinite(hi) || !dyadic_ratio(st, lo, 0, &lo_num, &lo_den, 30) ||
        !dyadic_ratio(st, hi, 0, &hi_num, &hi_den, 30) || lo_den > (1ull << 30) / modulus ||
        hi_den > (1ull << 30) / modulus)
        return c;
    // Durations whose window lies wholly below x0 cannot serve. d_first
    // <= d_last: x0 is servable, so it arrives by the bound, and d_first - 1
    // < xf0 / win_hi < (x1 + ux) / lo.
    const std::uint64_t d_first = first_arrival(st, s, static_cast<float>(x0), max_duration);
    // + unit_x and + 1: xf <= x1 + ux / 2, and the double quotient.
    const std::uint64_t d_last = std::min<std::uint64_t>(max_duration, whole_in(static_cast<double>(x1 + unit_x) / lo, 0, max_duration) + 1);
    std::uint64_t best = c_hi + 1;
    // An answer needs every class: once the first few (sample) show that
    // the rest would outrun the budget, the ask gives up. A sample class
    // shows it as soon as it spends more than its share of the budget, so
    // none is counted out to its end only to be given up.
    const std::uint64_t loop_from = spend.spent();
    for (std::uint64_t v = 0; v < classes; v++) {
        const auto per_class = [&] { return (spend.spent() - loop_from) / std::max<std::uint64_t>(v, 1); };
        if (spend.spent_out() || (v == sample && too_dear(per_class()))) {
            *class_steps = per_class();
            return c;
        }
        const std::uint64_t residue = v * ue % modulus;
        const float ts = low_word_as_float(p >= 32 ? 0 : residue << p);
        const std::uint64_t limit = std::min<std::uint64_t>(d_last, duration_limit(st, ts, s.floor));
        if (limit < d_first)
            continue;
        const std::int64_t v_at = static_cast<std::int64_t>(residue);
        const affine_bound lower{lo_num, -(v_at + slack) * static_cast<std::int64_t>(lo_den), lo_den * modulus};
        const affine_bound upper{hi_num, (slack - v_at) * static_cast<std::int64_t>(hi_den), hi_den * modulus};
        const std::uint64_t class_from = spend.spent();
        const std::uint64_t d = first_in_piece(st, d_first, limit, lower, upper, v < sample ? share + 1 : UINT64_MAX);
        if (v < sample && spend.spent() - class_from > share) {
            *class_steps = spend.spent() - class_from;
            return c;
        }
        if (d > limit)
            continue;
        // x is within half a unit of xf >= d lo; the rest of the unit and
        // the 1 take the double product d lo.
        const double x_from = std::floor(static_cast<double>(d) * lo) - static_cast<double>(unit_x) - 1;
        // Past x1 the count is past c_hi, which best already stands for.
        const std::uint64_t from = x_from <= static_cast<double>(x0)
                                       ? c
                                       : whole_in(x_from, 0, static_cast<std::uint64_t>(x1) + 1) + static_cast<std::uint64_t>(r.offset);
        best = std::min(best, from);
        if (best <= c)
            return c;  // no class can do better
    }
    return best;
}

// Stretches whose durations fall short by their bounds (durations_fall_short,
// which holds on every smaller stretch once it holds on one), as far as
// failing_stretch finds it holding from the last stretch's length.
[[gnu::flatten]] std::uint64_t pass_short_durations(const rule_out_context &cx, std::uint64_t c, budget &spend)
{
    std::uint64_t tests = 0;
    const std::uint64_t end =
        failing_stretch(cx.st, c, cx.p.last, &cx.memory.duration_span, [&](std::uint64_t a, std::uint64_t z) {
            tests++;
            return durations_fall_short(cx.st, cx.s, *cx.p.region, a, z);
        });
    spend.charge(tests * cx.pace.duration_test_steps);
    return end + 1;
}

// The first count from c that some class of totals allows (next_class_candidate).
std::uint64_t pass_short_classes(const rule_out_context &cx, std::uint64_t c, budget &b)
{
    return std::min(
        next_class_candidate(cx.st, cx.s, *cx.p.region, c, cx.p.last, b, cx.pace.class_sample, &cx.memory.class_steps),
        cx.p.last + 1);
}

}  // namespace recon
