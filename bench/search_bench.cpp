// Time per entry of the count search, against the literal search on
// realistic entries, and on the adversarial entries.
#include "reference_search.h"
#include "test_support.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Entries as the game stored them: whole counts turned into two rates and a
// percentage in single precision.
std::vector<legacy_record> realistic_entries()
{
    std::mt19937_64 rng(7);
    std::vector<legacy_record> out;
    for (int i = 0; i < 256; i++) {
        std::uint32_t score = 50 + static_cast<std::uint32_t>(rng() % 3000);
        std::uint32_t words = score / 19 + static_cast<std::uint32_t>(rng() % (score / 5 + 1));
        std::uint32_t wrong = static_cast<std::uint32_t>(rng() % (score / 4 + 1));
        std::uint32_t duration = 30 + static_cast<std::uint32_t>(rng() % 600);
        float correct = static_cast<float>(score + words), total = static_cast<float>(score + words + wrong);
        float d = static_cast<float>(duration), q = correct / total, f = 1.0f - q;
        out.push_back(make_record(score, correct / d, total / d, f * 100.0f));
    }
    return out;
}

const std::uint32_t nan_bits = 0x7fc00000;
const std::uint32_t adversarial[][4] = {
    {4294967295u, 0x4d4ccccd, 0x00000000, 0x42480000}, {4294967295u, 0x49742400, nan_bits, 0x42480000},
    {100000, 0x49742400, 0xbf800000, 0x42480000},       {300000, 0x49742400, 0xbf800000, 0x42480000},
    {4294967295u, nan_bits, nan_bits, 0x42480000},      {3044498949u, 0x4231c356, 0x42a849e6, 0x42c7ffff},
    {1815417, 0x42bcc354, 0x429228f6, 0xccc0ed77},      {3919432, 0x42873010, 0x4293c1a0, 0x00000000},
    {986944191, 0x4e6a98e6, 0x3f800000, 0x428d6b85},   {4345124, 0x42c80000, 0x4311409c, 0x41f80005},
    {4247964173u, 0x468bd3c2, 0x442b020c, 0x42c7ffff},  {1073742211, 0x46a7c600, 0x3f2ba5e3, 0x42c7ffff},
};

template <class Search>
void run_over(benchmark::State &state, const std::vector<legacy_record> &entries, Search search)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search(entries[i]));
        i = (i + 1) % entries.size();
    }
}

void BM_search_realistic(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries();
    run_over(state, entries, [](const legacy_record &r) { return reconstruct(r); });
}
BENCHMARK(BM_search_realistic);

void BM_reference_realistic(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries();
    run_over(state, entries, [](const legacy_record &r) { return reference_reconstruct(r); });
}
BENCHMARK(BM_reference_realistic);

void BM_search_adversarial(benchmark::State &state)
{
    const std::uint32_t *a = adversarial[state.range(0)];
    const std::vector<legacy_record> entry = {make_record(a[0], float_bits(a[1]), float_bits(a[2]), float_bits(a[3]))};
    run_over(state, entry, [](const legacy_record &r) { return reconstruct(r); });
}
BENCHMARK(BM_search_adversarial)->DenseRange(0, sizeof adversarial / sizeof *adversarial - 1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
