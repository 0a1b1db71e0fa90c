// The search's integer kernels against brute force, over every small case.
#include "reconstruct/kernels.h"

#include "test_support.h"

#include <cmath>
#include <initializer_list>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

using recon::affine_bound;

// floor and ceiling of (slope m + offset) / den, in plain signed arithmetic.
std::int64_t floor_of(const affine_bound &f, std::int64_t m)
{
    const std::int64_t num = static_cast<std::int64_t>(f.slope) * m + f.offset, den = static_cast<std::int64_t>(f.den);
    return num >= 0 ? num / den : -((-num + den - 1) / den);
}

std::int64_t ceil_of(const affine_bound &f, std::int64_t m)
{
    const std::int64_t num = static_cast<std::int64_t>(f.slope) * m + f.offset, den = static_cast<std::int64_t>(f.den);
    return num >= 0 ? (num + den - 1) / den : -(-num / den);
}

bool holds_whole(const affine_bound &lo, const affine_bound &hi, std::int64_t m)
{
    return ceil_of(lo, m) <= floor_of(hi, m);
}

// The width of the strip [lo(m), hi(m)], times both denominators.
std::int64_t strip_width(const affine_bound &lo, const affine_bound &hi, std::uint64_t m)
{
    return (static_cast<std::int64_t>(hi.slope * m) + hi.offset) * static_cast<std::int64_t>(lo.den) -
           (static_cast<std::int64_t>(lo.slope * m) + lo.offset) * static_cast<std::int64_t>(hi.den);
}

// Every bound with slope 0..4, offset -9..9 and den 1..4.
std::vector<affine_bound> small_bounds()
{
    std::vector<affine_bound> out;
    for (std::uint64_t slope = 0; slope <= 4; slope++)
        for (std::int64_t offset = -9; offset <= 9; offset++)
            for (std::uint64_t den = 1; den <= 4; den++)
                out.push_back({slope, offset, den});
    return out;
}

std::string show(const affine_bound &f)
{
    return "(" + std::to_string(f.slope) + " m + " + std::to_string(f.offset) + ") / " + std::to_string(f.den);
}

TEST(Kernels, FirstWithWholeBetween)
{
    recon::search_state st;
    for (std::uint64_t a = 1; a <= 7; a++)
        for (std::uint64_t b = 1; b <= 7; b++)
            for (std::uint64_t c = 1; c <= 9; c++)
                for (std::uint64_t d = 1; d <= 7; d++) {
                    if (a * d >= c * b)
                        continue;  // needs a / b < c / d
                    for (std::uint64_t m0 = 0; m0 <= 12; m0++)
                        for (std::uint64_t m1 = m0; m1 <= 24; m1 += 3) {
                            std::uint64_t want = m0;
                            while (want <= m1 && (want * a + b - 1) / b > want * c / d)
                                want++;
                            ASSERT_EQ(want, recon::first_with_whole_between(st, m0, m1, a, b, c, d))
                                << "m in [" << m0 << ", " << m1 << "], " << a << "/" << b << " to " << c << "/" << d;
                        }
                }
    // Ratios of Fibonacci numbers next to each other, which bracket the
    // golden ratio ever more closely: the recursion goes deepest on them.
    std::uint64_t f[40] = {1, 1};
    for (int i = 2; i < 40; i++)
        f[i] = f[i - 1] + f[i - 2];
    const std::uint64_t m1 = (1u << 24) - 1;
    for (int i = 2; f[i + 2] < m1; i++) {
        std::uint64_t a = f[i + 1], b = f[i], c = f[i + 2], d = f[i + 1];
        if (a * d > c * b) {
            std::swap(a, c);
            std::swap(b, d);
        }
        std::uint64_t want = 1;
        while (want <= m1 && (want * a + b - 1) / b > want * c / d)
            want++;
        EXPECT_EQ(want, recon::first_with_whole_between(st, 1, m1, a, b, c, d))
            << a << "/" << b << " to " << c << "/" << d;
    }
    // Narrow strips of larger numbers, whose first whole number lies far
    // on, or past m1: the recursion's later levels and their ends.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 3000; i++) {
        std::uint64_t a = 1 + rng() % 4000, b = 1 + rng() % 4000, c = 1 + rng() % 4000, d = 1 + rng() % 4000;
        if (a * d == c * b)
            continue;
        if (a * d > c * b) {
            std::swap(a, c);
            std::swap(b, d);
        }
        const std::uint64_t m0 = rng() % 300, m1 = m0 + rng() % 600;
        std::uint64_t want = m0;
        while (want <= m1 && (want * a + b - 1) / b > want * c / d)
            want++;
        ASSERT_EQ(want, recon::first_with_whole_between(st, m0, m1, a, b, c, d))
            << "m in [" << m0 << ", " << m1 << "], " << a << "/" << b << " to " << c << "/" << d;
    }
}

TEST(Kernels, FloorSum)
{
    recon::search_state st;
    for (std::uint64_t n = 0; n <= 12; n++)
        for (std::uint64_t m = 1; m <= 9; m++)
            for (std::uint64_t a = 0; a <= 20; a++)
                for (std::uint64_t b = 0; b <= 20; b++) {
                    std::uint64_t want = 0;
                    for (std::uint64_t i = 0; i < n; i++)
                        want += (a * i + b) / m;
                    ASSERT_EQ(want, recon::floor_sum(st, n, m, a, b)) << n << " " << m << " " << a << " " << b;
                }
}

TEST(Kernels, BoundSum)
{
    recon::search_state st;
    for (const affine_bound &f : small_bounds())
        for (std::uint64_t m0 = 0; m0 <= 6; m0++)
            for (std::uint64_t n = 0; n <= 6; n++)
                for (const bool up : {false, true}) {
                    std::int64_t want = 0;
                    for (std::uint64_t m = m0; m < m0 + n; m++)
                        want += up ? ceil_of(f, static_cast<std::int64_t>(m)) : floor_of(f, static_cast<std::int64_t>(m));
                    ASSERT_EQ(static_cast<std::uint64_t>(want), recon::bound_sum(st, f, m0, n, up))
                        << show(f) << " from " << m0 << ", " << n << " terms, " << (up ? "ceilings" : "floors");
                }
}

// first_in_strip over [m0, m1] against counting m by m; capped at each of
// the steps it is given, it may answer early, never late.
void check_first_in_strip(const affine_bound &lo, const affine_bound &hi, std::uint64_t m0, std::uint64_t m1,
                          std::initializer_list<std::uint64_t> caps)
{
    recon::search_state st;
    std::uint64_t want = m0;
    while (want <= m1 && !holds_whole(lo, hi, static_cast<std::int64_t>(want)))
        want++;
    const std::string strip =
        "[" + show(lo) + ", " + show(hi) + "] over [" + std::to_string(m0) + ", " + std::to_string(m1) + "]";
    ASSERT_EQ(want, recon::first_in_strip(st, m0, m1, lo, hi)) << strip;
    for (const std::uint64_t cap : caps) {
        const std::uint64_t early = recon::first_in_strip(st, m0, m1, lo, hi, cap);
        ASSERT_TRUE(early >= m0 && early <= want) << strip << ", " << cap << " steps: " << early;
    }
}

// Strips [lo(m), hi(m)] of every small pair of bounds whose width is not
// negative over [m0, m1], as first_in_strip asks.
TEST(Kernels, FirstInStrip)
{
    const std::vector<affine_bound> bounds = small_bounds();
    for (const affine_bound &lo : bounds)
        for (const affine_bound &hi : bounds)
            for (std::uint64_t m0 = 0; m0 <= 12; m0 += 4)
                for (std::uint64_t m1 = m0; m1 <= m0 + 15; m1 += 5) {
                    bool wide_enough = true;
                    for (std::uint64_t m = m0; m <= m1 && wide_enough; m++)
                        wide_enough = strip_width(lo, hi, m) >= 0;
                    if (wide_enough) {
                        ASSERT_NO_FATAL_FAILURE(check_first_in_strip(lo, hi, m0, m1, {0, 1, 9, 12}));
                    }
                }
}

// Strips of larger denominators, whose whole numbers lie tens of m apart:
// the gallop and the bisection, and the cap on steps within them.
TEST(Kernels, FirstInStripFarAnswers)
{
    for (const std::uint64_t den : {61, 97})
        for (const std::uint64_t slope : {1, 7, 30})
            for (std::int64_t offset = -50; offset <= 50; offset += 7)
                for (const std::uint64_t widening : {0, 1})
                    for (const std::int64_t width : {0, 1, 2})
                        for (const std::uint64_t m0 : {0, 5}) {
                            const affine_bound lo{slope, offset, den}, hi{slope + widening, offset + width, den};
                            ASSERT_NO_FATAL_FAILURE(check_first_in_strip(lo, hi, m0, m0 + 150, {0, 1, 9, 12, 40}));
                        }
}

// first_in_piece may answer early only where the strip's width is within
// its blur of zero (here: exactly zero, the bounds being small fractions);
// it never answers past an m whose strip holds a whole number.
TEST(Kernels, FirstInPiece)
{
    recon::search_state st;
    const std::vector<affine_bound> bounds = small_bounds();
    for (const affine_bound &lo : bounds)
        for (const affine_bound &hi : bounds)
            for (std::uint64_t p0 = 0; p0 <= 12; p0 += 6)
                for (std::uint64_t p1 = p0; p1 <= p0 + 14; p1 += 7) {
                    auto width = [&](std::uint64_t m) { return strip_width(lo, hi, m); };
                    std::uint64_t want = p0;
                    while (want <= p1 && width(want) != 0 && !(width(want) > 0 && holds_whole(lo, hi, static_cast<std::int64_t>(want))))
                        want++;
                    ASSERT_EQ(want, recon::first_in_piece(st, p0, p1, lo, hi))
                        << "[" << show(lo) << ", " << show(hi) << "] over [" << p0 << ", " << p1 << "]";
                }
}

// x 2^s as p / q with q a power of two, when both fit in the bits asked
// for: exactly, in lowest terms, and false exactly when lowest terms do not
// fit (or x is no positive normal number of at most 26 significant bits).
TEST(Kernels, DyadicRatio)
{
    recon::search_state st;
    for (std::uint64_t odd = 1; odd < 1u << 10; odd += 2)
        for (int e = -40; e <= 40; e += 3)
            for (int s = -12; s <= 12; s += 4)
                for (const int bits : {8, 20, 39}) {
                    const double x = std::ldexp(static_cast<double>(odd), e);
                    // Lowest terms: odd 2^(e + s).
                    const int shift = e + s;
                    const bool fits = shift >= 0 ? shift < bits && (odd << std::min(shift, 40)) >> bits == 0
                                                 : odd >> bits == 0 && -shift < bits;
                    std::uint64_t p = 0, q = 0;
                    ASSERT_EQ(fits, recon::dyadic_ratio(st, x, s, &p, &q, bits))
                        << odd << " 2^" << e << " 2^" << s << ", " << bits;
                    if (fits) {
                        EXPECT_EQ(shift >= 0 ? odd << shift : odd, p);
                        EXPECT_EQ(shift >= 0 ? 1 : 1ull << -shift, q);
                    }
                }
    std::uint64_t p, q;
    for (const double x : {0.0, -1.0, -0.5, std::ldexp(1.0, -1060), HUGE_VAL, std::nan(""), 1.0 + std::ldexp(1.0, -26),
                           1.0 + std::ldexp(1.0, -52)})
        EXPECT_FALSE(recon::dyadic_ratio(st, x, 0, &p, &q)) << x;
    EXPECT_TRUE(recon::dyadic_ratio(st, 1.0 + std::ldexp(1.0, -25), 0, &p, &q));
}

// Out of the ranges they count in, the kernels answer at once and early
// (the least m, or nothing), and the checked conversions give nothing past
// their ends; inside, to the last whole number.
TEST(Kernels, OutOfRangeAnswersEarly)
{
    // m / 3 .. m / 2 first holds a whole number at m = 2; a below 2^39 and
    // m1 below 2^24 keep every product in 64 bits, and past them m0 answers.
    recon::search_state st;
    EXPECT_EQ(2u, recon::first_with_whole_between(st, 1, 1000, 1, 3, 1, 2));
    EXPECT_EQ(1u, recon::first_with_whole_between(st, 1, 1000, 1ull << 39, 3ull << 39, 1ull << 39, 1ull << 40));
    EXPECT_EQ(1u, recon::first_with_whole_between(st, 1, 1ull << 24, 1, 3, 1, 2));
    // m + 2^-62 .. m + 1 / 2 holds none, but its sums leave 64 bits: every
    // m may, and p0 answers.
    const affine_bound wide{1ull << 62, 0, 3};
    EXPECT_EQ(2u, recon::first_in_piece(st, 2, 40, affine_bound{1ull << 62, 1, 1ull << 62}, affine_bound{1ull << 62, 1ll << 61, 1ull << 62}));
    EXPECT_FALSE(recon::along(wide, recon::group_progression{4, 0}));
    EXPECT_FALSE(recon::along(affine_bound{1ull << 40, 0, 1}, recon::group_progression{1, 1ull << 23}));
    EXPECT_TRUE(recon::along(affine_bound{1ull << 40, 0, 1}, recon::group_progression{1ull << 22, 1ull << 22}));

    const double two_64 = 18446744073709551616.0, two_63 = 9223372036854775808.0;
    for (const double x : {-1.0, two_64, std::nan(""), HUGE_VAL, -HUGE_VAL})
        EXPECT_FALSE(recon::whole_u64(x)) << x;
    EXPECT_EQ(0u, recon::whole_u64(-0.5));
    EXPECT_EQ(18446744073709549568u, recon::whole_u64(std::nextafter(two_64, 0.0)));
    for (const double x : {-two_63, two_63, std::nan(""), HUGE_VAL})
        EXPECT_FALSE(recon::whole_i64(x)) << x;
    EXPECT_EQ(-9223372036854774784, recon::whole_i64(std::nextafter(-two_63, 0.0)));
    EXPECT_EQ(-2, recon::whole_i64(-2.5));
}

// The neighbours of a float from its key, as the library's nextafter gives
// them: at the zeros, the subnormals, the infinities, and random floats.
TEST(Kernels, NextFloats)
{
    std::vector<float> floats = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                                 std::numeric_limits<float>::min(), -std::numeric_limits<float>::min(), 1.0f, -1.0f,
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), INFINITY, -INFINITY};
    std::mt19937 rng(5);
    for (int i = 0; i < 100000; i++) {
        const float f = float_bits(static_cast<std::uint32_t>(rng()));
        if (!std::isnan(f))
            floats.push_back(f);
    }
    for (const float f : floats) {
        ASSERT_EQ(bits_of(std::nextafter(f, INFINITY)), bits_of(recon::next_up(f))) << f;
        ASSERT_EQ(bits_of(std::nextafter(f, -INFINITY)), bits_of(recon::next_down(f))) << f;
        ASSERT_EQ(std::nextafter(f, 0.0f), recon::next_toward_zero(f)) << f;
    }
    EXPECT_TRUE(std::isnan(recon::next_up(NAN)) && std::isnan(recon::next_down(NAN)) && std::isnan(recon::next_toward_zero(NAN)));
}

}  // namespace
