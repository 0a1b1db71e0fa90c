// Prints the search's answer and work for a fixed set of entries drawn from
// the regimes the search treats apart, one line an entry, so that two builds
// of the search (one of them changed) can be compared line by line:
//
//   search_answers [--seed N] [--count N]
//
// Each line is "index record answer work"; the same seed and count give the
// same entries in every build, as nothing here depends on the search. Most
// entries are stored from whole counts by the game's own arithmetic (so that
// they have answers, in the hard regimes above all); the rest are the odd
// and extreme entries of the long tests, and neighbours of the slow table's.
#include "search_support.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct work_seen : search_observer {
    search_work work{};
    void ruled_out(std::uint32_t, std::uint32_t, const char *) override {}
    void work_done(const search_work &w) override { work = w; }
};

float low_word_float(std::uint64_t v)
{
    const std::uint32_t lo = static_cast<std::uint32_t>(v);
    return static_cast<float>(lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : lo);
}

// The figures the game stored for these whole counts: the rates from the
// low words of correct and total, the percentage from their floats.
legacy_record game_entry(std::uint32_t score, std::uint64_t correct, std::uint64_t total, std::uint32_t duration)
{
    const float d = static_cast<float>(duration);
    const float q = static_cast<float>(correct) / static_cast<float>(total);
    const float f = 1.0f - q;
    return make_record(score, low_word_float(correct) / d, low_word_float(total) / d, f * 100.0f);
}

struct regime_maker {
    std::mt19937_64 rng;
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : rng() % n; }
    bool chance(std::uint64_t one_in) { return below(one_in) == 0; }
    // 2^k + offset for k in [lo, hi), the offset small or up to 2^(k - 1).
    std::uint64_t near_power(int lo, int hi)
    {
        const int k = lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo)));
        const std::uint64_t base = 1ull << k;
        const std::uint64_t off = chance(2) ? below(64) : below(base / 2);
        return chance(2) ? base + off : base - 1 - std::min(off, base - 1);
    }

    std::uint32_t score()
    {
        switch (below(6)) {
        case 0: return static_cast<std::uint32_t>(0xffffffffu - below(1ull << below(31)));  // near 2^32
        case 1: return static_cast<std::uint32_t>(near_power(23, 25));                     // around 2^24
        case 2: return static_cast<std::uint32_t>(near_power(30, 32));                     // around 2^31
        case 3: return static_cast<std::uint32_t>(1 + below(3000));
        default: return static_cast<std::uint32_t>(1 + (rng() >> (32 + below(32))));
        }
    }

    // A total for this correct count: near it (percents near 0), far above
    // (percents near 100: factors of k 2^-24, powers of two), below it
    // (negative percents, factors up to 2^20 and past), or random.
    std::uint64_t total(std::uint64_t correct)
    {
        const double c = static_cast<double>(correct);
        double t;
        switch (below(7)) {
        case 0: t = c + static_cast<double>(below(2000)) - 20; break;
        case 1: t = c * static_cast<double>(1ull << below(25)); break;
        case 2: t = c * 16777216.0 / static_cast<double>(1 + below(1u << below(12))); break;
        case 3: t = c / static_cast<double>(1ull << below(21)); break;
        case 4: t = c / std::ldexp(1.0 + static_cast<double>(below(1000)) / 1000, static_cast<int>(below(24))); break;
        case 5: t = c * (1 + static_cast<double>(below(1000000)) / 1000); break;
        default: t = c * std::ldexp(1.0, static_cast<int>(below(26))) * (1 + static_cast<double>(below(1000)) / 1000); break;
        }
        if (!(t >= 1))
            return 1;
        return t >= 1.8e19 ? 18000000000000000000ull : static_cast<std::uint64_t>(t);
    }

    std::uint32_t duration()
    {
        return static_cast<std::uint32_t>(chance(8) ? 99999 - below(100) : 1 + below(std::min<std::uint64_t>(99999, 1ull << below(18))));
    }

    // An entry stored from whole counts, now and then with a figure a few
    // units off.
    legacy_record counted()
    {
        const std::uint32_t s = score();
        const std::uint64_t words = chance(4) ? below(s) : s / 20 + below(s - s / 20);
        const std::uint64_t correct = s + words;
        legacy_record r = game_entry(s, correct, total(correct), duration());
        if (chance(5)) {
            float *field[] = {&r.rate, &r.total_rate, &r.error_percent};
            float &f = *field[below(3)];
            f = float_bits(bits_of(f) + static_cast<std::uint32_t>(below(9)) - 4);
        }
        return r;
    }
};

std::uint64_t option(int argc, char **argv, const char *name, std::uint64_t otherwise)
{
    for (int i = 1; i + 1 < argc; i++)
        if (std::strcmp(argv[i], name) == 0)
            return std::strtoull(argv[i + 1], nullptr, 10);
    return otherwise;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::uint64_t seed = option(argc, argv, "--seed", 1), count = option(argc, argv, "--count", 20000);
    regime_maker regimes{std::mt19937_64(seed)};
    entry_maker odd{std::mt19937_64(seed + 1)};
    const std::vector<slow_entry> slow = slow_entries();
    for (std::uint64_t i = 0; i < count; i++) {
        legacy_record r;
        switch (i % 10) {
        case 7: r = odd.extreme(); break;
        case 8: r = i % 20 == 8 ? odd.random_bits() : odd.realistic(); break;
        case 9: r = odd.near(slow[(i / 10) % slow.size()].record); break;
        default: r = regimes.counted(); break;
        }
        work_seen seen;
        const std::optional<reconstruction> answer = reconstruct(r, &seen);
        const search_work &w = seen.work;
        std::printf("%" PRIu64 " %s %s %" PRIu64 "\n", i, show(r).c_str(), show(answer).c_str(),
                    w.rule_evaluations + w.probes + w.turns);
        std::fflush(stdout);
    }
    return 0;
}
