// The tool's search against the grouped reference on whole entries with
// scores up to 2^32 - 1, too large for the literal one: every slow entry (and
// the search's plain loop alone on it), and random entries in shards that
// ctest runs side by side. Long runs only
// (label "large"): the grouped reference takes seconds on each entry with
// a score near 2^32 and no early answer.
#include "grouped_search.h"
#include "reconstruct/pacer.h"
#include "search_support.h"

#include <gtest/gtest.h>

namespace {

class SlowEntryVsGrouped : public testing::TestWithParam<slow_entry> {};

// The answers in the table are the grouped reference's, kept true here.
TEST_P(SlowEntryVsGrouped, SameAnswer)
{
    const slow_entry &e = GetParam();
    const std::optional<reconstruction> want = grouped_reconstruct(e.record), got = reconstruct(e.record);
    EXPECT_TRUE(same(want, e.answer)) << show(e.record) << ": grouped " << show(want) << ", table " << show(e.answer);
    EXPECT_TRUE(same(want, got)) << show(e.record) << ": grouped " << show(want) << ", search " << show(got);
}

// And the plain loop alone, with no rule-out, gives it too.
TEST_P(SlowEntryVsGrouped, SameAnswerByTheLoopAlone)
{
    const slow_entry &e = GetParam();
    recon::pacing alone{};
    alone.rule_outs = false;
    const std::optional<reconstruction> got = recon::reconstruct_paced(e.record, nullptr, alone);
    EXPECT_TRUE(same(e.answer, got)) << show(e.record) << ": table " << show(e.answer) << ", the loop alone " << show(got);
}

INSTANTIATE_TEST_SUITE_P(Table, SlowEntryVsGrouped, testing::ValuesIn(slow_entries()),
                         [](const testing::TestParamInfo<slow_entry> &info) { return test_name(info.param.family); });

// Huge scores: entries as the game stored them, the extremes of every field,
// odd figures, and the neighbours of the slow entries.
legacy_record huge_score_entry(entry_maker &m, const std::vector<slow_entry> &slow)
{
    const std::uint32_t score = 4294967295u - static_cast<std::uint32_t>(m.rng() >> (32 + m.below(32)));
    switch (m.below(4)) {
    case 0: {
        const std::uint32_t words = m.below(score / 2 + 1);
        return stored_entry(score, words, m.below(2) ? m.below(1000) : m.rng() % (1ull << 32),
                            1 + m.below(99999));
    }
    case 1: {
        legacy_record r = m.extreme();
        r.score = score;
        return r;
    }
    case 2: {
        legacy_record r = m.random_bits();
        r.score = score;
        return r;
    }
    default: return m.near(slow[m.below(static_cast<std::uint32_t>(slow.size()))].record);
    }
}

class HugeScoresVsGrouped : public testing::TestWithParam<int> {};

TEST_P(HugeScoresVsGrouped, SameAnswers)
{
    static const std::vector<slow_entry> slow = slow_entries();
    entry_maker m{std::mt19937_64(seed() + 1000 + static_cast<std::uint64_t>(GetParam()))};
    for (std::uint64_t i = scaled(2); i > 0; i--)
        ASSERT_NO_FATAL_FAILURE(expect_matches_grouped(huge_score_entry(m, slow)));
}

INSTANTIATE_TEST_SUITE_P(Shard, HugeScoresVsGrouped, testing::Range(0, 8));

}  // namespace
