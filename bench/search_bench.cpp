// Time per entry of the count search, against the literal search on
// realistic entries and on the slowest entries of each family the hunts
// found. Run with --benchmark_repetitions=N --benchmark_report_aggregates_only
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

const std::uint32_t nan_bits = 0x7fc00000;

// The slowest member found of each family (bit patterns of rate, total
// rate and error percent); the first ones are also timed with the literal
// search, which finishes on them within a second.
struct family_entry {
    const char *family;
    std::uint32_t score, rate, total_rate, error_percent;
};
const family_entry families[] = {
    {"minus_infinity", 10000000, 0x43480000, 0x3e99999b, 0xff800000},
    {"factor_below_1", 5598245, 0x42fa1aca, 0x3ec3213c, 0x36c3213f},
    {"estimate_past_window", 5415757, 0x4308b212, 0x4228000c, 0x42280004},
    {"estimate_past_window_45", 5024510, 0x43df2a77, 0x43dd2a77, 0x4233fffd},
    {"percent_50_23ulps_mid", 3032899, 0x4286c952, 0x97a85441, 0x4247ffe9},
    // The literal search takes from 20 s to days on these.
    {"nan_total_rate_50", 10000000, 0x42c80000, nan_bits, 0x42480002},
    {"score_100000", 100000, 0x49742400, 0xbf800000, 0x42480000},
    {"factor_2^-24_negative_rate", 2366509370u, 0xc95bc0b1, 0x3e999997, 0x42c7ffff},
    {"factor_above_quarter", 3341062383u, 0x44faaa8f, 0x45fa9696, 0x4295fffe},
    {"percent_50_2ulps", 2700000000u, 0xc8f42400, 0x48f42400, 0x42480002},
    {"percent_50_2ulps_top", 4294967082u, 0xc467cdcd, 0x46a7c600, 0x4247fffe},
    {"factor_2^-22", 4287407574u, 0x46a7c600, 0x46a7c600, 0x42c7fffd},
    {"factor_2^-19_rate_2^14", 4277862201u, 0x467ffffa, 0x46600319, 0x42c7ffe7},
    {"factor_2^-18_rate_2^17", 1126310622u, 0x48000000, 0x4278999a, 0x42c7ffce},
    {"rate_2^17_percent_33", 1293817670u, 0x48000000, 0x41cf26a4, 0x4205ae14},
    {"window_and_runs_apart", 4294967268u, 0x4722ec11, 0x2603d3ab, 0x422e1eb7},
    {"factor_near_2^-17", 4294967253u, 0x46fdff9a, 0x46abb3f3, 0x42c7ff9d},
    {"factor_above_eighth", 2512556244u, 0x452752dd, 0x46a7530b, 0x42aefffe},
    {"factor_above_quarter_top", 4294187986u, 0x45800000, 0x467fffd0, 0x4295fff7},
    {"factor_15/16", 4290195520u, 0x45f00000, 0x3e99999e, 0x40c7ffff},
    {"factor_below_1_top", 4294967268u, 0x46dfa373, 0x469f9620, 0x36c7f335},
    {"run_inside_group", 3914683328u, 0x3f5ff790, 0x3e99999c, 0x42c7ffff},
    {"factor_25x2^-24_rate_2^13", 3224387599u, 0xc5fffffe, 0x45f1a749, 0x42c7ffe7},
    {"factor_25x2^-24_lower_floor", 3224387708u, 0xc5fffffe, 0x45d1ef86, 0x42c7ffe7},
    {"coarse_estimates", 4294966421u, 0xc7280000, 0xc7280000, 0x42c7fff7},
    {"negative_words_unserved", 4294563510u, 0xc7e10000, 0xc7740232, 0x41c80002},
    {"factor_4x2^-24_rate_115200", 4294964984u, 0xc7e10000, 0xacbf7545, 0x42c7fffc},
    {"factor_2x10^5", 1073741823u, 0x46b8f56d, 0x3df972f4, 0xcb968492},
    {"half_groups_negative_floor", 4294945283u, 0xc6740001, 0xcaa74a29, 0x42c7ffd0},
    {"percent_33_rate_17152", 4294704988u, 0xc6860027, 0x3e99999d, 0x42040000},
    {"factor_24x2^-24_tiny_floor", 4294963705u, 0xc6ba000a, 0x8f534c46, 0x42c7ffe8},
    {"factor_above_quarter_2^32", 4294967286u, 0x461bd4b3, 0x471bd501, 0x4295fff8},
    {"factor_10^6_mid", 19784624, 0x437a0384, 0x437defbc, 0xccbc8f83},
    {"factor_8x2^-24_floors_by_group", 1910873216u, 0xc6af98cd, 0x46a81bd7, 0x42c7fff8},
    {"factor_1-2^-9_rate_4088_edges", 67372991u, 0x457f8129, 0x457fc978, 0x3e47ffd4},
    {"factor_1-2^-9_rate_4088_low", 33621898u, 0x457f8129, 0x457f8129, 0x3e47ffc4},
    {"factor_1-2^-9_wide_runs", 33554435u, 0x457f815c, 0x00000000, 0x3e47fff9},
    {"factor_1-2^-13_floor_by_ratio", 402645599u, 0x459b5836, 0x459b600a, 0x3c47fffc},
    {"factor_9x2^-24_floor_near_rate", 33554434u, 0x450fff67, 0x450fff6b, 0x42c7fff9},
    {"factor_23x2^-24_negative_floor", 536870909u, 0x46b80045, 0x9d0697e0, 0x42c7ffee},
    {"factor_12x2^-24_negative_floor", 536870914u, 0x4733fffd, 0xcbdf286a, 0x42c7fff7},
    {"factor_2^-22_rate_1024_classes", 10854664u, 0x44800000, 0x477abab7, 0x42c7fffd},
    {"factor_2x10^5_few_totals", 3219193801u, 0x46b8f56f, 0x3e99999e, 0xcb9684ce},
    {"factor_below_1/32_floor_by_ratio", 14519582u, 0x43a23a7a, 0x46223e52, 0x42c1c005},
    {"factor_9x2^-24_rate_18432", 556305121u, 0x468ffffe, 0x46190160, 0x42c7fff7},
    {"factor_4x2^-24_at_2^30", 1073741823u, 0x464a1622, 0x46981ffe, 0x42c7fffc},
    {"factor_2^-21_floor_below_0", 31065291u, 0x451fffb0, 0x007fffff, 0x42c7fff8},
    {"percent_36_rate_-17568", 4227857339u, 0xc6893fac, 0x3e99999e, 0x42118522},
    {"percent_0.63_rate_5047", 268472481u, 0x459dba70, 0x451df870, 0x3f2147d1},
    {"factor_381_rate_32768", 163660239u, 0x47000003, 0x007b1c2d, 0xc714725d},
    {"percent_0.63_floor_by_ratio", 276856469u, 0x459dba70, 0x459ebd51, 0x3f2147d4},
    {"percent_0.63_total_rate_ulp_off", 268618818u, 0x459dba70, 0x459ebd50, 0x3f2147d1},
    {"percent_0.63_rate_3_ulps_lower", 268491622u, 0x459dba6d, 0x459ebd50, 0x3f2147e2},
    {"factor_1-2^-13_stride_31", 402580168u, 0x459b5836, 0x459b600a, 0x3c47ff76},
    {"percent_0.63_total_rate_749", 300244535u, 0x459dbafd, 0x443b0002, 0x3f2147c4},
    {"percent_0.63_17_units_lower", 277004436u, 0x459dba70, 0x459ebd51, 0x3f2147c3},
    {"percent_0.63_rate_4959", 276979046u, 0x459af5fb, 0x459ea9a6, 0x3f2147c5},
    {"factor_1-2^-14_score_2^28", 268435457u, 0x45a3b7f8, 0x45a3c730, 0x3bc7fffd},
    {"factor_9x2^-24_rate_18432_lower_floor", 327721329u, 0x468ffffe, 0x46180e97, 0x42c7fff7},
    {"factor_2^-17_rate_-32768", 4294886028u, 0xc7000003, 0x3e99999e, 0x42c7ff9c},
    {"percent_6_units_off_100_rate_-32768", 4294344347u, 0xc7000002, 0x3ecfc496, 0x42c7fffa},
    {"factor_4.4x10^5_rate_-22097", 4293713514u, 0xc6aca1d5, 0x3e99ced9, 0xcc2895e8},
    {"factor_above_1_total_rate_the_rate", 4294964944u, 0x46ff2bb7, 0x46ff2bb7, 0xba5b254c},
    {"known_answer_1", 4294967295u, 0x4d4ccccd, 0x00000000, 0x42480000},
    {"known_answer_2", 4294967295u, 0x49742400, nan_bits, 0x42480000},
};
constexpr int literal_families = 5;

legacy_record family_record(int i)
{
    const family_entry &f = families[i];
    return make_record(f.score, float_bits(f.rate), float_bits(f.total_rate), float_bits(f.error_percent));
}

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

void BM_search_family(benchmark::State &state)
{
    state.SetLabel(families[state.range(0)].family);
    run_over(state, {family_record(static_cast<int>(state.range(0)))}, search);
}
BENCHMARK(BM_search_family)->DenseRange(0, sizeof families / sizeof *families - 1)->Unit(benchmark::kMicrosecond);

void BM_literal_family(benchmark::State &state)
{
    state.SetLabel(families[state.range(0)].family);
    run_over(state, {family_record(static_cast<int>(state.range(0)))}, literal);
}
BENCHMARK(BM_literal_family)->DenseRange(0, literal_families - 1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
