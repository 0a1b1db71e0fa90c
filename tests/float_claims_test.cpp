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

// floor_refuses_bound: below 2^31 - 999 the scan chooses no total more than
// 659 past its estimate G, well inside the G + 999 it takes. From 2^24 on
// (below, the scan overshoots by G + 4: the test above and chosen_total's
// bounds), G is e / factor rounded to a float, so e / G is at most factor
// (1 + h), h half G's unit over G; the quotients e / G can take are at most
// qs, that rounded. Where the percentage of qs reaches B, every scan ends at
// G. Elsewhere a chosen total K has an accepted quotient, at least the least
// accepted one q_lo below qs (q_lo (1 - 2^-24) before rounding), so its float
// is at most G factor (1 + h) / (q_lo (1 - 2^-24)), and K lies within half
// a unit past it. Every float B is tried, for the h of G at 2^30 (and below)
// and at sixteen steps up to 2^31, where h falls as G grows.
TEST(FloatClaims, ChosenTotalWithin659OfEstimateBelow2To31)
{
    constexpr int steps = 16;
    double worst[steps + 1] = {};  // (1 + k / 16) 2^30 on, and below 2^30
    for (std::uint64_t bits = 0; bits <= UINT32_MAX; bits++) {
        const float b = float_bits(static_cast<std::uint32_t>(bits));
        if (!(b < 100.0f))
            continue;
        const float factor = b / -100.0f + 1.0f;  // as prepare_words makes it
        if (!(factor > 0.0f) || !std::isfinite(factor))
            continue;
        auto accepted = [b](float q) {
            const float p = recon::percent_of_quotient(q);
            return p == b || recon::near_hit(p, b);
        };
        const double widest = static_cast<double>(factor) * (1 + 0x1p-24);
        if (!(recon::percent_of_quotient(static_cast<float>(widest)) < b))
            continue;
        // The least accepted quotient below the largest start.
        float q = static_cast<float>(widest), q_lo = NAN;
        for (;;) {
            q = recon::next_down(q);
            if (!(q > 0.0f))
                break;
            if (accepted(q))
                q_lo = q;
            else if (recon::percent_of_quotient(q) > b)
                break;
        }
        if (std::isnan(q_lo))
            continue;
        for (int k = 0; k <= steps; k++) {
            const double h = k == steps ? 0x1p-24 : 0x1p-24 / (1 + k / 16.0);
            const double top = static_cast<double>(factor) * (1 + h);
            if (!(recon::percent_of_quotient(static_cast<float>(top)) < b))
                continue;
            worst[k] = std::max(worst[k], top / (static_cast<double>(q_lo) * (1 - 0x1p-24)) - 1);
        }
    }
    for (int k = 0; k < steps; k++) {
        const double g_top = k == steps - 1 ? 0x1p31 - 999 : 0x1p30 * (1 + (k + 1) / 16.0);
        EXPECT_LE(g_top * worst[k] + 64, 659) << "estimates from 2^30 (1 + " << k << " / 16)";
    }
    EXPECT_LE(0x1p30 * worst[steps] + 64, 659) << "estimates below 2^30";
}

}  // namespace
