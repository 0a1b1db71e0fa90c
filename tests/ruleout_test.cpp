// Every rule-out keeps its promise: asked at a count c, it answers c' >= c,
// at most one past c's piece, and every count in [c, c') fails, as the
// grouped reference evaluates each group of them. Asked alone, each with
// budgets and memory drawn at random, at counts drawn at random and at the
// counts the search itself stops at, on the slow entries, their neighbours
// and random entries of every kind.
#include "grouped_search.h"
#include "reconstruct/pacer.h"
#include "search_support.h"

#include <gtest/gtest.h>

namespace {

using recon::rule_out_count;
using recon::rule_out_list;
using recon::rule_out_memory;

// The counts where the search stopped to ask or to try: where the stretches
// it reports begin.
struct stops_log : search_observer {
    std::vector<std::uint32_t> firsts;
    void ruled_out(std::uint32_t first, std::uint32_t, const char *) override { firsts.push_back(first); }
};

// Memory as the pacer might have left it: guesses of every size, and the
// points where the walk's passes hand back anywhere from at once to never.
rule_out_memory any_memory(entry_maker &m)
{
    rule_out_memory memory{};
    auto any_count = [&] { return m.below(4) == 0 ? UINT64_MAX : static_cast<std::uint64_t>(m.below(1u << m.below(12))); };
    memory.skip.span = 1 + m.below(16);
    memory.skip.cost = m.below(2) ? 0 : m.below(1000);
    memory.percentage_span = 1 + m.below(1u << m.below(20));
    memory.duration_span = 1 + m.below(1u << m.below(20));
    memory.refused_groups = m.below(200);
    memory.short_groups = m.below(200);
    memory.short_at = any_count();
    memory.percentage_at = any_count();
    memory.failures_at = any_count();
    memory.refused_at = any_count();
    return memory;
}

// An entry to ask about: slow ones, their neighbours, huge-score extremes,
// entries as the game stored them, and odd figures at mid scores.
legacy_record any_entry(entry_maker &m, const std::vector<slow_entry> &slow)
{
    const legacy_record &some_slow = slow[m.below(static_cast<std::uint32_t>(slow.size()))].record;
    switch (m.below(5)) {
    case 0: return some_slow;
    case 1: return m.near(some_slow);
    case 2: return m.extreme();
    case 3: {
        const std::uint32_t score = 20 + static_cast<std::uint32_t>(m.rng() >> (32 + m.below(29)));
        return stored_entry(score, m.below(score / 2 + 1), m.below(score), 1 + m.below(99999));
    }
    default: {
        legacy_record r = m.random_bits();
        r.score = 20 + m.below(1u << (5 + m.below(20)));
        return r;
    }
    }
}

// The promise of one ask: rule-out `which` asked at count c of r answered
// a (gtest assertions).
void expect_promise_kept(int which, const legacy_record &r, std::uint64_t c, const recon::lone_ask &a)
{
    const char *name = rule_out_list[which].name;
    const std::uint64_t first = r.score, last = first + (r.score - 1);
    ASSERT_GE(a.answer, c) << name << ": " << show(r) << " at " << c;
    ASSERT_LE(a.answer, a.in.last + 1) << name << ": " << show(r) << " at " << c << ", past its piece";
    ASSERT_LE(a.answer, last + 1);
    if (a.answer == c)
        return;
    const std::optional<reconstruction> one = grouped_reconstruct_from(r, c - first, a.answer - 1 - first);
    ASSERT_FALSE(one) << name << ": " << show(r) << " at words " << c - first << " passes over words " << one->words
                      << ", which gives " << show(one) << " (up to words " << a.answer - 1 - first << ")";
}

class RuleOutPromise : public testing::TestWithParam<int> {};

TEST_P(RuleOutPromise, EveryCountPassedOverFails)
{
    static const std::vector<slow_entry> slow = slow_entries();
    const int which = GetParam();
    const char *name = rule_out_list[which].name;
    entry_maker m{std::mt19937_64(seed() + 200 + static_cast<std::uint64_t>(which))};
    const recon::pacing defaults{};
    // Entries until the rule-out has passed over counts often enough (the
    // lone totals pass over counts in about one ask of a hundred).
    std::uint64_t asked = 0, moved = 0;
    for (std::uint64_t i = scaled(2000); i > 0 && moved < scaled(15); i--) {
        const legacy_record r = any_entry(m, slow);
        stops_log stops;
        reconstruct(r, &stops);
        for (int k = 0; k < 8; k++) {
            const std::uint64_t first = r.score;
            std::uint64_t c = first + m.rng() % r.score;
            if (m.below(2) && !stops.firsts.empty())
                c = first + stops.firsts[m.below(static_cast<std::uint32_t>(stops.firsts.size()))];
            const std::uint64_t steps = m.below(8) == 0 ? 1ull << 40 : 1 + (m.rng() >> (64 - 2 - m.below(18)));
            const std::optional<recon::lone_ask> a = recon::ask_alone(r, defaults, which, c, steps, any_memory(m));
            if (!a)
                continue;
            asked++;
            ASSERT_NO_FATAL_FAILURE(expect_promise_kept(which, r, c, *a));
            if (a->answer != c)
                moved++;
        }
    }
    // The draws must reach the rule-out, or the test shows nothing.
    EXPECT_GE(moved, scaled(15)) << name << ": passed over counts in " << moved << " of " << asked << " asks";
}

// Asks at chosen counts that reach what the draws above seldom or never
// meet, under the same promise: a factor of 3 x 2^-24 with counts past
// 3 x 2^31, where the floor's pass along the skip's progressions meets
// estimates of 2^55 or more, whose low words are all 0; a floor times the
// factor above the rate, whose need along the progressions outgrows every
// estimate's low word (the floor's pass declines there); and an error
// percent of minus infinity, where only the total 0 matches it and the
// percentage rule-out must decline at the count that succeeds there.
TEST(RuleOutPromise, ChosenAsks)
{
    struct chosen_ask {
        const char *rule_out;
        std::uint32_t score, rate, total_rate, error_percent, words;
    };
    const chosen_ask asks[] = {
        {"the durations ahead miss in step", 3737971713u, 0xc8d70a12, 0x48fb2f31, 0x42c7fffe, 3609361473u},
        {"percentage fails", 930635, 0x41dcf18a, 0xfd23116d, 0xff800000, 46532},
        {"the durations ahead miss in step", 2531080841u, 0x4825fd5e, 0x49a5fd5e, 0x42960000, 1899692123u},
    };
    const recon::pacing defaults{};
    for (const chosen_ask &k : asks) {
        int which = 0;
        while (which < static_cast<int>(rule_out_count) && std::string(rule_out_list[which].name) != k.rule_out)
            which++;
        ASSERT_LT(which, static_cast<int>(rule_out_count)) << k.rule_out;
        const legacy_record r = make_record(k.score, float_bits(k.rate), float_bits(k.total_rate), float_bits(k.error_percent));
        const std::uint64_t c = static_cast<std::uint64_t>(k.score) + k.words;
        const std::optional<recon::lone_ask> a = recon::ask_alone(r, defaults, which, c, 1ull << 40, rule_out_memory{});
        ASSERT_TRUE(a) << k.rule_out << ": " << show(r) << " at words " << k.words << " lies in no piece";
        ASSERT_NO_FATAL_FAILURE(expect_promise_kept(which, r, c, *a));
    }
}

INSTANTIATE_TEST_SUITE_P(Each, RuleOutPromise, testing::Range(0, static_cast<int>(rule_out_count)),
                         [](const testing::TestParamInfo<int> &info) {
                             return test_name(rule_out_list[info.param].name);
                         });

}  // namespace
