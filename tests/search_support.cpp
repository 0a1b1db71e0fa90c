/*
 * Builds the entries the count search is tested on, compares its answers with the grouped
 * reference, and puts both into words for failure messages. Entries come from whole counts turned
 * into floats by counted_entry, from the random draws of entry_maker, or from the table of slow
 * entries. The draws of a maker share its one generator, so adding or dropping a draw changes the
 * entries that follow. Environment variables set the run size and the seed, but realistic_set
 * depends on neither.
 */
#include "search_support.h"

#include "grouped_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

std::uint64_t scaled(std::uint64_t n)
{
    const char *s = std::getenv("SCORE_CONVERT_DIFF_SCALE");
    std::uint64_t scale = s ? std::strtoull(s, nullptr, 10) : 1;
    // Text that is no number parses as 0 and counts as scale 1, so a run never shrinks to no
    // entries.
    return n * (scale > 0 ? scale : 1);
}

bool long_run() { return scaled(1) > 1; }

std::uint64_t seed()
{
    const char *s = std::getenv("SCORE_CONVERT_DIFF_SEED");
    return s && *s ? std::strtoull(s, nullptr, 10) : 20261218;
}

std::string show(const legacy_record &r)
{
    char buf[160];
    // The figures print as bit patterns, since decimals could hide a last-bit difference or the
    // payload of a NaN.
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
    // Presence is compared first, so b is only read when both hold an answer; two empty answers
    // are the same.
    return a.has_value() == b.has_value() &&
           (!a || (a->total == b->total && a->words == b->words && a->duration == b->duration));
}

void expect_matches_grouped(const legacy_record &r)
{
    const std::optional<reconstruction> want = grouped_reconstruct(r), got = reconstruct(r);
    // A failed ASSERT only leaves this function, so a caller's loop needs ASSERT_NO_FATAL_FAILURE
    // to stop at the first bad entry.
    ASSERT_TRUE(same(want, got)) << show(r) << ": grouped " << show(want) << ", search " << show(got);
}

float low_word_float(std::uint64_t count)
{
    const std::uint32_t lo = static_cast<std::uint32_t>(count);
    // From 2^31 up the low word reads as negative: 0xffffffff gives -1, while a count of 2^32 + 5
    // gives 5.
    return static_cast<float>(lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : static_cast<std::int64_t>(lo));
}

legacy_record counted_entry(std::uint32_t score, std::uint64_t words, std::uint64_t total, std::uint32_t duration)
{
    // The sum is taken in 64 bits, so it can pass 2^32. With score 90, words 10, total 125 and
    // duration 50, the rate is 2, the total rate 2.5 and the error percent about 20.
    const std::uint64_t correct = score + words;
    const float d = static_cast<float>(duration);
    const float q = static_cast<float>(correct) / static_cast<float>(total);
    const float f = 1.0f - q;
    return make_record(score, low_word_float(correct) / d, low_word_float(total) / d, f * 100.0f);
}

legacy_record stored_entry(std::uint32_t score, std::uint64_t words, std::uint64_t wrong, std::uint32_t duration)
{
    return counted_entry(score, words, score + words + wrong, duration);
}

std::vector<legacy_record> realistic_set(std::uint32_t max_score)
{
    // The engine's output is fixed by the standard and the remainders are taken by hand, because
    // the library's distributions may differ between implementations.
    std::mt19937_64 rng(7);
    std::vector<legacy_record> out;
    for (int i = 0; i < 256; i++) {
        // max_score must be at least 50; at 50 the remainder is 0 and every score is 50.
        std::uint32_t score = 50 + static_cast<std::uint32_t>(rng() % (max_score - 49));
        std::uint32_t words = score / 19 + static_cast<std::uint32_t>(rng() % (score / 5 + 1));
        std::uint32_t wrong = static_cast<std::uint32_t>(rng() % (score / 4 + 1));
        std::uint32_t duration = 30 + static_cast<std::uint32_t>(rng() % 600);
        out.push_back(stored_entry(score, words, wrong, duration));
    }
    return out;
}

float entry_maker::odd_float()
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

float entry_maker::huge()
{
    // Positive floats order as their bit patterns do, so a draw over the bits covers the
    // magnitudes evenly by exponent. The + 1 lets the largest float itself come up, and infinity
    // stays out.
    const float f = float_bits(0x5d5e0b6c + below(0x7f7fffff - 0x5d5e0b6c + 1));  // 10^18 .. FLT_MAX
    return below(2) ? f : -f;
}

float entry_maker::near_100()
{
    // The draw d lands d + 1 units below 100. One time in sixteen 2 is added back, so d = 0 gives
    // one unit above 100, d = 1 gives 100 itself, and larger draws stay below.
    return float_bits(0x42c80000 - 1 - below(below(4) ? 64 : 4096) + (below(16) == 0 ? 2 : 0));
}

std::uint32_t entry_maker::small_score()
{
    return 1 + below(below(4) == 0 ? 400 : 60);
}

legacy_record entry_maker::realistic()
{
    std::uint32_t score = 1 + below(below(3) == 0 ? 3000 : 300);
    std::uint32_t words = score / 19 + below(score / 4 + 2);
    // Only score 1 gets here: it can draw 1 word, which becomes 0.
    if (words >= score)
        words = score - 1;
    legacy_record r = stored_entry(score, words, below(score / 3 + 3), 1 + below(2000));
    for (int flips = below(3) == 0 ? 1 + below(3) : 0; flips > 0; flips--) {
        float *field[] = {&r.rate, &r.total_rate, &r.error_percent};
        float &f = *field[below(3)];
        // Half the flips touch only the low 8 bits, a small nudge; the others can hit any bit, the
        // sign and exponent included, and so may give a NaN.
        f = float_bits(bits_of(f) ^ (1u << below(below(2) ? 8 : 32)));
    }
    return r;
}

legacy_record entry_maker::extreme()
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

legacy_record entry_maker::random_bits()
{
    legacy_record r = make_record(small_score(), odd_float(), odd_float(), odd_float());
    // The mask drops the sign and part of the exponent, so even a NaN turns finite: 0x7fc00000
    // becomes 0x41c00000, which is 24.
    if (below(2))
        r.error_percent = float_bits(bits_of(r.error_percent) & 0x41ffffff);  // mostly below 32
    return r;
}

legacy_record entry_maker::near(legacy_record r)
{
    float *field[] = {&r.rate, &r.total_rate, &r.error_percent};
    float &f = *field[below(3)];
    // The step runs from -16 to 16 units in the last place, 0 included, and works through unsigned
    // wraparound.
    f = float_bits(bits_of(f) + below(33) - 16);
    // The score must not be 0 here, as below divides by its argument. At most score - 1 is taken
    // off, so the result stays at least 1.
    if (below(4) == 0)
        r.score = r.score - below(std::min<std::uint32_t>(r.score, 1000));
    return r;
}

std::vector<slow_entry> slow_entries()
{
    std::ifstream in(SCORE_CONVERT_SLOW_ENTRIES);
    if (!in)
        throw std::runtime_error("cannot read " SCORE_CONVERT_SLOW_ENTRIES);
    std::vector<slow_entry> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        std::uint32_t score;
        std::string rate, total_rate, percent, answer, family;
        std::uint64_t budget;
        // A malformed line throws instead of being skipped, so that no entry drops out of the
        // tests unnoticed. The family is a single word, as extraction stops at a space.
        if (!(fields >> score >> rate >> total_rate >> percent >> answer >> budget >> family))
            throw std::runtime_error("bad line in the slow entries: " + line);
        auto bits = [](const std::string &hex) { return float_bits(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16))); };
        slow_entry e{make_record(score, bits(rate), bits(total_rate), bits(percent)), std::nullopt, budget, family};
        if (answer != "none") {
            reconstruction r{};
            char slash1, slash2;
            std::istringstream a(answer);
            // An answer reads total/words/duration, the same order show prints.
            if (!(a >> r.total >> slash1 >> r.words >> slash2 >> r.duration) || slash1 != '/' || slash2 != '/')
                throw std::runtime_error("bad answer in the slow entries: " + line);
            e.answer = r;
        }
        out.push_back(e);
    }
    return out;
}

void PrintTo(const slow_entry &e, std::ostream *os)
{
    *os << e.family << ": " << show(e.record);
}
