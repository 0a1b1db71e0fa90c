// Helpers for the tests of the count search: run sizes and seeds, entries as
// the game stored them and of every odd kind, the table of the slowest
// entries, and how records and answers print.
#ifndef SCORE_CONVERT_SEARCH_SUPPORT_H
#define SCORE_CONVERT_SEARCH_SUPPORT_H

#include "test_support.h"

#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Sizes grow with SCORE_CONVERT_DIFF_SCALE for the long runs (label "large").
std::uint64_t scaled(std::uint64_t n);
bool long_run();

// SCORE_CONVERT_DIFF_SEED, or a fixed seed.
std::uint64_t seed();

std::string show(const legacy_record &r);
std::string show(const std::optional<reconstruction> &r);
bool same(const std::optional<reconstruction> &a, const std::optional<reconstruction> &b);
// The search's answer for r is the grouped reference's (a gtest assertion).
void expect_matches_grouped(const legacy_record &r);

// The low 32 bits of a count read as signed, as a float: what the game's
// rates were taken from.
float low_word_float(std::uint64_t count);

// Figures as the game computed them from its whole counts, correct = score +
// words: the rate is the low word of correct over the duration, the total
// rate the low word of the total over it, each read as signed and rounded
// to a float, then divided; the error percent is (1 - correct / total) x 100
// from the floats of the whole counts, each step rounded. For counts below
// 2^31 the low words are the counts themselves.
legacy_record counted_entry(std::uint32_t score, std::uint64_t words, std::uint64_t total, std::uint32_t duration);
// The same with total = correct + wrong.
legacy_record stored_entry(std::uint32_t score, std::uint64_t words, std::uint64_t wrong, std::uint32_t duration);

// The benchmark's realistic families: 256 entries as the game stored them
// from whole counts, scores from 50 to max_score, the same in every build.
std::vector<legacy_record> realistic_set(std::uint32_t max_score);

// Random entries of the kinds the search tests draw from.
struct entry_maker {
    std::mt19937_64 rng;
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }

    // Special values, random bits, ratios of small whole numbers, round
    // percentages, and now and then huge() or near_100().
    float odd_float();
    // Magnitudes from 10^18 up to the largest float, of either sign.
    float huge();
    // Percentages k units below 100 (factors about k 2^-24), and a few above.
    float near_100();
    std::uint32_t small_score();
    // A stored entry with a small score, now and then with bits flipped.
    legacy_record realistic();
    // Entries at the extremes of every field at once: huge scores, rates and
    // total rates from ordinary to the largest floats of either sign, the
    // infinities and NaNs, and percentages of every kind, near 100 by a few
    // units in particular.
    legacy_record extreme();
    // Small scores with odd figures.
    legacy_record random_bits();
    // The entry with one figure a few units off, and now and then a score
    // a little lower: the neighbours of the costliest families, where the
    // search's margins are thinnest.
    legacy_record near(legacy_record r);
};

// An entry of tests/slow_entries.txt: the record, its answer (none where
// it has none), the work budget of its search, and its family's name.
struct slow_entry {
    legacy_record record;
    std::optional<reconstruction> answer;
    std::uint64_t budget;
    std::string family;
};
std::vector<slow_entry> slow_entries();
void PrintTo(const slow_entry &e, std::ostream *os);  // for gtest

#endif
