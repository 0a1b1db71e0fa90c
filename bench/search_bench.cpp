// Time per entry of the count search, against the literal search on
// realistic entries, and on the slowest entries of each family the hunts
// found (tests/slow_entries.txt). Run with --benchmark_repetitions=N --benchmark_report_aggregates_only
// for the median and mean of each.
#include "reference_search.h"
#include "test_support.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

// Entries as the game stored them: whole counts turned into two rates and a
// percentage in single precision, with scores from 50 to max_score.
std::vector<legacy_record> realistic_entries(std::uint32_t max_score)
{
    std::mt19937_64 rng(7);
    std::vector<legacy_record> out;
    for (int i = 0; i < 256; i++) {
        std::uint32_t score = 50 + static_cast<std::uint32_t>(rng() % (max_score - 49));
        std::uint32_t words = score / 19 + static_cast<std::uint32_t>(rng() % (score / 5 + 1));
        std::uint32_t wrong = static_cast<std::uint32_t>(rng() % (score / 4 + 1));
        std::uint32_t duration = 30 + static_cast<std::uint32_t>(rng() % 600);
        float correct = static_cast<float>(score + words), total = static_cast<float>(score + words + wrong);
        float d = static_cast<float>(duration), q = correct / total, f = 1.0f - q;
        out.push_back(make_record(score, correct / d, total / d, f * 100.0f));
    }
    return out;
}

// The literal search is timed too on these families from the slow entries
// (tests/slow_entries.txt), which it finishes within a second; on the rest
// it takes from 20 s to days.
const char *const literal_families[] = {"minus_infinity", "factor_below_1", "estimate_past_window",
                                        "estimate_past_window_45", "percent_50_23ulps_mid"};

template <class Search>
void run_over(benchmark::State &state, const std::vector<legacy_record> &entries, Search search)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(search(entries[i]));
        i = (i + 1) % entries.size();
    }
}

auto search = [](const legacy_record &r) { return reconstruct(r); };
auto literal = [](const legacy_record &r) { return reference_reconstruct(r); };

void BM_search_realistic_3000(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries(3000);
    run_over(state, entries, search);
}
BENCHMARK(BM_search_realistic_3000);

void BM_literal_realistic_3000(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries(3000);
    run_over(state, entries, literal);
}
BENCHMARK(BM_literal_realistic_3000);

void BM_search_realistic_100000(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries(100000);
    run_over(state, entries, search);
}
BENCHMARK(BM_search_realistic_100000);

void BM_literal_realistic_100000(benchmark::State &state)
{
    static const std::vector<legacy_record> entries = realistic_entries(100000);
    run_over(state, entries, literal);
}
BENCHMARK(BM_literal_realistic_100000);

void register_families()
{
    for (const slow_entry &e : slow_entries()) {
        const std::vector<legacy_record> one{e.record};
        benchmark::RegisterBenchmark(("BM_search_family/" + e.family).c_str(),
                                     [one](benchmark::State &state) { run_over(state, one, search); })
            ->Unit(benchmark::kMicrosecond);
        for (const char *name : literal_families)
            if (e.family == name)
                benchmark::RegisterBenchmark(("BM_literal_family/" + e.family).c_str(),
                                             [one](benchmark::State &state) { run_over(state, one, literal); })
                    ->Unit(benchmark::kMillisecond)
                    ->Iterations(3);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    register_families();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
