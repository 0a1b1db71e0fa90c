// Statements about floats that the search's arguments rest on, checked over
// every float (or every float and count) where they are not proven by bounds
// alone: long runs only, a few seconds each.
#include "reconstruct/figures.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using recon::entry_search;

// The figures prepare_words makes of an error percent, for a score of 1.
entry_search figures_of(float b)
{
    entry_search s;
    recon::prepare_words(make_record(1, 1.0f, 1.0f, b), &s);
    return s;
}

// chosen_total: below 100 the factor is at least 2^-24 (or infinite), so
// the estimate of a count below 2^33 fits 64 bits. Rounded division and
// addition keep order, so the factor only falls as B grows: the largest
// float below 100 gives the least (and B = -inf the infinite one).
TEST(FloatClaims, FactorBelowAHundredIsAtLeast2ToMinus24)
{
    EXPECT_EQ(0x1p-24f, figures_of(std::nextafter(100.0f, 0.0f)).factor);
    EXPECT_EQ(INFINITY, figures_of(-INFINITY).factor);
}

// chosen_total, below 2^24: wherever the estimate g's percentage falls
// short of B, a total up to g + 999 overshoots it. For B from 99 to 100 the
// bounds alone leave too little room (the quotients are small, the runs of
// totals with one percentage long), so every float B there and every whole
// e whose estimate lies below 2^24 is tried.
TEST(FloatClaims, ScanBelow2To24OvershootsNearAHundred)
{
    std::uint64_t short_of_b = 0, farthest = 0;
    for (std::uint32_t bits = bits_of(99.0f); bits < bits_of(100.0f); bits++) {
        const entry_search s = figures_of(float_bits(bits));
        for (std::uint64_t c = 1;; c++) {
            const float e = static_cast<float>(c);
            std::uint64_t g;
            if (!recon::truncate_to_u64(e / s.factor, &g) || g >= recon::exact_below)
                break;
            if (!(recon::percent_of(e, g) < s.b))
                continue;
            short_of_b++;
            std::uint64_t t = g + 1;
            while (t <= g + 999 && !(recon::percent_of(e, t) > s.b))
                t++;
            ASSERT_LE(t, g + 999) << "error percent " << s.b << ", correct " << c << ": no overshoot from " << g;
            farthest = std::max(farthest, t - g);
        }
    }
    EXPECT_GT(short_of_b, 0u);
    RecordProperty("farthest_overshoot", static_cast<int>(farthest));
}

}  // namespace
