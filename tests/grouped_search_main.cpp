// grouped_search: the grouped reference on entries read from standard input,
// one a line: "score rate total_rate error_percent", the three floats as bit
// patterns in hexadecimal (with or without 0x). Prints for each line
// "score rate total_rate error_percent total words duration", or the four
// figures and "none", the floats as 0x and 8 hex digits; a line that does not
// read as an entry ends the run with status 1.
#include "grouped_search.h"

#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// One field of the line at *at, in the given base, at most 2^32 - 1; moves
// *at past it. (sscanf's conversions leave an out-of-range number undefined.)
bool read_field(const char **at, int base, std::uint32_t *value)
{
    while (**at == ' ' || **at == '\t')
        ++*at;
    if (!std::isxdigit(static_cast<unsigned char>(**at)))
        return false;
    char *end;
    errno = 0;
    unsigned long long v = std::strtoull(*at, &end, base);
    if (errno != 0 || v > 0xffffffffu || (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))))
        return false;
    *at = end;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

bool read_entry(const char *line, std::uint32_t fields[4])
{
    const char *at = line;
    for (int i = 0; i < 4; i++)
        if (!read_field(&at, i == 0 ? 10 : 16, &fields[i]))
            return false;
    while (std::isspace(static_cast<unsigned char>(*at)))
        at++;
    return *at == '\0';
}

float float_from_bits(std::uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

int main()
{
    char line[256];
    while (std::fgets(line, sizeof line, stdin)) {
        line[std::strcspn(line, "\n")] = '\0';
        std::uint32_t fields[4];
        if (!read_entry(line, fields)) {
            std::fprintf(stderr, "grouped_search: not an entry: %s\n", line);
            return 1;
        }
        const std::uint32_t score = fields[0], rate = fields[1], total_rate = fields[2], error_percent = fields[3];
        legacy_record r{};
        r.score = score;
        r.rate = float_from_bits(rate);
        r.total_rate = float_from_bits(total_rate);
        r.error_percent = float_from_bits(error_percent);
        std::printf("%" PRIu32 " 0x%08" PRIx32 " 0x%08" PRIx32 " 0x%08" PRIx32, score, rate, total_rate, error_percent);
        if (std::optional<reconstruction> got = grouped_reconstruct(r))
            std::printf(" %" PRIu64 " %" PRIu32 " %" PRIu32 "\n", got->total, got->words, got->duration);
        else
            std::printf(" none\n");
        std::fflush(stdout);
    }
    return 0;
}
