// Hunts for entries on which the count search is slowest: sweeps of scores
// and percentages near powers of two and random figures, then hill climbing
// on the slowest found. Prints the slowest entries with their times.
//   search_hunt [seed] [seconds]
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

struct timed {
    legacy_record r;
    double seconds;
};

double time_of(const legacy_record &r)
{
    auto t0 = std::chrono::steady_clock::now();
    std::optional<reconstruction> x = reconstruct(r);
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (x && x->duration == 0)
        std::abort();  // keeps the call from being optimised away
    return dt;
}

struct hunter {
    std::mt19937_64 rng;
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

    std::uint32_t score()
    {
        switch (below(4)) {
        case 0: return static_cast<std::uint32_t>(std::min<std::uint64_t>(0xffffffffu, (1ull << (1 + below(32))) + below(64) - 32));
        case 1: return 0xffffffffu - below(1u << below(31));
        case 2: return static_cast<std::uint32_t>(rng() >> (32 + below(24)));
        default: return 1 + below(1u << (8 + below(16)));
        }
    }

    float percent()
    {
        switch (below(5)) {
        case 0: return float_bits(bits_of(100.0f * (1.0f - std::ldexp(1.0f, -static_cast<int>(below(25))))) + below(9) - 4);
        case 1: return float_bits(bits_of(static_cast<float>(below(100))) + below(9) - 4);
        case 2: return float_bits(static_cast<std::uint32_t>(rng()));
        case 3: return static_cast<float>(below(10000)) / 100.0f;
        default: return -std::ldexp(1.0f, static_cast<int>(below(100)));
        }
    }

    float rate()
    {
        switch (below(4)) {
        case 0: return float_bits(static_cast<std::uint32_t>(rng()));
        case 1: return std::ldexp(1.0f + static_cast<float>(below(1000)) / 1000.0f, static_cast<int>(below(40)) - 10);
        case 2: return static_cast<float>(below(100000)) / static_cast<float>(1 + below(1000));
        default: {
            const float special[] = {0.0f, 1e6f, 21475.0f, 100.0f, -1.0f, INFINITY, NAN, 0.01f};
            return special[below(8)];
        }
        }
    }

    legacy_record random_entry()
    {
        legacy_record r{};
        r.score = score();
        if (r.score == 0)
            r.score = 1;
        r.rate = rate();
        r.total_rate = below(3) ? rate() : r.rate;
        r.error_percent = percent();
        return r;
    }

    legacy_record mutate(legacy_record r)
    {
        float *f[] = {&r.rate, &r.total_rate, &r.error_percent};
        switch (below(4)) {
        case 0: *f[below(3)] = float_bits(bits_of(*f[below(3)]) ^ (1u << below(32))); break;
        case 1: *f[below(3)] = float_bits(bits_of(*f[below(3)]) + below(17) - 8); break;
        case 2: r.score ^= 1u << below(32); break;
        default: r.score += below(2001) - 1000; break;
        }
        if (r.score == 0)
            r.score = 1;
        return r;
    }
};

void keep(std::vector<timed> &top, const timed &t)
{
    top.push_back(t);
    std::sort(top.begin(), top.end(), [](const timed &a, const timed &b) { return a.seconds > b.seconds; });
    if (top.size() > 8)
        top.pop_back();
}

}  // namespace

int main(int argc, char **argv)
{
    hunter h{std::mt19937_64(argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1)};
    const double budget = argc > 2 ? std::strtod(argv[2], nullptr) : 60;
    std::vector<timed> top;
    auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    unsigned long tried = 0;
    while (elapsed() < budget / 2) {
        legacy_record r = h.random_entry();
        keep(top, {r, time_of(r)});
        tried++;
    }
    while (elapsed() < budget) {
        timed base = top[h.below(static_cast<std::uint32_t>(top.size()))];
        legacy_record r = h.mutate(base.r);
        double t = time_of(r);
        if (t > top.back().seconds)
            keep(top, {r, std::min(t, time_of(r))});  // retimed, so noise does not climb
        tried++;
    }
    std::printf("%lu entries tried\n", tried);
    for (const timed &t : top)
        std::printf("%9.3f ms  score %u rate 0x%08x total_rate 0x%08x error_percent 0x%08x\n", t.seconds * 1e3,
                    t.r.score, bits_of(t.r.rate), bits_of(t.r.total_rate), bits_of(t.r.error_percent));
    return 0;
}
