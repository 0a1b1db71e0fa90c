// The search on entries built from chosen whole counts (known_answers.h), in
// every regime it treats apart: where the rules of the chosen words value
// alone succeed, the search must answer there or before, and whatever it
// answers must succeed by those rules; over the first words values, where
// the references finish at once, its answer must be theirs.
#include "grouped_search.h"
#include "known_answers.h"
#include "reference_search.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Where the references finish at once: the literal search up to a score of
// literal_scores, the grouped one up to grouped_scores, and over the first
// grouped_words words values of any score (a group a count below 2^24).
constexpr std::uint32_t literal_scores = 64, grouped_scores = 4096;
constexpr std::uint64_t grouped_words = 512;

class KnownCounts : public testing::TestWithParam<std::size_t> {};

TEST_P(KnownCounts, SearchAnswersAtOrBeforeEachSuccess)
{
    const count_regime &regime = count_regimes[GetParam()];
    entry_maker m{std::mt19937_64(seed() + 300 + GetParam())};
    const std::uint64_t entries = scaled(5000);
    std::uint64_t successes = 0, whole = 0;
    for (std::uint64_t i = 0; i < entries; i++) {
        const known_entry e = regime.draw(m);
        const legacy_record &r = e.record;
        const std::optional<reconstruction> at_words = reference_try_words(r, e.words), got = reconstruct(r);
        const auto told = [&] {
            return std::string(regime.name) + ": " + show(r) + ": search " + show(got) + ", the rules at words " +
                   std::to_string(e.words) + " alone " + show(at_words);
        };
        if (at_words) {
            successes++;
            ASSERT_TRUE(got && got->words <= e.words) << told();
        }
        if (got) {
            const std::optional<reconstruction> own = reference_try_words(r, got->words);
            ASSERT_TRUE(same(got, own)) << told() << ", the rules at the search's words alone " << show(own);
        }
        // The first success up to the answer (or the last words value) is
        // the answer: the references' whole answer where they finish, and
        // elsewhere none before grouped_words unless the answer is there.
        const bool literal = r.score <= literal_scores;
        const std::uint64_t upto = r.score <= grouped_scores ? r.score - 1
                                   : std::min<std::uint64_t>(got ? got->words : r.score - 1, grouped_words);
        const std::optional<reconstruction> want = literal ? reference_reconstruct(r) : grouped_reconstruct_from(r, 0, upto);
        const bool reached = literal || (got ? got->words <= upto : r.score - 1 <= upto);
        ASSERT_TRUE(same(want, reached ? got : std::nullopt))
            << told() << ", " << (literal ? "the literal search " : "the grouped reference up to words ")
            << (literal ? "" : std::to_string(upto) + " ") << show(want);
        whole += reached;
    }
    std::printf("known counts, %s: %llu entries, %llu succeed at their words value, %llu answers checked whole\n",
                regime.name, static_cast<unsigned long long>(entries), static_cast<unsigned long long>(successes),
                static_cast<unsigned long long>(whole));
    // The draw must reach its regime's successes, or it tests nothing there.
    EXPECT_GE(successes, entries / 20) << regime.name << ": " << successes << " of " << entries
                                       << " entries succeed at their words value";
}

INSTANTIATE_TEST_SUITE_P(Regimes, KnownCounts, testing::Range<std::size_t>(0, count_regime_count),
                         [](const testing::TestParamInfo<std::size_t> &info) {
                             return test_name(count_regimes[info.param].name);
                         });

}  // namespace
