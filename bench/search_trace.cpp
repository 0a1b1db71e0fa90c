// What the count search does, entry by entry, for comparing two builds of
// it: the answer, the work it reports (rule evaluations, probes, turns) and
// the stretches it passes over, for a fixed set of entries: every entry of
// tests/slow_entries.txt, the benchmark's realistic families, and random
// entries of every kind the tests draw. Two builds whose search takes the
// same path print the same lines.
//
//   search_trace [--set slow|realistic[_3000|_100000]|random|all] [--family NAME] [--stretches] [--fresh]
//                [--run]
//
// Each entry's line ends in two digests of its stretches: one of them as
// reported, and one with the walk's arguments (reported as "the walk: ...")
// under the walk's own name and neighbours of one name joined, which stays
// the same when the walk's passes are reported by argument rather than as
// one. --family keeps only the slow entries of that family. --stretches
// prints every stretch under its entry. --fresh searches
// each entry on a thread of its own, so that nothing a build keeps for the
// thread carries from one entry to the next. --run only runs
// the search over the set, without an observer, for counting its
// instructions (valgrind --tool=callgrind --toggle-collect='reconstruct(*').
#include "search_support.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct named_entry {
    std::string kind;
    legacy_record record;
};

std::vector<named_entry> slow_set()
{
    std::vector<named_entry> out;
    for (const slow_entry &e : slow_entries())
        out.push_back({"slow:" + e.family, e.record});
    return out;
}

std::vector<named_entry> realistic_sets(std::uint32_t max_score)
{
    std::vector<named_entry> out;
    for (const legacy_record &r : realistic_set(max_score))
        out.push_back({"realistic_" + std::to_string(max_score), r});
    return out;
}

// A few thousand entries of each kind the search's tests draw from.
std::vector<named_entry> random_set()
{
    const std::vector<slow_entry> slow = slow_entries();
    entry_maker m{std::mt19937_64(20261218)};
    std::vector<named_entry> out;
    for (int i = 0; i < 3000; i++) {
        out.push_back({"realistic", m.realistic()});
        out.push_back({"random_bits", m.random_bits()});
        legacy_record mid = m.below(2) ? m.random_bits() : m.realistic();
        mid.score = 20 + m.below(1u << (5 + m.below(18)));
        out.push_back({"mid", mid});
        out.push_back({"extreme", m.extreme()});
        out.push_back({"near_slow", m.near(slow[m.below(static_cast<std::uint32_t>(slow.size()))].record)});
    }
    return out;
}

std::uint64_t fnv(std::uint64_t h, const void *data, std::size_t n)
{
    const unsigned char *p = static_cast<const unsigned char *>(data);
    for (std::size_t i = 0; i < n; i++)
        h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct stretch {
    std::uint32_t first, last;
    std::string why;
};

std::uint64_t digest(const std::vector<stretch> &stretches)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const stretch &s : stretches) {
        h = fnv(h, &s.first, sizeof s.first);
        h = fnv(h, &s.last, sizeof s.last);
        h = fnv(h, s.why.c_str(), s.why.size() + 1);
    }
    return h;
}

// The walk's arguments under the walk's name, and neighbours of one name
// joined into one stretch.
std::vector<stretch> coarse(const std::vector<stretch> &stretches)
{
    static const char walk_argument[] = "the walk: ";
    std::vector<stretch> out;
    for (stretch s : stretches) {
        if (s.why.compare(0, sizeof walk_argument - 1, walk_argument) == 0)
            s.why = "the walk's group passes";
        if (!out.empty() && out.back().why == s.why && out.back().last + 1 == s.first)
            out.back().last = s.last;
        else
            out.push_back(s);
    }
    return out;
}

struct trace : search_observer {
    std::vector<stretch> stretches;
    search_work work{};
    void ruled_out(std::uint32_t first, std::uint32_t last, const char *why) override
    {
        stretches.push_back({first, last, why});
    }
    void work_done(const search_work &w) override { work = w; }
};

void print_trace(const named_entry &e, bool every_stretch)
{
    trace t;
    const std::optional<reconstruction> got = reconstruct(e.record, &t);
    std::printf("%s %s -> %s work %" PRIu64 " %" PRIu64 " %" PRIu64 " stretches %zu %016" PRIx64 " %016" PRIx64 "\n",
                e.kind.c_str(), show(e.record).c_str(), show(got).c_str(), t.work.rule_evaluations, t.work.probes,
                t.work.turns, t.stretches.size(), digest(t.stretches), digest(coarse(t.stretches)));
    if (every_stretch)
        for (const stretch &s : t.stretches)
            std::printf("  %u %u %s\n", s.first, s.last, s.why.c_str());
}

int usage()
{
    std::fprintf(stderr, "usage: search_trace [--set slow|realistic[_3000|_100000]|random|all] [--family NAME] "
                         "[--stretches] [--fresh] [--run]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    std::string set = "all", family;
    bool every_stretch = false, fresh = false, run_only = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--set") == 0 && i + 1 < argc)
            set = argv[++i];
        else if (std::strcmp(argv[i], "--family") == 0 && i + 1 < argc)
            family = argv[++i];
        else if (std::strcmp(argv[i], "--stretches") == 0)
            every_stretch = true;
        else if (std::strcmp(argv[i], "--fresh") == 0)
            fresh = true;
        else if (std::strcmp(argv[i], "--run") == 0)
            run_only = true;
        else
            return usage();
    }
    std::vector<named_entry> entries;
    auto add = [&](const std::vector<named_entry> &more) { entries.insert(entries.end(), more.begin(), more.end()); };
    if (set == "slow" || set == "all")
        add(slow_set());
    for (const std::uint32_t max_score : {3000u, 100000u})
        if (set == "realistic" || set == "realistic_" + std::to_string(max_score) || set == "all")
            add(realistic_sets(max_score));
    if (set == "random" || set == "all")
        add(random_set());
    if (!family.empty())
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [&](const named_entry &e) { return e.kind != "slow:" + family; }),
                      entries.end());
    if (entries.empty())
        return usage();
    if (run_only) {
        std::size_t found = 0;
        for (const named_entry &e : entries)
            found += reconstruct(e.record).has_value();
        std::printf("%zu entries, %zu with an answer\n", entries.size(), found);
        return 0;
    }
    for (const named_entry &e : entries) {
        if (fresh)
            std::thread([&] { print_trace(e, every_stretch); }).join();
        else
            print_trace(e, every_stretch);
    }
    return 0;
}
