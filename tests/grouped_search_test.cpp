// The grouped reference against the literal one: its duration rules on their
// own, whole entries with small scores, single words values and short runs of
// them at huge counts, and the groups it evaluates once.
#include "grouped_search.h"
#include "reference_search.h"
#include "test_support.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <random>

namespace {

// Sizes grow with SCORE_CONVERT_DIFF_SCALE for the long runs (label "large").
std::uint64_t scaled(std::uint64_t n)
{
    const char *s = std::getenv("SCORE_CONVERT_DIFF_SCALE");
    std::uint64_t scale = s ? std::strtoull(s, nullptr, 10) : 1;
    return n * (scale > 0 ? scale : 1);
}

std::uint64_t seed()
{
    const char *s = std::getenv("SCORE_CONVERT_DIFF_SEED");
    return s && *s ? std::strtoull(s, nullptr, 10) : 20261218;
}

std::string show(const legacy_record &r)
{
    char buf[160];
    std::snprintf(buf, sizeof buf, "score %u rate 0x%08x total_rate 0x%08x error_percent 0x%08x", r.score,
                  bits_of(r.rate), bits_of(r.total_rate), bits_of(r.error_percent));
    return buf;
}

std::string show(const std::optional<reconstruction> &r)
{
    if (!r)
        return "none";
    return std::to_string(r->total) + "/" + std::to_string(r->words) + "/" + std::to_string(r->duration);
}

bool same(const std::optional<reconstruction> &a, const std::optional<reconstruction> &b)
{
    return a.has_value() == b.has_value() &&
           (!a || (a->total == b->total && a->words == b->words && a->duration == b->duration));
}

// The same total and duration, or both none, whatever the words value.
bool same_outcome(const std::optional<reconstruction> &a, const std::optional<reconstruction> &b)
{
    return a.has_value() == b.has_value() && (!a || (a->total == b->total && a->duration == b->duration));
}

float low_word_float(std::uint64_t v)
{
    std::uint32_t lo = static_cast<std::uint32_t>(v);
    return static_cast<float>(lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : lo);
}

// Figures as the game computed them from its whole counts.
legacy_record stored_entry(std::uint32_t score, std::uint64_t words, std::uint64_t wrong, std::uint32_t duration)
{
    float correct = static_cast<float>(score + words);
    float total = static_cast<float>(score + words + wrong);
    float d = static_cast<float>(duration);
    float q = correct / total;
    float f = 1.0f - q;
    return make_record(score, correct / d, total / d, f * 100.0f);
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
            // A rate a few units off some duration's quotient, a floor
            // near the total's.
            float d = static_cast<float>(1 + m.below(99999));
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

void expect_matches_reference(const legacy_record &r)
{
    std::optional<reconstruction> want = reference_reconstruct(r), got = grouped_reconstruct(r);
    ASSERT_TRUE(same(want, got)) << show(r) << ": reference " << show(want) << ", grouped " << show(got);
}

TEST(GroupedSearch, WholeEntriesWithSmallScores)
{
    figure_maker m{std::mt19937_64(seed() + 101)};
    for (std::uint64_t i = scaled(20000); i > 0; i--)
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

// An entry with score and words giving the count: random figures, or those
// of a real entry at that count (so that hits and durations happen).
legacy_record entry_at(figure_maker &m, std::uint64_t count, std::uint32_t *words)
{
    // words < score <= 2^32 - 1 keeps count below 2^33 - 2.
    std::uint64_t lo = count / 2 + 1, hi = std::min<std::uint64_t>(count, 4294967295u);
    std::uint32_t score = static_cast<std::uint32_t>(lo + m.rng() % (hi - lo + 1));
    *words = static_cast<std::uint32_t>(count - score);
    switch (m.below(4)) {
    case 0: return make_record(score, m.any_float(), m.any_float(), m.percent());
    case 1: {
        // Rates that some low word can match, percentages near round ones.
        float rate = static_cast<float>(m.below(1u << 20)) / static_cast<float>(1 + m.below(64));
        float percent = static_cast<float>(m.below(50)) + float_bits(0x3f800000 - m.below(4)) - 1.0f;
        return make_record(score, m.below(2) ? rate : -rate, m.below(3) ? m.any_float() : rate, percent);
    }
    default: return stored_entry(score, *words, m.below(2) ? m.below(1000) : m.below(1000000), 1 + m.below(99999));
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

}  // namespace
