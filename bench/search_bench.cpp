// Time per entry of the count search, against the literal search on
// realistic entries and on small scores whose answers come at once, and on
// the slowest entries of each family the hunts found
// (tests/slow_entries.txt). Run with --benchmark_repetitions=N --benchmark_report_aggregates_only
// for the median and mean of each.
#include "reference_search.h"
#include "search_support.h"

#include <benchmark/benchmark.h>
#include <random>
#include <vector>

namespace {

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

void register_realistic()
{
    for (std::uint32_t max_score : {3000u, 100000u}) {
        const std::vector<legacy_record> entries = realistic_set(max_score);
        const std::string size = std::to_string(max_score);
        benchmark::RegisterBenchmark(("BM_search_realistic_" + size).c_str(),
                                     [entries](benchmark::State &state) { run_over(state, entries, search); });
        benchmark::RegisterBenchmark(("BM_literal_realistic_" + size).c_str(),
                                     [entries](benchmark::State &state) { run_over(state, entries, literal); });
    }
}

// Score 19 (just above the scores the loop alone searches), factors k
// 2^-24 for k from 1 to 64 (error percents a few units below 100), rate 5
// (20 / 4) and total rates from 0 to 10: the answer comes at the second
// words value, where the literal search is done at once.
std::vector<legacy_record> small_scores_near_100()
{
    std::mt19937_64 rng(19);
    std::vector<legacy_record> out;
    for (std::uint32_t k = 1; k <= 64; k++)
        for (int i = 0; i < 4; i++) {
            const float percent = (1.0f - static_cast<float>(k) * 0x1p-24f) * 100.0f;
            out.push_back(make_record(19, 5.0f, static_cast<float>(rng() % 1000) / 100.0f, percent));
        }
    return out;
}

void register_small_scores()
{
    const std::vector<legacy_record> entries = small_scores_near_100();
    benchmark::RegisterBenchmark("BM_search_small_scores_near_100",
                                 [entries](benchmark::State &state) { run_over(state, entries, search); });
    benchmark::RegisterBenchmark("BM_literal_small_scores_near_100",
                                 [entries](benchmark::State &state) { run_over(state, entries, literal); });
}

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
    register_realistic();
    register_small_scores();
    register_families();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
