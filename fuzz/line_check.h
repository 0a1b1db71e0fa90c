// Checks shared by the fuzz targets: what every score line and every escaped
// name must look like. Any violation aborts, which libFuzzer reports.
#ifndef SCORE_CONVERT_LINE_CHECK_H
#define SCORE_CONVERT_LINE_CHECK_H

#include "legacy_record.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

// Unlike assert, this still checks in builds that define NDEBUG.
inline void require(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "score line check failed: %s\n", what);
        std::abort();
    }
}

// Splits on TABs that no backslash escapes, undoing the escapes.
inline std::vector<std::string> unescaped_fields(const std::string &text)
{
    // Starting with one empty field keeps back() valid and makes n bare TABs give n + 1 fields, so
    // empty text gives one.
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\\') {
            // Must come before the ++i below, which would otherwise step past the end.
            require(i + 1 < text.size(), "a backslash ends the text");
            fields.back() += text[++i];
        } else if (text[i] == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += text[i];
        }
    }
    return fields;
}

// Accepts only the canonical form: "0" and "10" pass, "" and "007" do not.
inline bool all_digits(const std::string &s)
{
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos && (s == "0" || s[0] != '0');
}

inline void check_escaped(const std::string &text, const std::string &escaped)
{
    // Escaping adds at most one backslash per character.
    require(escaped.size() <= 2 * text.size(), "escaped name more than twice as long");
    std::vector<std::string> f = unescaped_fields(escaped);
    require(f.size() == 1, "escaped name holds a bare TAB");
    require(f[0] == text, "escaping does not round-trip");
}

inline void check_score_line(const std::string &line, const legacy_record &record, const reconstruction &r,
                             const std::string &word_list)
{
    require(!line.empty() && line.back() == '\n', "line does not end in a newline");
    // The check above has ruled out an empty line, for which size() - 1 would wrap.
    std::vector<std::string> f = unescaped_fields(line.substr(0, line.size() - 1));
    require(f.size() == 8, "line does not have 8 fields");
    // Fields are already unescaped here, so a name (field 3) may hold a newline that was escaped
    // in the line.
    for (std::size_t i = 0; i < 8; i++)
        require(i == 3 || f[i].find('\n') == std::string::npos, "newline outside the name");
    require(f[3] == name_text(record), "name field does not give back the name");
    require(f[4] == word_list, "word list field");
    require(f[5] == "rule.classic" && f[7] == "0", "fixed fields");
    // Ten digits hold any 32-bit count, up to 4294967295, and keep std::stoull below from
    // throwing.
    for (std::size_t i : {0u, 1u, 2u, 6u})
        require(all_digits(f[i]) && f[i].size() <= 10, "count field is not a decimal");
    const unsigned long long score = std::stoull(f[0]), rest = std::stoull(f[1]), words = std::stoull(f[2]),
                             centis = std::stoull(f[6]);
    require(score == record.score, "score field");
    require(words < score && words == r.words, "words field");
    // Compared modulo 2^32: a difference of 2^32 + 3 must be written as 3.
    require(rest == static_cast<std::uint32_t>(r.total - r.words), "rest field");
    // Whole multiples of 100, from 1 x 100 to 99999 x 100, so zero fails.
    require(centis % 100 == 0 && centis >= 100 && centis <= 9999900, "duration field");
}

#endif
