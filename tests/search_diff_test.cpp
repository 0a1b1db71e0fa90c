// The tool's search against the literal reference: whole entries, single
// words values at huge counts, and an audit of what the search passes over.
#include "reference_search.h"
#include "test_support.h"

#include <cmath>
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

// Figures as the game computed them from its whole counts.
legacy_record stored_entry(std::uint32_t score, std::uint32_t words, std::uint32_t wrong, std::uint32_t duration)
{
    float correct = static_cast<float>(static_cast<std::uint64_t>(score) + words);
    float total = static_cast<float>(static_cast<std::uint64_t>(score) + words + wrong);
    float d = static_cast<float>(duration);
    float q = correct / total;
    float f = 1.0f - q;
    return make_record(score, correct / d, total / d, f * 100.0f);
}

struct entry_maker {
    std::mt19937_64 rng;
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

    float odd_float()
    {
        static const std::uint32_t special[] = {0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000,
                                                0x42c80000, 0x42c7ffff, 0x3f800000, 0x00000001, 0x42480000,
                                                0x7f7fffff, 0xbf800000, 0x40800000, 0x3c23d70a, 0xff7fffff,
                                                0xffc00000, 0x80000001, 0x00800000};
        // The extremes are a small share: near 100 the literal scan meets
        // hundreds of hits, each a duration search of up to 99999 steps.
        switch (below(20)) {
        case 0: return huge();
        case 1: return near_100();
        default: break;
        }
        switch (below(4)) {
        case 0: return float_bits(special[below(sizeof special / sizeof *special)]);
        case 1: return float_bits(static_cast<std::uint32_t>(rng()));
        case 2: return static_cast<float>(below(20000)) / static_cast<float>(1 + below(500));
        default: return static_cast<float>(below(10000)) / 100.0f;
        }
    }

    // Magnitudes from 10^18 up to the largest float, of either sign.
    float huge()
    {
        const float f = float_bits(0x5d5e0b6c + below(0x7f7fffff - 0x5d5e0b6c + 1));  // 10^18 .. FLT_MAX
        return below(2) ? f : -f;
    }

    // Percentages k units below 100 (factors about k 2^-24), and a few above.
    float near_100() { return float_bits(0x42c80000 - 1 - below(below(4) ? 64 : 4096) + (below(16) == 0 ? 2 : 0)); }

    std::uint32_t small_score() { return 1 + below(below(4) == 0 ? 400 : 60); }

    legacy_record realistic()
    {
        std::uint32_t score = 1 + below(below(3) == 0 ? 3000 : 300);
        std::uint32_t words = score / 19 + below(score / 4 + 2);
        if (words >= score)
            words = score - 1;
        legacy_record r = stored_entry(score, words, below(score / 3 + 3), 1 + below(2000));
        for (int flips = below(3) == 0 ? 1 + below(3) : 0; flips > 0; flips--) {
            float *field[] = {&r.rate, &r.total_rate, &r.error_percent};
            float &f = *field[below(3)];
            f = float_bits(bits_of(f) ^ (1u << below(below(2) ? 8 : 32)));
        }
        return r;
    }

    // Entries at the extremes of every field at once: huge scores, rates and
    // total rates from ordinary to the largest floats of either sign, the
    // infinities and NaNs, and percentages of every kind, near 100 by a few
    // units in particular.
    legacy_record extreme()
    {
        const std::uint32_t score = below(2) ? 1 + static_cast<std::uint32_t>(rng() >> (32 + below(12)))
                                             : (1u << (23 + below(9))) + below(1u << 20);
        auto field = [&] {
            switch (below(5)) {
            case 0: return huge();
            case 1: return odd_float();
            case 2: return static_cast<float>(below(1u << 23)) * (below(2) ? 1.0f : -1.0f);
            default: return static_cast<float>(below(20000)) / static_cast<float>(1 + below(500)) - 20.0f;
            }
        };
        const float percent = below(2) ? near_100() : odd_float();
        return make_record(score, field(), below(3) ? huge() : field(), percent);
    }

    legacy_record random_bits()
    {
        legacy_record r = make_record(small_score(), odd_float(), odd_float(), odd_float());
        if (below(2))
            r.error_percent = float_bits(bits_of(r.error_percent) & 0x41ffffff);  // mostly below 32
        return r;
    }
};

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

// The cost argument at the top of src/reconstruct.cpp: a fixed part (the
// figures, the first 16 words values and the pieces) and a bounded cost per
// turn of the walk over stretches of counts. The costliest entries seen so
// far take under 1,000 probes before their first turn and under 10,000 a
// turn; the budgets leave room, and are far below the proven worst (one
// rule-out by classes alone may run 1024 strips).
constexpr std::uint64_t fixed_probes = 20000, probes_per_turn = 50000;

// For scores too large for the reference: the stretches must tile the words
// values before the answer, samples inside them must fail one by one, and
// the work must keep to the cost per turn. Returns the work in *work.
// Entries with very many stretches sample only every stride-th of them;
// `dense` words values at each end of a sampled stretch are all checked, so
// that a rule-out that ends a little late or starts a little early shows.
void audit(const legacy_record &r, std::mt19937_64 &rng, int samples_per_stretch, search_work *work = nullptr,
           std::uint64_t stride = 1, std::uint64_t dense = 0)
{
    stretch_log log;
    std::optional<reconstruction> got = reconstruct(r, &log);
    ASSERT_LE(log.work.probes, fixed_probes + probes_per_turn * log.work.turns)
        << show(r) << ": " << log.work.probes << " probes in " << log.work.turns << " turns";
    if (work)
        *work = log.work;
    std::uint64_t end = got ? got->words : r.score;
    std::uint64_t next = 0, index = 0;
    for (const stretch_log::stretch &s : log.stretches) {
        ASSERT_EQ(next, s.first) << show(r) << ": stretches do not tile (" << s.why << ")";
        ASSERT_LE(s.first, s.last);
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
            ASSERT_FALSE(one) << show(r) << " words " << w << " in a stretch ruled out (" << s.why << ") gives "
                              << show(one);
        }
    }
    ASSERT_EQ(end, next) << show(r) << ": stretches end at " << next;
    if (got) {
        ASSERT_TRUE(same(got, reference_try_words(r, got->words))) << show(r);
    }
}

struct adversarial_case {
    std::uint32_t score, rate, total_rate, error_percent;
    bool found;
    std::uint64_t total;
    std::uint32_t words, duration;
};

const std::uint32_t nan_bits = 0x7fc00000;

const adversarial_case adversarial[] = {
    {4294967295u, 0x4d4ccccd, 0x00000000, 0x42480000, true, 9019430912ull, 214748365, 1},
    {4294967295u, 0x49742400, nan_bits, 0x42480000, true, 9019934720ull, 214999993, 215},
    {100000, 0x49742400, 0xbf800000, 0x42480000, false, 0, 0, 0},
    {300000, 0x49742400, 0xbf800000, 0x42480000, false, 0, 0, 0},
    {4294967295u, nan_bits, nan_bits, 0x42480000, false, 0, 0, 0},
    // Families that were slower than the literal search; its answers, each
    // in about 0.1 s: minus infinity (only the total 0 gives it), a factor
    // a hair below 1 - 2^-24, and percentages one unit off round ones whose
    // estimates from 2^23 on never reach the window of totals.
    {10000000, 0x43480000, 0x3e99999b, 0xff800000, false, 0, 0, 0},
    {5598245, 0x42fa1aca, 0x3ec3213c, 0x36c3213f, true, 11184811ull, 5586565, 89434},
    {5415757, 0x4308b212, 0x4228000c, 0x42280004, true, 16777222ull, 4315029, 71181},
    {4695459, 0x435f0b57, 0x435f0b57, 0x42360000, true, 16777316ull, 4448178, 40993},
    {5024510, 0x43df2a77, 0x43dd2a77, 0x4233fffd, true, 17476284ull, 4587448, 21535},
    {6944543, 0x43982912, 0x4213fffd, 0x4213ffff, true, 16777242ull, 3625120, 34731},
    // The wider hunt's families, with the literal search's answers: error
    // percent two units above 50, factor 1 - 2^-24 at 2^32 - 28 and at
    // millions, 1 + 2^-23, 37.5 and 33 and 25 and 12.5 a unit or few off.
    {21788350, 0x44589435, 0xcb6f772a, 0x42480002, true, 53687092ull, 5055192, 30986},
    {21766446, 0x43c08e22, 0xb5000000, 0x42480002, true, 53687092ull, 5077096, 69702},
    {4294967268u, 0x46dfa373, 0x469f9620, 0x36c7f335, true, 5726625792ull, 1431657821, 50013},
    {6052079, 0x434bce4d, 0x3e9999d4, 0x36c7fffb, true, 11184811ull, 5132731, 54878},
    {2898847, 0x427ae64c, 0x00000000, 0xb7541485, true, 5592406ull, 2693560, 89144},
    {5987779, 0x431fd5fb, 0xc4800000, 0x42160002, true, 16777220ull, 4497982, 65600},
    {7083344, 0x42f5b71e, 0x807fffff, 0x42040000, true, 16777218ull, 4157392, 91487},
    {1048579, 0x4245edac, 0xe30445be, 0x41c7fffc, true, 2796205ull, 1048575, 42374},
    {611912, 0x416b5a10, 0x3e99999c, 0x41480005, true, 1398103ull, 611428, 83111},
    {16809987, 0x43a7d562, 0x3e9999da, 0xff800000, false, 0, 0, 0},
    // Error percent 23 units below 50 at millions: estimates below 2^23
    // that never reach the window of totals for long stretches.
    {3032899, 0x4286c952, 0x97a85441, 0x4247ffe9, true, 6740846ull, 337530, 50004},
    // Factor 5 x 2^-24 with a floor far below -2^31, which ends no duration
    // search, so every such floor has the literal answer of the first (about
    // 500 s): total rates of -9.3 x 10^36, and -1.4 and -1.5 x 10^19 on
    // either side of where the floor's pass over progressions of groups
    // could no longer hold its bound in 64 bits.
    {16780293, 0x483ee502, 0xfce0a419, 0x42c7fffc, true, 67558602440704ull, 3353738, 103},
    {16780293, 0x483ee502, 0xdf4249fe, 0x42c7fffc, true, 67558602440704ull, 3353738, 103},
    {16780293, 0x483ee502, 0xdf502ab5, 0x42c7fffc, true, 67558602440704ull, 3353738, 103},
    // The same with floors of -2^31 + 1792 and + 2304, on either side of
    // where the floor's least need, floor (1 + 2^-20) - 1, reaches -2^31,
    // and of -10^9, where the floor ends some duration searches: the
    // literal search's answers.
    {16780293, 0x483ee502, 0xcefffff2, 0x42c7fffc, true, 67558602440704ull, 3353738, 103},
    {16780293, 0x483ee502, 0xceffffee, 0x42c7fffc, true, 67558602440704ull, 3353738, 103},
    {16780293, 0x483ee502, 0xce6e6b28, 0x42c7fffc, true, 68214507700224ull, 3549214, 104},
};

TEST(SearchAudit, AdversarialEntries)
{
    std::mt19937_64 rng(seed() + 3);
    for (const adversarial_case &c : adversarial) {
        legacy_record r = make_record(c.score, float_bits(c.rate), float_bits(c.total_rate), float_bits(c.error_percent));
        std::optional<reconstruction> got = reconstruct(r);
        ASSERT_EQ(c.found, got.has_value()) << show(r);
        if (got) {
            EXPECT_EQ(c.total, got->total) << show(r);
            EXPECT_EQ(c.words, got->words) << show(r);
            EXPECT_EQ(c.duration, got->duration) << show(r);
        }
        audit(r, rng, 3, nullptr, 1, 8);
    }
}

// Entries that were slow before the search learnt to pass over them (found
// by bench/search_hunt); their answers are not known apart from the search,
// so the audit checks what it passes over, and the search's turns must stay
// within each entry's budget (about three times what it takes now), and its
// probes too where a budget is given: where the skip over durations settles
// an entry its work is in probes, a few hundred turns standing for
// thousands of durations.
struct slow_case {
    std::uint32_t score, rate, total_rate, error_percent;
    std::uint64_t turns;
    std::uint64_t probes = 0;  // no budget
};

const slow_case once_slow[] = {
    {3044498949u, 0x4231c356, 0x42a849e6, 0x42c7ffff, 1000}, {1815417, 0x42bcc354, 0x429228f6, 0xccc0ed77, 1000},
    {3919432, 0x42873010, 0x4293c1a0, 0x00000000, 1000},      {986944191, 0x4e6a98e6, 0x3f800000, 0x428d6b85, 1000},
    {4345124, 0x42c80000, 0x4311409c, 0x41f80005, 1000},      {4194765, 0x434d64ac, 0x434d64ac, 0xbe27f82c, 1000},
    {3453506, 0x42c80006, 0x42c80000, 0xbea346aa, 1000},      {1073742211, 0x46a7c600, 0x3f2ba5e3, 0x42c7ffff, 1000},
    {4247964173u, 0x468bd3c2, 0x442b020c, 0x42c7ffff, 1000},  {34133780, 0x4453438c, 0x445b0399, 0x4243fffc, 1000},
    {33665304, 0x44303e63, 0x44303ec0, 0x42440a3d, 1000},     {2999587, 0x429a0000, 0x3f800000, 0xfa3955d8, 1000},
    {4133494018u, 0x46b147a3, 0x46b147b3, 0xba869375, 1000}, {4160746796u, 0x46c645a1, 0x46c6458e, 0xba931de2, 1000},
    {4261408404u, 0x4705a148, 0x46a7c605, 0x36ba88fb, 1000}, {5598245, 0x42fa1aca, 0x3ec3213c, 0x36c3213f, 1000},
    // Error percent two units off 50, rates near -5e5, scores near 2.7e9.
    {2700000000u, 0xc8f42400, 0x48f42400, 0x42480002, 1000},
    {4294967082u, 0xc467cdcd, 0x46a7c600, 0x4247fffe, 1000},
    // Factors of 2^-22 and 3 x 2^-24: totals whose low words are 0 or -2^31.
    {4287407574u, 0x46a7c600, 0x46a7c600, 0x42c7fffd, 1000},
    {4163294825u, 0x46a7c600, 0x46a7c600, 0x42c7fffe, 1000},
    // Factors of 2^-19 and 2^-18 with rates at or a hair below a power of
    // two, so that every servable count has a total whose low word is near
    // 0: passed over by classes of totals.
    {4277862201u, 0x467ffffa, 0x46600319, 0x42c7ffe7, 1000},
    {1126310622u, 0x48000000, 0x4278999a, 0x42c7ffce, 1000},
    {4265886523u, 0x47800000, 0x42a9f0a4, 0x42c7ffe7, 1000},
    {1293817670u, 0x48000000, 0x41cf26a4, 0x4205ae14, 20000},
    // A percentage whose window and the servable runs take turns without
    // meeting; and a factor near 2^-17 that is no power of two, whose
    // totals' low words follow no classes.
    {4294967268u, 0x4722ec11, 0x2603d3ab, 0x422e1eb7, 80000},
    {4294967253u, 0x46fdff9a, 0x46abb3f3, 0x42c7ff9d, 180000},
    // From the wider hunt: error percent just below 100 (negative rates near
    // 2^31, factor 2^-24), two units off 50 near 2^32, 37.5 at 2^32 - 1, and
    // 100 x 2^-12 at millions; factors a hair above 1/8 and 1/4 with the
    // total rate the rate over the factor (the durations fall short by a
    // rounding), and 15/16 with a floor just above 0, where the runs of
    // successive durations step through the groups in line with the
    // percentage's candidates.
    {2147482712u, 0xc65b05be, 0x3e99c122, 0x42c7ffff, 1000},
    {4293361146u, 0xc5a85586, 0xea7ef1f6, 0x4247fffe, 1000},
    {4294967295u, 0x49742400, 0x10000000, 0x42160002, 5000},
    {3897044, 0x45800000, 0x45800000, 0x3cc7fffe, 9000},
    {2512556244u, 0x452752dd, 0x46a7530b, 0x42aefffe, 50000},
    {4294187986u, 0x45800000, 0x467fffd0, 0x4295fff7, 30000},
    {4290195520u, 0x45f00000, 0x3e99999e, 0x40c7ffff, 1000},
    // A later hunt: a run narrower than a group, whose floor fails for
    // every duration; factors 25 x 2^-24 and 2^-22 or so with rates at or a
    // hair off a power of two, where the floor fails along each progression
    // of groups (a power-of-two factor, a negative floor, estimates too
    // coarse for their rounding); negative words no duration serves; and a
    // factor near 2 x 10^5 whose windows of totals hold few whole numbers.
    {3914683328u, 0x3f5ff790, 0x3e99999c, 0x42c7ffff, 1000},
    {3224387599u, 0xc5fffffe, 0x45f1a749, 0x42c7ffe7, 15000},
    {3224387708u, 0xc5fffffe, 0x45d1ef86, 0x42c7ffe7, 70000},
    {4294966421u, 0xc7280000, 0xc7280000, 0x42c7fff7, 1000},
    {2645200060u, 0xc7060069, 0x3e9996ea, 0x42c7ff97, 3000},
    {4294563510u, 0xc7e10000, 0xc7740232, 0x41c80002, 1000},
    {4294964984u, 0xc7e10000, 0xacbf7545, 0x42c7fffc, 1000},
    {1073741823u, 0x46b8f56d, 0x3df972f4, 0xcb968492, 100000},
    // Runs that move on by a whole number and a half of groups a duration:
    // with a negative floor, and with error percent 33 exactly (rates near
    // -17152 at scores near 2^32), where most windows of totals hold a total
    // that the scan's overshoot then refuses.
    {4294945283u, 0xc6740001, 0xcaa74a29, 0x42c7ffd0, 1000},
    {4294704988u, 0xc6860027, 0x3e99999d, 0x42040000, 1000},
    // Factors 8 to 25 x 2^-24 with negative rates whose runs hold a dozen
    // groups each, the floor refusing them one group at a time (10 to 30 ms
    // before the skip passed over groups no duration serves).
    {1910873216u, 0xc6af98cd, 0x46a81bd7, 0x42c7fff8, 40000},
    {4294963705u, 0xc6ba000a, 0x8f534c46, 0x42c7ffe8, 1000},
    // The hunts of the skip's stops and the floor's pass: a factor a hair
    // above 1/4 with the total rate the rate over it (the floor refuses by
    // a rounding, duration after duration); 23 and 12 x 2^-24 with negative
    // floors; 1 - 2^-9 with rates near 4088 (percentage candidates at the
    // runs' lower edges, or runs of 50 groups); 2^-22 with a rate of 1024
    // below 2^24 (classes of totals); 1 - 2^-13 or so with the total rate
    // the rate over the factor; 9 x 2^-24 and a floor just under the rate;
    // and a factor near 2 x 10^5 at scores past 2^31.
    {4294967286u, 0x461bd4b3, 0x471bd501, 0x4295fff8, 100000},
    {536870909u, 0x46b80045, 0x9d0697e0, 0x42c7ffee, 1000},
    {536870914u, 0x4733fffd, 0xcbdf286a, 0x42c7fff7, 1000, 350000},
    {33554435u, 0x457f815c, 0x00000000, 0x3e47fff9, 8000},
    {33621898u, 0x457f8129, 0x457f8129, 0x3e47ffc4, 2000},
    {67372991u, 0x457f8129, 0x457fc978, 0x3e47ffd4, 2000},
    {10854664u, 0x44800000, 0x477abab7, 0x42c7fffd, 1000},
    {23068974u, 0x44800000, 0x44ffe5c7, 0x4247eb80, 1000},
    {25419649u, 0x4483ffe1, 0x3e9a999a, 0x42295c29, 1000},
    {402645599u, 0x459b5836, 0x459b600a, 0x3c47fffc, 1000},
    {33554434u, 0x450fff67, 0x450fff6b, 0x42c7fff9, 17000},
    {3219193801u, 0x46b8f56f, 0x3e99999e, 0xcb9684ce, 3000},
    // The hunts of the floor's stretches: 9 x 2^-24 with rates near 18432
    // (runs of a dozen groups, the skip's progressions slow to ask) and
    // 4 x 2^-24 at 2^30; 2^-21 with a floor just under 0, which refuses
    // the negative low words of G in blocks of hundreds of groups.
    {556305121u, 0x468ffffe, 0x46190160, 0x42c7fff7, 1000, 600000},
    {1073741823u, 0x464a1622, 0x46981ffe, 0x42c7fffc, 1000, 80000},
    {31065291u, 0x451fffb0, 0x007fffff, 0x42c7fff8, 6000},
    // And error percent 36.38 with rates near -17568 at scores near 2^32,
    // where the skip's asks need many progressions for short skips (ten
    // times slower while a larger budget for them was kept regardless).
    {4227857339u, 0xc6893fac, 0x3e99999e, 0x42118522, 4000},
    // The last hunt's: error percent 0.63 with a rate near 5047 and the
    // total rate half of it, whose runs of 60 to 90 groups are asked along
    // their groups one duration at a time, with an answer past 10^8 words;
    // and error percent -38002 (factor 381) with a rate of 32768, where the
    // whole totals taken in turn passed fewer durations than they cost.
    {268472481u, 0x459dba70, 0x451df870, 0x3f2147d1, 1500, 350000},
    // The same factor with the total rate the rate over it, where the floor
    // refuses by a rounding and the walk took 45,000 durations of about 40
    // groups each (16 ms), the runs moving on by as many groups a duration
    // as the percentage's candidates: the skip's progressions now ask the
    // floor's need as a bound on the totals.
    {276856469u, 0x459dba70, 0x459ebd51, 0x3f2147d4, 1500, 520000},
    {163660239u, 0x47000003, 0x007b1c2d, 0xc714725d, 13000},
    // A factor a hair below 1/32 with the total rate the rate over it at
    // scores near 1.5 x 10^7: each run holds a thousand counts, most of
    // which the floor refuses on the estimate alone, one stretch a duration.
    {14519582u, 0x43a23a7a, 0x46223e52, 0x42c1c005, 25000},
    // The hunts of the skip with the floor's need: the same family with the
    // total rate a unit off, the slowest for a while; a rate three units lower, 5
    // times slower while a poor skip kept the budget small for the rest of
    // the piece; 1 - 2^-13 with runs of 50 groups at a stride of 31
    // durations (over 1600 progressions); and a total rate of 749.
    {268618818u, 0x459dba70, 0x459ebd50, 0x3f2147d1, 1600, 580000},
    {268491622u, 0x459dba6d, 0x459ebd50, 0x3f2147e2, 2800, 310000},
    {402580168u, 0x459b5836, 0x459b600a, 0x3c47ff76, 1000},
    {300244535u, 0x459dbafd, 0x443b0002, 0x3f2147c4, 1000, 400000},
    // And of the hunts after: the same family 17 units lower; with a rate
    // near 4959, and 1 - 2^-14 at 2^28 (stretches of a thousand progressions
    // that each settled at once: 67 and 54 million instructions while those
    // were free to the budget and a stretch settled only the durations below
    // its first residue's last); 9 x 2^-24 with rates near 18432 and a
    // lower floor (the walk, 17,000 durations of a few dozen groups that the
    // floor refuses); and 2^-17 and 6 units off 100 with a rate of -32768
    // near 2^32 (the walk, 65,000 short durations).
    {277004436u, 0x459dba70, 0x459ebd51, 0x3f2147c3, 1500, 710000},
    {276979046u, 0x459af5fb, 0x459ea9a6, 0x3f2147c5, 1000, 20000},
    {268435457u, 0x45a3b7f8, 0x45a3c730, 0x3bc7fffd, 1000, 8000},
    {327721329u, 0x468ffffe, 0x46180e97, 0x42c7fff7, 50000, 120000},
    {4294886028u, 0xc7000003, 0x3e99999e, 0x42c7ff9c, 200000},
    {4294344347u, 0xc7000002, 0x3ecfc496, 0x42c7fffa, 200000, 110000},
    // The last hunt's sweeps: a factor near 4.4 x 10^5 with a rate near
    // -22097 and a floor just above 0 (the walk, 96,000 durations), and a
    // factor a hair above 1 with the total rate the rate (22,000 durations),
    // both near 2^32.
    {4293713514u, 0xc6aca1d5, 0x3e99ced9, 0xcc2895e8, 290000, 240000},
    {4294964944u, 0x46ff2bb7, 0x46ff2bb7, 0xba5b254c, 70000, 280000},
};

TEST(SearchAudit, EntriesThatWereSlow)
{
    std::mt19937_64 rng(seed() + 7);
    for (const slow_case &c : once_slow) {
        const legacy_record r = make_record(c.score, float_bits(c.rate), float_bits(c.total_rate), float_bits(c.error_percent));
        search_work work{};
        audit(r, rng, 2, &work, std::max<std::uint64_t>(1, c.turns / scaled(1000)), 4);
        EXPECT_LE(work.turns, c.turns) << show(r);
        if (c.probes != 0) {
            EXPECT_LE(work.probes, c.probes) << show(r);
        }
    }
}

// Negative low words near zero with small rates, a positive floor and
// estimates from 2^34 on (the chosen total is G): a run is narrower than a
// group there, and the group's counts past the run lie nearer zero, where
// first durations are shorter and the floor may allow them. The search once
// settled them with the run's counts and answered a few hundred words values
// late. Every answer must succeed in the literal rules and the words values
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
// near 2^-24 (where a floor of -10^19 once led the search past an answer).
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
        audit(m.extreme(), m.rng, 2, nullptr, 1, 8);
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
        audit(r, m.rng, 2, nullptr, 1, 8);
    }
}

}  // namespace
