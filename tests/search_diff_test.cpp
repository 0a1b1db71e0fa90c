// The tool's search against the literal reference: whole entries, single
// words values at huge counts, and an audit of what the search passes over.
#include "reconstruct/pacer.h"
#include "reference_search.h"
#include "search_support.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

void expect_matches_reference(const legacy_record &r)
{
    std::optional<reconstruction> want = reference_reconstruct(r), got = reconstruct(r);
    ASSERT_TRUE(same(want, got)) << show(r) << ": reference " << show(want) << ", search " << show(got);
}

TEST(SearchVsReference, RealisticEntriesAndBitFlips)
{
    entry_maker m{std::mt19937_64(seed())};
    for (std::uint64_t i = scaled(20000); i > 0; i--)
        expect_matches_reference(m.realistic());
}

TEST(SearchVsReference, RandomFiguresWithSmallScores)
{
    entry_maker m{std::mt19937_64(seed() + 1)};
    for (std::uint64_t i = scaled(20000); i > 0; i--)
        expect_matches_reference(m.random_bits());
}

// Scores around those searched by the loop alone, and by it first, with
// error percents a few units below 100 (factors k 2^-24) and rates near 5:
// answers within the loop's first stretch, just past it, where the
// rule-outs take over, and later.
TEST(SearchVsReference, SmallScoresWithFactorsNear2ToMinus24)
{
    entry_maker m{std::mt19937_64(seed() + 7)};
    for (std::uint64_t i = scaled(400); i > 0; i--) {
        const std::uint32_t score = 15 + m.below(52), k = 1 + m.below(48);
        const float percent = (1.0f - static_cast<float>(k) * 0x1p-24f) * 100.0f;
        const float rate = 3.0f + static_cast<float>(m.below(400)) / 100.0f;
        expect_matches_reference(make_record(score, rate, static_cast<float>(m.below(1000)) / 100.0f, percent));
    }
}

// Past the first 256 words values the search passes over whole stretches.
TEST(SearchVsReference, RandomFiguresWithMidScores)
{
    entry_maker m{std::mt19937_64(seed() + 5)};
    for (std::uint64_t i = scaled(1000); i > 0; i--) {
        legacy_record r = m.below(2) ? m.random_bits() : m.realistic();
        r.score = 257 + m.below(2500);
        expect_matches_reference(r);
    }
}

// Scores from 2^10 to 2^22, whole entries, against the grouped reference
// (the literal one takes up to minutes there); the huge scores are in
// search_vs_grouped_test.cpp, for the long runs.
TEST(SearchVsGrouped, RandomEntriesWithMidScores)
{
    entry_maker m{std::mt19937_64(seed() + 11)};
    for (std::uint64_t i = scaled(300); i > 0; i--) {
        const std::uint32_t score = (1u << (10 + m.below(12))) + m.below(1u << 10);
        legacy_record r;
        switch (m.below(3)) {
        case 0: r = stored_entry(score, m.below(score / 2 + 1), m.below(score), 1 + m.below(99999)); break;
        case 1: r = m.extreme(); break;
        default: r = m.random_bits(); break;
        }
        r.score = score;
        ASSERT_NO_FATAL_FAILURE(expect_matches_grouped(r));
    }
}

// Single words values where correct is huge: every count, float and low word
// boundary the search groups by.
TEST(SearchVsReference, SingleWordsValuesAtHugeCounts)
{
    entry_maker m{std::mt19937_64(seed() + 2)};
    const std::uint64_t centres[] = {1ull << 24, 1ull << 31, 1ull << 32, (1ull << 32) + (1ull << 31),
                                     (1ull << 33) - 3};
    for (std::uint64_t i = scaled(20000); i > 0; i--) {
        // words < score <= 2^32 - 1 keeps correct below 2^33 - 2.
        std::uint64_t c = std::min<std::uint64_t>(centres[m.below(5)] + m.below(4096) - 2048, (1ull << 33) - 3);
        std::uint64_t lo = (c + 2) / 2, hi = std::min<std::uint64_t>(c, 4294967295u);
        std::uint32_t score = static_cast<std::uint32_t>(lo + m.rng() % (hi - lo + 1));
        std::uint32_t words = static_cast<std::uint32_t>(c - score);
        // Rates that some low word can match, and percentages near round ones.
        float rate = m.below(2) ? m.odd_float() : static_cast<float>(m.below(1u << 20)) / (1 + m.below(64));
        float percent = m.below(2) ? m.odd_float() : static_cast<float>(m.below(50)) + float_bits(0x3f800000 - m.below(4)) - 1.0f;
        legacy_record r = make_record(score, rate, m.below(3) ? m.odd_float() : rate, percent);
        if (m.below(4) == 0) {
            // The figures of a real entry at this count, so that hits happen.
            legacy_record real = stored_entry(score, words, m.below(1000000), 1 + m.below(99999));
            r.rate = real.rate;
            r.total_rate = real.total_rate;
            r.error_percent = real.error_percent;
        }
        std::optional<reconstruction> want = reference_try_words(r, words), got = reconstruct_words(r, words);
        ASSERT_TRUE(same(want, got)) << show(r) << " words " << words << ": reference " << show(want)
                                     << ", search " << show(got);
    }
}

// Records the stretches of words values the search passes over, and its work.
struct stretch_log : search_observer {
    struct stretch {
        std::uint32_t first, last;
        std::string why;
    };
    std::vector<stretch> stretches;
    search_work work{};
    void ruled_out(std::uint32_t first, std::uint32_t last, const char *why) override
    {
        stretches.push_back({first, last, why});
    }
    void work_done(const search_work &w) override { work = w; }
};

// The cost at the top of src/reconstruct.cpp: each turn is paid for by a
// fixed cost and what the pacer grants, so the probes (bisection steps)
// stay within a fixed part and a bounded number per turn. The costliest
// entries known take about 200,000 probes in all, at most about 200 a
// turn; the bounds leave room, and catch a rule-out whose own work runs
// away from its budget.
constexpr std::uint64_t fixed_probes = 50000, probes_per_turn = 2000;

// For scores too large for the reference: the stretches must tile the words
// values before the answer, samples inside them must fail one by one, and
// the work must keep to the cost per turn. Returns the answer, and the work
// in *work. Entries with more than `sampled` stretches (0: no limit) sample
// only as many, evenly spread; `dense` words values at each end of a
// sampled stretch are all checked, so that a rule-out that ends a little
// late or starts a little early shows.
std::optional<reconstruction> audit(const legacy_record &r, std::mt19937_64 &rng, int samples_per_stretch,
                                    search_work *work = nullptr, std::uint64_t sampled = 0, std::uint64_t dense = 0)
{
    stretch_log log;
    std::optional<reconstruction> got = reconstruct(r, &log);
    EXPECT_LE(log.work.probes, fixed_probes + probes_per_turn * log.work.turns)
        << show(r) << ": " << log.work.probes << " probes in " << log.work.turns << " turns";
    if (work)
        *work = log.work;
    const std::uint64_t stride = sampled == 0 ? 1 : std::max<std::uint64_t>(1, log.stretches.size() / sampled);
    std::uint64_t end = got ? got->words : r.score;
    std::uint64_t next = 0, index = 0;
    for (const stretch_log::stretch &s : log.stretches) {
        if (next != s.first || s.first > s.last) {
            ADD_FAILURE() << show(r) << ": stretches do not tile at " << s.first << " (" << s.why << ")";
            return got;
        }
        next = static_cast<std::uint64_t>(s.last) + 1;
        if (index++ % stride != 0)
            continue;
        std::uint64_t span = static_cast<std::uint64_t>(s.last) - s.first + 1;
        // Short stretches are checked whole, long ones at both ends and inside.
        const bool whole = span <= std::max<std::uint64_t>(64, 2 * dense);
        const std::uint64_t samples = whole ? span : 2 * dense + static_cast<std::uint64_t>(samples_per_stretch);
        for (std::uint64_t i = 0; i < samples; i++) {
            std::uint32_t w = whole ? static_cast<std::uint32_t>(s.first + i)
                              : i < dense ? static_cast<std::uint32_t>(s.first + i)
                              : i < 2 * dense ? static_cast<std::uint32_t>(s.last - (i - dense))
                              : i == 2 * dense ? s.first
                              : i == 2 * dense + 1 ? s.last
                                                   : static_cast<std::uint32_t>(s.first + rng() % span);
            std::optional<reconstruction> one = reference_try_words(r, w);
            if (one) {
                ADD_FAILURE() << show(r) << " words " << w << " in a stretch ruled out (" << s.why << ") gives "
                              << show(one);
                return got;
            }
        }
    }
    EXPECT_EQ(end, next) << show(r) << ": stretches end at " << next;
    if (got) {
        EXPECT_TRUE(same(got, reference_try_words(r, got->words))) << show(r);
    }
    return got;
}

// The entries the search has been slowest on (tests/slow_entries.txt), from
// the hunts for its costliest families: the grouped reference search's
// answers, the work within each entry's budget, and the audit of what the
// search passes over, a thousand stretches an entry (more in the long runs).
TEST(SearchAudit, SlowEntries)
{
    std::mt19937_64 rng(seed() + 3);
    for (const slow_entry &e : slow_entries()) {
        SCOPED_TRACE(e.family);
        search_work work{};
        const std::optional<reconstruction> got = audit(e.record, rng, 2, &work, scaled(1000), 4);
        ASSERT_TRUE(same(e.answer, got)) << show(e.record) << ": " << show(got) << ", known answer " << show(e.answer);
        EXPECT_LE(work.rule_evaluations + work.probes + work.turns, e.budget)
            << show(e.record) << ": " << work.rule_evaluations << " rule evaluations, " << work.probes << " probes, "
            << work.turns << " turns";
    }
}

// Entries whose searches take paths the random sets seldom meet, each with
// its answer from the grouped reference, and audited as the slow ones are:
// a float of correct whose first counts no duration serves though many
// durations are in play (the counts are then tried in turn), error
// percents near 100 or far below 0 where the percentage's bounds do not fit
// its arithmetic and it declines, a floor that refuses the groups ahead by
// far, from 2^34 on, as far as the end of e's binade, a success at a
// duration of 8 among counts whose first runs are found from the last one
// asked, two whose chosen totals lie near the top of the scan's reach (of
// one group, and of a stretch of them), the first count served among
// many durations in play, and a floor's stretch in units of G that starts
// in the last unit of G's binade (negative low words just below 2^32, found
// by a random hunt of scores near 2^32 with negative rates).
TEST(SearchAudit, EntriesOnRarePaths)
{
    struct rare_case {
        const char *path;
        std::uint32_t score, rate, total_rate, error_percent;
        std::uint64_t total;
        std::uint32_t words, duration;
    };
    const rare_case cases[] = {
        {"counts tried in turn", 2147483660u, 0xbfe06d2d, 0x45c12de2, 0xc414cccd, 617777792, 2147307407u, 99941},
        {"counts tried in turn", 2147674209u, 0xa85cab34, 0x4a033eac, 0x42c7fff6, 5542892055560192, 2147293085u, 200},
        {"slopes too wide for the kernel", 1287, 0x42878618, 0xccac30c3, 0x42c7ffff, 38654705664, 1017, 34},
        {"slopes too wide for the kernel", 1357, 0x42dc8000, 0xcc9e6666, 0x42c7ffff, 44392513536, 1289, 24},
        {"totals below 1 in the window", 35, 0x3a3500a0, 0x3727e2e6, 0xc5d48000, 1, 34, 6455},
        {"window bounds too wide", 784, 0x426ecccd, 0xcc89999a, 0x42c7ffff, 23035117568, 589, 23},
        {"window bounds too wide", 788, 0x423cf3cf, 0xcbc30c2d, 0x42c7ffff, 22984785920, 582, 29},
        {"a floor's refusal by far up to the end of e's binade", 2147648865u, 0x411176fc, 0x420316a6, 0x42c7ffcb,
         1059671645356032, 2147322784u, 479},
        {"the first run reaching a count, guessed from the last asked", 3914683328u, 0x3f5ff790, 0x3e99999c, 0x42c7fff9,
         8006399397199872, 380283975, 8},
        {"a chosen total near the top of the scan's reach", 4294967295u, 0x4d4ccccd, 0x00000000, 0x4247fffe, 9019429863,
         214748365, 1},
        {"the first count served, many durations in play", 4294859892u, 0xbfc07093, 0x3e99999a, 0x41200008, 4772066816, 0,
         70968},
        {"a chosen total at the top of the estimates' bound along a stretch", 4288044345u, 0xc6731c53, 0x450a6720, 0x42306952,
         13067842535, 3016507015u, 82613},
        {"a floor's stretch in units from the last unit of G's binade", 4294964378u, 0xc3218bca, 0x44761d9f, 0x42bb8549,
         137501589504, 4284689511u, 63636},
    };
    std::mt19937_64 rng(seed() + 5);
    for (const rare_case &k : cases) {
        SCOPED_TRACE(k.path);
        const legacy_record r = make_record(k.score, float_bits(k.rate), float_bits(k.total_rate), float_bits(k.error_percent));
        const std::optional<reconstruction> want = reconstruction{k.total, k.words, k.duration};
        const std::optional<reconstruction> got = audit(r, rng, 2, nullptr, scaled(1000), 4);
        ASSERT_TRUE(same(want, got)) << show(r) << ": " << show(got) << ", known answer " << show(want);
    }
}

// Negative low words near zero with small rates, a positive floor and
// estimates from 2^34 on (the chosen total is G): a run is narrower than a
// group there, and the group's counts past the run lie nearer zero, where
// first durations are shorter and the floor may allow them: settling them
// with the run's counts answers a few hundred words values late. Every answer must succeed in the literal rules and the words values
// just before it must fail (four found by a hunt, then random ones alike).
void expect_fails_before(const legacy_record &r, const std::optional<reconstruction> &got, std::uint32_t before)
{
    ASSERT_TRUE(same(got, reference_try_words(r, got->words))) << show(r);
    for (std::uint32_t w = got->words > before ? got->words - before : 0; w < got->words; w++) {
        std::optional<reconstruction> one = reference_try_words(r, w);
        ASSERT_FALSE(one) << show(r) << ": words " << w << " gives " << show(one) << " before the answer " << show(got);
    }
}

TEST(SearchAudit, NegativeWordsPastTheirRunInTheGroup)
{
    struct near_zero_case {
        std::uint32_t score, rate, total_rate, error_percent, words;
    };
    const near_zero_case found[] = {
        {4294852320u, 0xc22cd1ca, 0x433d63d9, 0x42960d17, 4290884769u},
        {4294717560u, 0xc203be8c, 0x43803483, 0x42960cff, 4292251556u},
        {4294938693u, 0xc1b457a1, 0x42ca8ecc, 0x429b9382, 4292995197u},
        {4294870642u, 0xc1373ae7, 0x42b51ecf, 0x4296042f, 4294117807u},
    };
    for (const near_zero_case &c : found) {
        const legacy_record r = make_record(c.score, float_bits(c.rate), float_bits(c.total_rate), float_bits(c.error_percent));
        std::optional<reconstruction> got = reconstruct(r);
        ASSERT_TRUE(got) << show(r);
        EXPECT_EQ(c.words, got->words) << show(r);
        expect_fails_before(r, got, 256);
    }
    entry_maker m{std::mt19937_64(seed() + 8)};
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (std::uint64_t i = scaled(40); i > 0; i--) {
        const legacy_record r = make_record(4294966296u - m.below(300000), -(2 + 60 * unit(m.rng)), 1 + 300 * unit(m.rng),
                                            100 * (1 - 0.25f * unit(m.rng)));
        if (std::optional<reconstruction> got = reconstruct(r))
            expect_fails_before(r, got, 64);
    }
}

TEST(SearchAudit, RandomEntriesWithMidScores)
{
    entry_maker m{std::mt19937_64(seed() + 6)};
    for (std::uint64_t i = scaled(300); i > 0; i--) {
        legacy_record r = m.below(2) ? m.random_bits() : m.realistic();
        r.score = 257 + m.below(1u << (9 + m.below(12)));
        audit(r, m.rng, 4);
    }
}

// A floor below -2^31 ends no duration search: every low word read as
// signed is at least -2^31, and so is its quotient by any duration. So all
// such total rates must give one answer, whatever their size: here the
// largest floats against -2^32, for entries with huge scores and factors
// near 2^-24 (where a floor of -10^19 must not carry the search past an
// answer).
TEST(SearchVsItself, FloorsBelowEveryLowWordAreAlike)
{
    entry_maker m{std::mt19937_64(seed() + 10)};
    for (std::uint64_t i = scaled(20000); i > 0; i--) {
        legacy_record r = m.extreme();
        if (m.below(2)) {
            r.score = (1u << 24) + static_cast<std::uint32_t>(m.rng() % (4294967295u - (1u << 24)));
            r.rate = -1.9e6f + 1.03e7f * static_cast<float>(m.below(1u << 24)) / 16777216.0f;
            r.error_percent = m.near_100();
        }
        r.total_rate = -std::fabs(m.huge());
        legacy_record plain = r;
        plain.total_rate = -4294967296.0f;
        const std::optional<reconstruction> want = reconstruct(plain), got = reconstruct(r);
        ASSERT_TRUE(same(want, got)) << show(r) << ": " << show(got) << ", with a total rate of -2^32 " << show(want);
    }
}

TEST(SearchAudit, ExtremeEntries)
{
    entry_maker m{std::mt19937_64(seed() + 9)};
    for (std::uint64_t i = scaled(200); i > 0; i--)
        audit(m.extreme(), m.rng, 2, nullptr, 0, 8);
}

TEST(SearchAudit, RandomEntriesWithHugeScores)
{
    entry_maker m{std::mt19937_64(seed() + 4)};
    for (std::uint64_t i = scaled(200); i > 0; i--) {
        std::uint32_t score = static_cast<std::uint32_t>(m.rng() >> (32 + m.below(20)));
        if (score == 0)
            score = 1;
        legacy_record r = m.below(2) ? m.random_bits() : stored_entry(score, score / 10, m.below(score / 3 + 1), 1 + m.below(99999));
        r.score = score;
        audit(r, m.rng, 2, nullptr, 0, 8);
    }
}

// Pacing drawn at random, each number its default, its least or a large
// value: budgets and counts from 1 to 2^40 (no scores searched by the loop
// alone, or those up to 2^16, and likewise by it first, for no steps or for
// 2^40), the steps things are weighed at from 1 to 1024, and the skip's
// strides and progressions up to its storage.
recon::pacing any_pacing(entry_maker &m)
{
    recon::pacing p{};
    auto pick = [&](auto &field, auto least, auto most) {
        using T = std::remove_reference_t<decltype(field)>;
        switch (m.below(3)) {
        case 0: field = static_cast<T>(least); break;
        case 1: field = static_cast<T>(most); break;
        default: break;
        }
    };
    const std::uint64_t big = 1ull << 40;
    pick(p.direct_scores, 0, 1u << 16);
    pick(p.stretch_scores, 0, 1u << 16);
    pick(p.stretch_steps, 0, big);
    for (std::uint64_t *budget : {&p.first_walk, &p.most_walk, &p.first_walk_gap, &p.most_walk_gap, &p.wide_run_groups,
                                  &p.stretch_groups, &p.stretch_least, &p.stretch_rest, &p.empty_windows_before_bulk,
                                  &p.first_failures,
                                  &p.first_budget, &p.most_budget, &p.class_budget, &p.class_sample, &p.jump_least, &p.jump_rest,
                                  &p.unserved_before_asking_again, &p.durations_per_stop, &p.nearest_stop,
                                  &p.totals_per_ask})
        pick(*budget, 1, big);
    for (std::uint64_t *weight : {&p.skip_steps_per_duration, &p.totals_steps_per_duration, &p.cheap_tests_per_step,
                                  &p.duration_test_steps, &p.percentage_test_steps, &p.stretch_set_up,
                                  &p.floor_group_steps, &p.progression_set_up, &p.cross_wait})
        pick(*weight, 1, 1024);
    pick(p.max_stride, 1, recon::stride_storage);
    pick(p.max_progressions, 1, recon::progression_storage);
    pick(p.stretches_per_ask, 1, 1 << 20);
    pick(p.turns_per_progression, 1, 1 << 20);
    pick(p.most_span, 1.0, 1e6);
    return p;
}

// Pacing trades time only: under any pacing the search gives the answers
// of the defaults, on random entries of every kind and on slow entries.
TEST(SearchVsItself, PacingChangesSpeedOnly)
{
    entry_maker m{std::mt19937_64(seed() + 12)};
    const std::vector<slow_entry> slow = slow_entries();
    for (std::uint64_t i = scaled(400); i > 0; i--) {
        legacy_record r;
        switch (m.below(5)) {
        case 0: r = m.realistic(); break;
        case 1: r = m.random_bits(); break;
        case 2:
            r = m.below(2) ? m.random_bits() : m.realistic();
            r.score = 20 + m.below(1u << (5 + m.below(18)));
            break;
        case 3: r = m.extreme(); break;
        default: r = m.near(slow[m.below(static_cast<std::uint32_t>(slow.size()))].record); break;
        }
        const recon::pacing pace = any_pacing(m);
        const std::optional<reconstruction> want = reconstruct(r), got = recon::reconstruct_paced(r, nullptr, pace);
        ASSERT_TRUE(same(want, got)) << show(r) << ": " << show(got) << " under other pacing, " << show(want)
                                     << " under the defaults";
    }
    for (const slow_entry &e : slow) {
        const std::optional<reconstruction> got = recon::reconstruct_paced(e.record, nullptr, any_pacing(m));
        ASSERT_TRUE(same(e.answer, got)) << e.family << ": " << show(e.record) << ": " << show(got)
                                         << " under other pacing, known answer " << show(e.answer);
    }
}

// The plain loop alone, no rule-out asked, gives the literal answer by
// itself: here against the search with them, on entries with scores up to
// 2^16 (the slow entries, in full, are the long runs').
TEST(SearchVsItself, TheLoopAloneGivesTheSameAnswers)
{
    entry_maker m{std::mt19937_64(seed() + 13)};
    recon::pacing alone{};
    alone.rule_outs = false;
    for (std::uint64_t i = scaled(300); i > 0; i--) {
        legacy_record r = m.below(3) == 0 ? m.extreme() : m.below(2) ? m.random_bits() : m.realistic();
        r.score = 1 + m.below(1u << (4 + m.below(13)));
        const std::optional<reconstruction> want = reconstruct(r), got = recon::reconstruct_paced(r, nullptr, alone);
        ASSERT_TRUE(same(want, got)) << show(r) << ": " << show(got) << " by the loop alone, " << show(want)
                                     << " with the rule-outs";
    }
}

}  // namespace
