// Rebuilt counts for entries given by their stored bit patterns.
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

// A quiet NaN: it compares unequal even to itself, so no computed rate or percentage can match it.
constexpr std::uint32_t nan_bits = 0x7fc00000;

// When found is false, the last three fields are left at zero and never compared. Bit patterns fix
// the floats exactly: 0x40c80000 is 6.25 and 0x40c7ffff the float just below it, which changes the
// answer.
struct entry_case {
    const char *what;
    std::uint32_t score, rate, total_rate, error_percent;  // float fields as bits
    bool found;
    std::uint64_t total;
    std::uint32_t words, duration;
};

// The first row worked through: 80 + 16 words is 96 correct out of 100, and over 12 that gives the
// rate 96 / 12 = 8 and the total rate 100 / 12 = 8.33.
const entry_case entry_cases[] = {
    {"exact case", 80, 0x41000000, 0x41055555, 0x40800004, true, 100, 16, 12},
    {"exact case, smaller words fail the ratio", 500, 0x41200000, 0x412aaaab, 0x40c80000, true, 576, 40, 54},
    {"near hit ignores the ratio", 500, 0x41200000, 0x412aaaab, 0x40c7ffff, true, 544, 10, 51},
    {"scan hit at the ratio limit", 385, 0x412a86bd, 0x4147286c, 0x41660566, true, 473, 20, 38},
    {"hit whose ratio fails", 436, 0x4080e178, 0x40915234, 0x41350293, false, 0, 0, 0},
    {"first duration within tolerance", 99, 0x3f320364, 0x3f5239a4, 0x41752948, true, 124, 6, 149},
    {"only consistent words fails the ratio", 51, 0x3e4a81e9, 0x3e74898d, 0x41898000, false, 0, 0, 0},
    {"score 1 tries words 0 only", 1, 0x3f800000, 0x3f800000, 0x00000000, false, 0, 0, 0},
    {"no words is no ratio", 100, 0x41200000, 0x41200000, 0x00000000, true, 110, 10, 11},
    {"line writer example", 60, 0x41000000, 0x41055555, 0x40800004, true, 75, 12, 9},
    {"error percent 100", 100, 0x41200000, 0x41200000, 0x42c80000, false, 0, 0, 0},
    {"error percent 101", 100, 0x41200000, 0x41200000, 0x42ca0000, false, 0, 0, 0},
    {"error percent NaN", 100, 0x41200000, 0x41200000, nan_bits, false, 0, 0, 0},
    {"rate NaN", 80, nan_bits, 0x41055555, 0x40800004, false, 0, 0, 0},
};

// googletest finds this by overload and prints the description in place of the struct's raw bytes.
void PrintTo(const entry_case &c, std::ostream *os)
{
    *os << c.what;
}

class Reconstruct : public testing::TestWithParam<entry_case> {};

TEST_P(Reconstruct, MatchesKnownResult)
{
    const entry_case &c = GetParam();
    legacy_record r = make_record(c.score, float_bits(c.rate), float_bits(c.total_rate),
                                  float_bits(c.error_percent));
    std::optional<reconstruction> got = reconstruct(r);
    ASSERT_EQ(c.found, got.has_value()) << c.what;
    if (got) {
        EXPECT_EQ(c.total, got->total) << c.what;
        EXPECT_EQ(c.words, got->words) << c.what;
        EXPECT_EQ(c.duration, got->duration) << c.what;
    }
}

// Test names cannot hold the spaces and commas of the descriptions, hence test_name.
INSTANTIATE_TEST_SUITE_P(Entries, Reconstruct, testing::ValuesIn(entry_cases),
                         [](const testing::TestParamInfo<entry_case> &i) { return test_name(i.param.what); });

TEST(FindDuration, FloorEndsTheSearch)
{
    // 300 / 33 is 9.09 and 300 / 34 is 8.82, neither within 0.01 of 9; at 35 the total rate 8.57
    // is below 9 - 0.3, so the answer is 0, for none.
    EXPECT_EQ(0u, find_duration(300, 300, 9.0f, 9.0f));
    EXPECT_EQ(12u, find_duration(100, 96, 8.0f, float_bits(0x41055555)));
    // The first duration within 0.01 wins over a closer later one.
    EXPECT_EQ(149u, find_duration(124, 105, float_bits(0x3f320364), float_bits(0x3f5239a4)));
}

TEST(FindDuration, CountsAreSignedLowWords)
{
    // 2^32 + 10 has the low word 10; 2^32 - 10 reads as -10.
    EXPECT_EQ(1u, find_duration(10, 0x10000000aULL, 10.0f, 0.0f));
    // -10 / 1 equals the rate at the first duration; read as unsigned, the quotient could never
    // come near a negative rate.
    EXPECT_EQ(1u, find_duration(10, 0xfffffff6ULL, -10.0f, -20.0f));
}

TEST(RatioOk, BoundsTheQuotientBy19)
{
    // Zero words is refused, not divided by.
    EXPECT_FALSE(ratio_ok(100, 0));
    // 100 / 5 is 20, one too many, while 100 / 6 truncates to 16.
    EXPECT_FALSE(ratio_ok(100, 5));
    EXPECT_TRUE(ratio_ok(100, 6));
    EXPECT_TRUE(ratio_ok(385, 20));  // 385 / 20 truncates to 19
    EXPECT_FALSE(ratio_ok(4294967295u, 214748364u));
    EXPECT_TRUE(ratio_ok(4294967295u, 214748365u));  // 20 x words passes 2^32
}

}  // namespace
