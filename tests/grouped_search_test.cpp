// The grouped reference against the literal one: its duration rules on their
// own, whole entries with small scores, single words values and short runs of
// them at huge counts, and the groups it evaluates once.
#include "grouped_search.h"
#include "reference_search.h"
#include "search_support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

// The same total and duration, or both none, whatever the words value.
bool same_outcome(const std::optional<reconstruction> &a, const std::optional<reconstruction> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->total == b->total && a->duration == b->duration));
}

struct figure_maker {
    std::mt19937_64 rng;
    std::uint32_t below(std::uint64_t n) { return static_cast<std::uint32_t>(rng() % n); }

    // Figures of every kind: special values, random bits, ratios of small
    // whole numbers, round percentages and values a few units off them.
    float any_float()
    {
        static const std::uint32_t special[] = {
            0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000, 0xffc00000, 0x00000001, 0x807fffff,
            0x00800000, 0x42c80000, 0x42c7ffff, 0x42c7fffe, 0x42c7ffe7, 0x3f800000, 0xbf800000, 0x42480000,
            0x7f7fffff, 0xff7fffff, 0x4b800000, 0x4f000000, 0xcf000000, 0x3c23d70a, 0x3e99999a};
        switch (below(6)) {
        case 0: return float_bits(special[below(sizeof special / sizeof *special)]);
        case 1: return float_bits(static_cast<std::uint32_t>(rng()));
        case 2: return static_cast<float>(below(20000)) / static_cast<float>(1 + below(500));
        case 3: return -static_cast<float>(below(20000)) / static_cast<float>(1 + below(500));
        case 4: return float_bits(bits_of(static_cast<float>(below(101))) + below(9) - 4);
        default: return static_cast<float>(below(10000)) / 100.0f;
        }
    }

    // Error percents: mostly below 100, with 100 itself and the few floats
    // just below it (factors of a few 2^-24; rare, as the literal search
    // takes 99999 durations for nearly every words value there), and
    // negative ones.
    float percent()
    {
        switch (below(20)) {
        case 0: return float_bits(0x42c80000 - below(40));
        case 1: case 2: case 3: case 4: return -any_float();
        case 5: case 6: case 7: case 8: return float_bits(bits_of(any_float()) & 0x41ffffff);  // below 32
        default: return any_float();
        }
    }

    std::uint32_t small_score() { return 1 + below(below(8) == 0 ? 300 : 40); }

    legacy_record real_looking(std::uint32_t score)
    {
        std::uint32_t words = score / 19 + below(score / 4 + 2);
        legacy_record r = stored_entry(score, std::min(words, score - 1), below(score / 3 + 3), 1 + below(2000));
        // Now and then a bit flipped in one figure, near the low end or anywhere.
        for (int flips = below(3) == 0 ? 1 + below(3) : 0; flips > 0; flips--) {
            float *field[] = {&r.rate, &r.total_rate, &r.error_percent};
            float &f = *field[below(3)];
            f = float_bits(bits_of(f) ^ (1u << below(below(2) ? 8 : 32)));
        }
        return r;
    }

    legacy_record any_entry(std::uint32_t score)
    {
        if (below(2))
            return real_looking(score);
        return make_record(score, any_float(), below(4) == 0 ? -any_float() : any_float(), percent());
    }
};

TEST(GroupedSearch, DurationRulesAsTheLiteralOnes)
{
    figure_maker m{std::mt19937_64(seed() + 100)};
    const std::uint64_t centres[] = {0, 1ull << 24, 1ull << 31, 1ull << 32, 3ull << 31, (1ull << 33) - 3, 1ull << 40};
    auto count_near = [&] {
        std::uint64_t c = centres[m.below(7)] + m.below(1u << (1 + m.below(24)));
        return m.below(2) ? c - m.below(std::min<std::uint64_t>(c, 1u << 25) + 1) : c;
    };
    for (std::uint64_t i = scaled(6000); i > 0; i--) {
        std::uint64_t correct = count_near(), total = m.below(2) ? correct + m.below(1000) : count_near();
        float rate = m.any_float(), total_rate = m.any_float();
        switch (m.below(3)) {
        case 0: {
            // A rate a few units off some duration's quotient (often one
            // of the first or last durations), a floor near the total's.
            std::uint32_t pick = m.below(4);
            float d = static_cast<float>(pick == 0 ? 1 + m.below(16) : pick == 1 ? 99999 - m.below(16) : 1 + m.below(99999));
            rate = float_bits(bits_of(low_word_float(correct) / d) + m.below(2001) - 1000);
            total_rate = float_bits(bits_of(low_word_float(total) / static_cast<float>(1 + m.below(99999))) +
                                    m.below(21) - 10);
            break;
        }
        case 1: total_rate = float_bits(bits_of(rate) + m.below(5) - 2); break;
        default: break;
        }
        std::uint32_t want = reference_find_duration(total, correct, rate, total_rate);
        std::uint32_t got = grouped_find_duration(total, correct, rate, total_rate);
        ASSERT_EQ(want, got) << "total " << total << " correct " << correct << " rate 0x" << std::hex << bits_of(rate)
                             << " total_rate 0x" << bits_of(total_rate);
    }
}

// Durations at the ends of the range and the floor's stop next to them.
TEST(GroupedSearch, DurationRulesAtTheirEdges)
{
    struct duration_case {
        const char *what;
        std::uint64_t total, correct;
        std::uint32_t rate, total_rate;
        std::uint32_t duration;
    };
    // The correct count 2147478525 reads as 2147478528: divided by d it is
    // within 0.01 of 21475 (0x46a7c600) only for d = 99999 (the step from
    // d = 99998 is 0.21), and of itself only for d = 1. The total 10^7 over
    // 99998 is 100.001, which a floor from 0x42c89aa0 does not pass and one
    // from 0x42c89aa1 does. -2^31 over 99999 is 0xc6a7c61a.
    const duration_case cases[] = {
        {"the last duration", 100, 2147478525u, 0x46a7c600, 0x00000000, 99999},
        {"the floor stops the search long before the last", 100, 2147478525u, 0x46a7c600, 0x3f800000, 0},
        {"the floor just short of stopping at 99998", 10000000, 2147478525u, 0x46a7c600, 0x42c89aa0, 99999},
        {"the floor stops at 99998", 10000000, 2147478525u, 0x46a7c600, 0x42c89aa1, 0},
        {"the first duration, an infinite floor after it", 0, 2147478525u, 0x4effffd8, 0x7f800000, 1},
        {"negative low words, the floor at -1 does not stop", 0xffffffffu, 0x180000000ull, 0xc6a7c61a, 0xbf333333, 99999},
        {"negative low words, the floor stops at 1", 0xffffffffu, 0x180000000ull, 0xc6a7c61a, 0x3e800000, 0},
        {"no rate", 100, 100, 0x7fc00000, 0x7fc00000, 0},
        {"zero count, zero rate", 100, 0x100000000ull, 0x00000000, 0x42c80000, 1},
    };
    for (const duration_case &c : cases) {
        const float rate = float_bits(c.rate), total_rate = float_bits(c.total_rate);
        ASSERT_EQ(c.duration, reference_find_duration(c.total, c.correct, rate, total_rate)) << c.what;
        EXPECT_EQ(c.duration, grouped_find_duration(c.total, c.correct, rate, total_rate)) << c.what;
    }
}

void expect_matches_reference(const legacy_record &r)
{
    std::optional<reconstruction> want = reference_reconstruct(r), got = grouped_reconstruct(r);
    ASSERT_TRUE(same(want, got)) << show(r) << ": reference " << show(want) << ", grouped " << show(got);
}

TEST(GroupedSearch, WholeEntriesWithSmallScores)
{
    figure_maker m{std::mt19937_64(seed() + 101)};
    for (std::uint64_t i = scaled(15000); i > 0; i--)
        expect_matches_reference(m.any_entry(m.small_score()));
}

// Counts near the boundaries the groups follow: 2^24, where floats of counts
// start to skip integers; 2^31 and 3 x 2^31, where low words turn negative;
// 2^32, where they wrap; and the largest count of any entry, 2^33 - 3.
std::uint64_t huge_count(figure_maker &m)
{
    const std::uint64_t centres[] = {1ull << 24, 1ull << 31, 1ull << 32, 3ull << 31, (1ull << 33) - 3};
    std::uint64_t c = centres[m.below(5)] + m.below(1u << (1 + m.below(14))) - m.below(1u << (1 + m.below(14)));
    return std::min<std::uint64_t>(c, (1ull << 33) - 3);
}

// A score for the count, so that words = count - score is below it and the
// score below 2^32 (count at most 2^33 - 3); now and then one with words at
// most about score / 20, where ratio_ok fails.
std::uint32_t score_for(figure_maker &m, std::uint64_t count, std::uint32_t *words)
{
    const std::uint64_t hi = std::min<std::uint64_t>(count, 4294967295u);
    std::uint64_t lo = count / 2 + 1;
    if (m.below(4) == 0 && count - count / 21 <= hi)
        lo = count - count / 21;
    const std::uint32_t score = static_cast<std::uint32_t>(lo + m.rng() % (hi - lo + 1));
    *words = static_cast<std::uint32_t>(count - score);
    return score;
}

// An entry with score and words giving the count: random figures, or those
// of a real entry at that count (so that hits and durations happen).
legacy_record entry_at(figure_maker &m, std::uint64_t count, std::uint32_t *words)
{
    const std::uint32_t score = score_for(m, count, words);
    // A rate that the low word of the count meets at some duration, most
    // often another than the entry's own.
    const float met_rate = low_word_float(count) / static_cast<float>(1 + m.below(99999));
    switch (m.below(4)) {
    case 0: return make_record(score, m.any_float(), m.any_float(), m.percent());
    case 1: {
        // Percentages near round ones, or just below 100: small factors,
        // where the exact case is common and near hits follow it.
        float percent = m.below(2) ? static_cast<float>(m.below(50)) + float_bits(0x3f800000 - m.below(4)) - 1.0f
                                   : float_bits(0x42c7ffff - m.below(2000));
        float rate = m.below(2) ? met_rate : static_cast<float>(m.below(1u << 20)) / static_cast<float>(1 + m.below(64));
        return make_record(score, m.below(3) ? rate : -rate, m.below(3) ? m.any_float() : rate, percent);
    }
    default: {
        legacy_record r = stored_entry(score, *words, m.below(2) ? m.below(1000) : m.below(1000000), 1 + m.below(99999));
        if (m.below(2))
            r.rate = met_rate;
        return r;
    }
    }
}

// The figures the rules read for one words value.
struct figures {
    float e, cs;
    bool ratio;
};

figures figures_at(const legacy_record &r, std::uint64_t words)
{
    const std::uint64_t count = r.score + words;
    return {static_cast<float>(count), low_word_float(count), words != 0 && r.score < 20 * words};
}

bool same_figures(const figures &a, const figures &b)
{
    return bits_of(a.e) == bits_of(b.e) && bits_of(a.cs) == bits_of(b.cs) && a.ratio == b.ratio;
}

// Walks a few groups from words on: each group's counts share the figures
// and, in the literal rules, the outcome of its first count (sampled at both
// ends, next to them and inside), and the count after it has other figures.
void expect_groups_uniform(figure_maker &m, const legacy_record &r, std::uint64_t words, int groups)
{
    for (; groups > 0 && words < r.score; groups--) {
        const std::uint64_t last = grouped_last_words_of_group(r, words);
        ASSERT_GE(last, words) << show(r) << " words " << words;
        ASSERT_LT(last, r.score) << show(r) << " words " << words;
        const figures first = figures_at(r, words);
        const std::optional<reconstruction> outcome = reference_try_words(r, static_cast<std::uint32_t>(words));
        const std::uint64_t span = last - words + 1;
        const std::uint64_t samples[] = {words + 1, last - 1, last, words + m.rng() % span};
        for (std::uint64_t w : samples) {
            if (w < words || w > last)
                continue;
            ASSERT_TRUE(same_figures(first, figures_at(r, w))) << show(r) << " words " << w << " in the group of " << words;
            std::optional<reconstruction> here = reference_try_words(r, static_cast<std::uint32_t>(w));
            ASSERT_TRUE(same_outcome(outcome, here)) << show(r) << " words " << w << " gives " << show(here)
                                                     << ", the group's first " << words << " gives " << show(outcome);
        }
        if (last + 1 < r.score) {
            ASSERT_FALSE(same_figures(figures_at(r, last), figures_at(r, last + 1)))
                << show(r) << ": the group of " << words << " ends early at " << last;
        }
        words = last + 1;
    }
}

TEST(GroupedSearch, GroupsShareTheirOutcome)
{
    figure_maker m{std::mt19937_64(seed() + 103)};
    for (std::uint64_t i = scaled(150); i > 0; i--) {
        std::uint32_t words;
        legacy_record r = entry_at(m, huge_count(m), &words);
        if (m.below(4) == 0) {
            // Across the ratio threshold.
            words = r.score / 20 + 1 - std::min(r.score / 20 + 1, m.below(3));
        }
        expect_groups_uniform(m, r, words, 8);
    }
    // Small scores, where every count is a float and groups end at the ratio
    // threshold or a low word's sign.
    for (std::uint64_t i = scaled(100); i > 0; i--) {
        legacy_record r = m.any_entry(m.small_score());
        expect_groups_uniform(m, r, 0, 3);
    }
}

TEST(GroupedSearch, SingleWordsValuesAtHugeCounts)
{
    figure_maker m{std::mt19937_64(seed() + 102)};
    for (std::uint64_t i = scaled(3000); i > 0; i--) {
        std::uint32_t words;
        const legacy_record r = entry_at(m, huge_count(m), &words);
        std::optional<reconstruction> want = reference_try_words(r, words), got = grouped_reconstruct_from(r, words, words);
        ASSERT_TRUE(same(want, got)) << show(r) << " words " << words << ": reference " << show(want) << ", grouped "
                                     << show(got);
    }
}

float literal_percent(float e, std::uint64_t t)
{
    float q = e / static_cast<float>(t);
    float f = 1.0f - q;
    return f * 100.0f;
}

// Whether offset 999 decides the literal scan for one words value (the first
// overshoot there, or none and a hit there), or the first overshoot comes at
// offset 998.
bool scan_ends_late(const legacy_record &r, std::uint32_t words)
{
    const float b = r.error_percent, e = static_cast<float>(static_cast<std::uint64_t>(r.score) + words);
    const float estimate = e / (b / -100.0f + 1.0f);
    if (!(b < 100.0f) || !(estimate >= 0.0f && estimate < 0x1p64f))
        return false;
    const std::uint64_t g = static_cast<std::uint64_t>(estimate);
    if (literal_percent(e, g) == b)
        return false;  // the exact case: no scan
    std::uint64_t k = 0;
    while (k < 1000 && !(literal_percent(e, g + k) > b))
        k++;
    return k == 998 || k == 999 || (k == 1000 && literal_percent(e, g + 999) == b);
}

// Words values whose scan ends late, where the float of the total is the same
// for 1024 to 4096 totals at once (totals from 2^33 on), with percentages a
// few units off round ones. Rates that the low word of correct meets at some
// duration, floors that rarely stop.
TEST(GroupedSearch, SingleWordsValuesWhoseScanEndsLate)
{
    figure_maker m{std::mt19937_64(seed() + 105)};
    const std::uint32_t round_percents[] = {0x42480000, 0x41c80000, 0x41480000, 0x42055555, 0x42960000};
    std::uint64_t wanted = scaled(25);
    for (std::uint64_t tries = 0; wanted > 0 && tries < 10000000; tries++) {
        const std::uint64_t count = (1ull << 33) - 3 - m.below(1u << 31);
        std::uint32_t words;
        const std::uint32_t score = score_for(m, count, &words);
        const float percent = float_bits(round_percents[m.below(5)] + m.below(64) - 32);
        legacy_record r = make_record(score, 0.0f, m.below(2) ? 0.0f : float_bits(0x7fc00000), percent);
        if (!scan_ends_late(r, words))
            continue;
        r.rate = low_word_float(count) / static_cast<float>(1 + m.below(99999));
        std::optional<reconstruction> want = reference_try_words(r, words), got = grouped_reconstruct_from(r, words, words);
        ASSERT_TRUE(same(want, got)) << show(r) << " words " << words << ": reference " << show(want) << ", grouped "
                                     << show(got);
        wanted--;
    }
    EXPECT_EQ(0u, wanted) << "too few words values whose scan ends late";
}

// The literal search over words values first to last: the first success.
std::optional<reconstruction> literal_from(const legacy_record &r, std::uint64_t first, std::uint64_t last)
{
    for (std::uint64_t w = first; w <= last && w < r.score; w++)
        if (std::optional<reconstruction> one = reference_try_words(r, static_cast<std::uint32_t>(w)))
            return one;
    return std::nullopt;
}

// Short runs of words values at huge counts, walked group by group: the first
// success, not only each group's outcome. Runs end before or just past the
// words value of a real entry's figures, so that some succeed late in them.
TEST(GroupedSearch, RunsOfWordsValuesAtHugeCounts)
{
    figure_maker m{std::mt19937_64(seed() + 104)};
    for (std::uint64_t i = scaled(40); i > 0; i--) {
        std::uint32_t words;
        legacy_record r = entry_at(m, huge_count(m), &words);
        if (m.below(3) == 0) {
            // Across the ratio threshold, which may split the counts that
            // share a float.
            words = r.score / 20 + 1;
            const float d = static_cast<float>(1 + m.below(99999));
            r = stored_entry(r.score, words, m.below(1000), static_cast<std::uint32_t>(d));
            if (m.below(2))
                r.rate = low_word_float(static_cast<std::uint64_t>(r.score) + words) / d;
        }
        const std::uint64_t first = words - std::min<std::uint64_t>(words, m.below(600));
        const std::uint64_t last = static_cast<std::uint64_t>(words) + m.below(3);
        std::optional<reconstruction> want = literal_from(r, first, last), got = grouped_reconstruct_from(r, first, last);
        ASSERT_TRUE(same(want, got)) << show(r) << " words " << first << " to " << last << ": reference "
                                     << show(want) << ", grouped " << show(got);
    }
}

// Entries with scores in the millions and up, with the answers that the
// search's audit tests keep for them; the slower half only in the long runs.
struct known_case {
    std::uint32_t score, rate, total_rate, error_percent;
    bool found;
    std::uint64_t total;
    std::uint32_t words, duration;
    bool long_run;
};

const known_case known[] = {
    {100000, 0x49742400, 0xbf800000, 0x42480000, false, 0, 0, 0, false},
    {300000, 0x49742400, 0xbf800000, 0x42480000, false, 0, 0, 0, false},
    {611912, 0x416b5a10, 0x3e99999c, 0x41480005, true, 1398103ull, 611428, 83111, false},
    {1048579, 0x4245edac, 0xe30445be, 0x41c7fffc, true, 2796205ull, 1048575, 42374, false},
    {2898847, 0x427ae64c, 0x00000000, 0xb7541485, true, 5592406ull, 2693560, 89144, false},
    {3032899, 0x4286c952, 0x97a85441, 0x4247ffe9, true, 6740846ull, 337530, 50004, false},
    {21788350, 0x44589435, 0xcb6f772a, 0x42480002, true, 53687092ull, 5055192, 30986, false},
    {21766446, 0x43c08e22, 0xb5000000, 0x42480002, true, 53687092ull, 5077096, 69702, false},
    {7083344, 0x42f5b71e, 0x807fffff, 0x42040000, true, 16777218ull, 4157392, 91487, false},
    {6944543, 0x43982912, 0x4213fffd, 0x4213ffff, true, 16777242ull, 3625120, 34731, false},
    {4695459, 0x435f0b57, 0x435f0b57, 0x42360000, true, 16777316ull, 4448178, 40993, false},
    {5024510, 0x43df2a77, 0x43dd2a77, 0x4233fffd, true, 17476284ull, 4587448, 21535, true},
    {5415757, 0x4308b212, 0x4228000c, 0x42280004, true, 16777222ull, 4315029, 71181, true},
    {5598245, 0x42fa1aca, 0x3ec3213c, 0x36c3213f, true, 11184811ull, 5586565, 89434, true},
    {6052079, 0x434bce4d, 0x3e9999d4, 0x36c7fffb, true, 11184811ull, 5132731, 54878, true},
    {5987779, 0x431fd5fb, 0xc4800000, 0x42160002, true, 16777220ull, 4497982, 65600, true},
    {10000000, 0x43480000, 0x3e99999b, 0xff800000, false, 0, 0, 0, true},
    {16809987, 0x43a7d562, 0x3e9999da, 0xff800000, false, 0, 0, 0, true},
    {4294967295u, 0x4d4ccccd, 0x00000000, 0x42480000, true, 9019430912ull, 214748365, 1, true},
    {4294967295u, 0x49742400, 0x7fc00000, 0x42480000, true, 9019934720ull, 214999993, 215, true},
    {4294967268u, 0x46dfa373, 0x469f9620, 0x36c7f335, true, 5726625792ull, 1431657821, 50013, true},
};

TEST(GroupedSearch, EntriesWithKnownAnswers)
{
    for (const known_case &c : known) {
        if (c.long_run && !long_run())
            continue;
        const legacy_record r = make_record(c.score, float_bits(c.rate), float_bits(c.total_rate), float_bits(c.error_percent));
        std::optional<reconstruction> got = grouped_reconstruct(r);
        ASSERT_EQ(c.found, got.has_value()) << show(r);
        if (got) {
            EXPECT_EQ(c.total, got->total) << show(r);
            EXPECT_EQ(c.words, got->words) << show(r);
            EXPECT_EQ(c.duration, got->duration) << show(r);
        }
    }
}

}  // namespace
