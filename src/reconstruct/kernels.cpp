// Integer kernels: whole numbers between bounds that move with a parameter.
// Where one cannot count exactly it answers early (m0 or p0, or an m whose
// bounds are within a blur of each other counted as found): the rule-outs
// built on them may then pass over less, never over a count that passes.
#include "reconstruct/kernels.h"

namespace recon {

// Smallest m in [m0, m1] for which some whole n has m a / b <= n <= m c / d,
// or m1 + 1; 0 < a / b < c / d, a, b, c, d below 2^39 and m1 below 2^24,
// so that no product leaves 64 bits. Euclid's way: once the whole part of
// a / b is taken off both bounds (n shifts by a multiple of m), the n that
// can serve are 1, 2, ..., each serving the m in [n d / c, n b / a]; those
// intervals grow with n and, past the first n, lie right of m0, so the
// answer comes from the first n whose interval holds a whole m: the same
// question with the reciprocal bounds, on smaller numbers.
std::uint64_t first_with_whole_between(search_state &st, std::uint64_t m0, std::uint64_t m1, std::uint64_t a,
                                       std::uint64_t b, std::uint64_t c, std::uint64_t d)
{
    probe_step(st);
    if (m0 > m1)
        return m1 + 1;
    // Outside the bounds above a product may wrap: m0 then stands for
    // every m. The recursion keeps them (its m1 is m1 c / d < m1).
    if ((a | b | c | d) >> 39 != 0 || m1 >> 24 != 0)
        return m0;
    if (ceil_div(m0 * a, b) <= m0 * c / d)
        return m0;
    const std::uint64_t k = a / b;
    a -= k * b;
    c -= k * d;
    // Here 0 < a < b and 0 < c < d: were a / b the whole k, m0 would have
    // been answered above, m0 k lying between its bounds, and so it would
    // were c / d at least k + 1, with m0 (k + 1). So the recursion keeps
    // 0 < a / b < c / d, and every second level takes a / b two steps on in
    // Euclid's algorithm without a zero remainder: under 60 levels for
    // numbers below 2^39.
    const std::uint64_t n0 = ceil_div(m0 * a, b);
    const std::uint64_t m = std::max(m0, ceil_div(n0 * d, c));
    if (m <= n0 * b / a)
        return m <= m1 ? m : m1 + 1;
    const std::uint64_t n1 = m1 * c / d;
    const std::uint64_t n = first_with_whole_between(st, n0 + 1, n1, d, c, b, a);
    if (n > n1)
        return m1 + 1;
    const std::uint64_t m_n = std::max(m0, ceil_div(n * d, c));
    return m_n <= m1 ? m_n : m1 + 1;
}

// x 2^scale_log2 as p / q, for a positive x of at most 26 significant bits
// (a float or the midpoint of two); false unless p and q are below 2^bits.
bool dyadic_ratio(search_state &st, double x, int scale_log2, std::uint64_t *p, std::uint64_t *q, int bits)
{
    probe_step(st);
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    const int biased = static_cast<int>(b >> 52 & 0x7ff);
    // A normal positive x (no subnormal: none is asked about) of at most 26
    // significant bits: the low 27 of its 53 are zero.
    const std::uint64_t mantissa = (b & ((1ull << 52) - 1)) | 1ull << 52;
    if (b >> 63 != 0 || biased == 0 || biased == 0x7ff || (mantissa & ((1ull << 27) - 1)) != 0)
        return false;
    const int zeros = __builtin_ctzll(mantissa);
    std::uint64_t odd = mantissa >> zeros;
    int shift = scale_log2 + biased - 1075 + zeros;  // x 2^scale_log2 = odd 2^shift
    if (shift >= 0) {
        if (shift >= bits || odd >> (bits - shift) != 0)
            return false;
        *p = odd << shift;
        *q = 1;
        return true;
    }
    if (-shift >= bits || odd >> bits != 0)
        return false;
    *p = odd;
    *q = 1ull << -shift;
    return true;
}

// Sum over i in [0, n) of floor((a i + b) / m), for a, b >= 0 and m > 0,
// with a n + b below 2^64 once a and b are below m. Counted modulo 2^64.
std::uint64_t floor_sum(search_state &st, std::uint64_t n, std::uint64_t m, std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    while (n != 0) {
        probe_step(st);
        if (a >= m) {
            sum += (n % 2 == 0 ? n / 2 * (n - 1) : (n - 1) / 2 * n) * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += n * (b / m);
            b %= m;
        }
        const std::uint64_t top = a * n + b;
        if (top < m)
            break;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
    return sum;
}

bool fits_between(const affine_bound &f, std::uint64_t m0, std::uint64_t m_top)
{
    const std::uint64_t magnitude = f.offset < 0 ? 0 - static_cast<std::uint64_t>(f.offset) : static_cast<std::uint64_t>(f.offset);
    std::uint64_t top, sum, terms;
    return f.den != 0 && m_top >= m0 && !__builtin_mul_overflow(f.slope, m_top, &top) &&
           !__builtin_add_overflow(top, magnitude, &sum) && !__builtin_add_overflow(sum, f.den, &sum) && sum >> 63 == 0 &&
           !__builtin_mul_overflow(f.den, m_top - m0 + 2, &terms);
}

// Sum over m in [m0, m0 + n) of floor(bound(m)) (round_up: of its ceiling),
// modulo 2^64.
std::uint64_t bound_sum(search_state &st, const affine_bound &f, std::uint64_t m0, std::uint64_t n, bool round_up)
{
    std::int64_t start = static_cast<std::int64_t>(f.slope * m0) + f.offset + (round_up ? static_cast<std::int64_t>(f.den) - 1 : 0);
    std::uint64_t shift = 0;  // whole units added to keep the numerator non-negative
    if (start < 0) {
        shift = (static_cast<std::uint64_t>(-start) + f.den - 1) / f.den;
        start += static_cast<std::int64_t>(shift * f.den);
    }
    return floor_sum(st, n, f.den, f.slope, static_cast<std::uint64_t>(start)) - shift * n;
}

// Smallest m in [m0, m1] with a whole number in [lo(m), hi(m)], or m1 + 1;
// hi - lo must not be negative on the range, so that each m counts its whole
// numbers (floor hi - ceil lo + 1) as none or more: the running count then
// first turns positive at the answer, found by galloping from m0 (answers
// tend to lie close). Once max_steps are spent it answers early, at its
// next count: the first m not yet ruled out (a search whose test turns true
// from then on can only end at or before the answer).
std::uint64_t first_in_strip(search_state &st, std::uint64_t m0, std::uint64_t m1, const affine_bound &lo,
                             const affine_bound &hi, std::uint64_t max_steps)
{
    const std::uint64_t from = st.steps;
    auto spent_out = [&] { return st.steps - from >= max_steps; };
    auto count = [&](std::uint64_t m_end) {  // whole numbers over [m0, m_end]
        const std::uint64_t n = m_end - m0 + 1;
        return bound_sum(st, hi, m0, n, false) - bound_sum(st, lo, m0, n, true) + n;
    };
    // The answer is often among the first few m: try those on their own.
    auto floor_at = [](const affine_bound &f, std::uint64_t m) {
        const std::int64_t num = static_cast<std::int64_t>(f.slope * m) + f.offset, den = static_cast<std::int64_t>(f.den);
        return num >= 0 ? num / den : -((-num + den - 1) / den);
    };
    for (const std::uint64_t near_end = std::min(m1, m0 + 7); m0 <= near_end; m0++) {
        probe_step(st);
        const affine_bound lo_up{lo.slope, lo.offset + static_cast<std::int64_t>(lo.den) - 1, lo.den};  // ceil
        if (floor_at(hi, m0) >= floor_at(lo_up, m0))
            return m0;
    }
    if (m0 > m1)
        return m1 + 1;
    if (spent_out())
        return m0;
    if (count(m1) == 0)
        return m1 + 1;
    return first_true_near(st, m0, m1, [&](std::uint64_t m_end) { return spent_out() || count(m_end) != 0; });
}

// The whole m in [p0, p1] with slope m + offset > threshold, as [*lo, *hi]
// (empty when *lo > *hi). Computed in double: an m at the edge may land on
// the wrong side, which the callers' margin of 1e-6 makes harmless.
void linear_above(double slope, double offset, double threshold, std::uint64_t p0, std::uint64_t p1, std::uint64_t *lo,
                  std::uint64_t *hi)
{
    *lo = p0;
    *hi = p1;
    const double x = (threshold - offset) / (slope == 0 ? 1 : slope);
    if (slope == 0) {
        if (!(offset > threshold))
            *lo = p1 + 1;
    } else if (slope > 0) {
        if (x >= static_cast<double>(p1))
            *lo = p1 + 1;
        else if (x >= static_cast<double>(p0))
            *lo = whole_in(std::floor(x), p0, p1) + 1;
    } else {
        if (x <= static_cast<double>(p0))
            *lo = p1 + 1;
        else if (x <= static_cast<double>(p1))
            *hi = whole_in(std::ceil(x), p0, p1) - 1;
    }
}

// The first m in [p0, p1] with a whole number in [lower(m), upper(m)], or
// p1 + 1, for bounds whose difference is linear in m; p0 <= p1 (every
// caller asks about a stretch it holds). Where the difference
// is surely positive (beyond 1e-6: every caller's bounds stay below about
// 2^26, where the double difference is off by under 2^-25),
// first_in_strip counts; where it is within 1e-6 of 0 an m counts as found;
// where it is surely negative there is no whole number. Bounds that cannot
// be counted in 64 bits where first_in_strip would count (fits_between)
// give p0: every m may. Once max_steps are spent it may answer early,
// never late.
std::uint64_t first_in_piece(search_state &st, std::uint64_t p0, std::uint64_t p1, const affine_bound &lower,
                             const affine_bound &upper, std::uint64_t max_steps)
{
    auto slope = [](const affine_bound &f) { return static_cast<double>(f.slope) / static_cast<double>(f.den); };
    auto offset = [](const affine_bound &f) { return static_cast<double>(f.offset) / static_cast<double>(f.den); };
    const double gs = slope(upper) - slope(lower), go = offset(upper) - offset(lower), blur = 1e-6;
    std::uint64_t sure_lo, sure_hi, open_lo, open_hi;
    linear_above(gs, go, blur, p0, p1, &sure_lo, &sure_hi);
    linear_above(gs, go, -blur, p0, p1, &open_lo, &open_hi);
    if (sure_lo <= sure_hi && (!fits_between(lower, sure_lo, sure_hi) || !fits_between(upper, sure_lo, sure_hi)))
        return p0;
    std::uint64_t m = sure_lo <= sure_hi ? first_in_strip(st, sure_lo, sure_hi, lower, upper, max_steps) : p1 + 1;
    if (m > sure_hi)
        m = p1 + 1;
    if (open_lo <= open_hi) {
        // The blurred edge of the open range: before the sure part or after it.
        if (sure_lo > sure_hi)
            m = std::min(m, open_lo);
        else if (open_lo < sure_lo)
            m = std::min(m, open_lo);
        else if (open_hi > sure_hi)
            m = std::min(m, sure_hi + 1);
    }
    return m;
}

}  // namespace recon
