// Time per entry of the count search, against the literal search on
// realistic entries, and on the slowest entries of each family the hunts
// found (tests/slow_entries.txt). Run with --benchmark_repetitions=N --benchmark_report_aggregates_only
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
    register_families();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
