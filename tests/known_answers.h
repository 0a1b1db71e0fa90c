// Entries built from chosen whole counts, so that a success is known before
// the search runs: the rules at the chosen words value alone tell whether it
// succeeds, and the search's answer must then come at it or before it. The
// counts are drawn in every regime the search treats apart.
#ifndef SCORE_CONVERT_KNOWN_ANSWERS_H
#define SCORE_CONVERT_KNOWN_ANSWERS_H

#include "search_support.h"

// An entry and the words value its counts were chosen with.
struct known_entry {
    legacy_record record;
    std::uint32_t words;
};

// A regime: a family of counts the search treats apart, and how to draw one.
struct count_regime {
    const char *name;
    known_entry (*draw)(entry_maker &);
};
extern const count_regime count_regimes[];
extern const std::size_t count_regime_count;

// The figures of score, words, total and duration (counted_entry), with
// the total replaced by the one the percentage rules choose at that words
// value where they choose another of the same percentage (the figures are
// then those of the chosen total's counts as well), and now and then the
// rate or the total rate at the edge of what still lets the words value
// succeed, or a figure a few units off (entry_maker::near).
known_entry entry_from_counts(entry_maker &m, std::uint32_t score, std::uint64_t words, std::uint64_t total,
                              std::uint32_t duration);

// A words value known to succeed on a record: checked by the literal rules
// of that words value alone.
struct known_success {
    legacy_record record;
    std::uint32_t words;
    const char *from;  // the regime or slow entry family it came from
};

// Successes of every regime (each chosen words value that succeeds, and
// the search's answer before it where there is one) and the answers of the
// slow entries: about `per_regime` tries of each regime.
std::vector<known_success> known_successes(entry_maker &m, std::uint64_t per_regime);

#endif
