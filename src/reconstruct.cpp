// Rebuilding whole counts from the stored single-precision figures.
#include "legacy_record.h"

namespace {

// Truncation toward zero, refusing what has no unsigned 64-bit value.
bool truncate_to_u64(float f, std::uint64_t *out)
{
    if (!(f > -1.0f && f < 18446744073709551616.0f))
        return false;
    *out = f <= 0.0f ? 0 : static_cast<std::uint64_t>(f);
    return true;
}

// The game kept its counts in 32-bit ints, so only the low word, read as a
// signed value, takes part in its rates.
float low_word_as_float(std::uint64_t v)
{
    std::uint32_t lo = static_cast<std::uint32_t>(v);
    std::int64_t s = lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : lo;
    return static_cast<float>(s);
}

float percent_of(float e, std::uint64_t total)
{
    float t = static_cast<float>(total);
    float q = e / t;
    float f = 1.0f - q;
    return f * 100.0f;
}

}  // namespace

bool ratio_ok(std::uint32_t score, std::uint32_t words)
{
    // No words cannot go with a score; 20 x words needs more than 32 bits.
    return words != 0 && static_cast<std::uint64_t>(score) < 20 * static_cast<std::uint64_t>(words);
}

std::uint32_t find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate)
{
    float cs = low_word_as_float(correct);
    float ts = low_word_as_float(total);
    float floor = total_rate + -0.3f;
    for (std::uint32_t d = 1;; d++) {
        float df = static_cast<float>(d);
        float q = cs / df;
        float diff = rate > q ? rate - q : q - rate;
        if (static_cast<double>(diff) < 0.01)
            return d;
        if (d >= 99999)
            return 0;
        if (floor > ts / df)
            return 0;
    }
}

std::optional<reconstruction> reconstruct(const legacy_record &record)
{
    const std::uint32_t s = record.score;
    const float b = record.error_percent;
    if (!(b < 100.0f))
        return std::nullopt;
    const float factor = b / -100.0f + 1.0f;
    for (std::uint32_t words = 0; words < s; words++) {
        std::uint64_t correct = static_cast<std::uint64_t>(s) + words;
        float e = static_cast<float>(correct);
        std::uint64_t g;
        if (!truncate_to_u64(e / factor, &g))
            return std::nullopt;
        const bool ratio = ratio_ok(s, words);
        if (percent_of(e, g) == b) {
            std::uint32_t d = ratio ? find_duration(g, correct, record.rate, record.total_rate) : 0;
            if (d != 0)
                return reconstruction{g, words, d};
            continue;
        }
        std::uint64_t k_total = g;
        std::uint32_t d = 0;
        for (std::uint64_t k = 0; k < 1000; k++) {
            std::uint64_t t = g + k;
            float p = percent_of(e, t);
            if (p == b && ratio) {
                k_total = t;
                d = find_duration(t, correct, record.rate, record.total_rate);
            }
            if (p > b) {
                if (static_cast<double>(p - b) < 2e-6) {
                    k_total = t;
                    d = find_duration(t, correct, record.rate, record.total_rate);
                }
                break;
            }
        }
        if (d != 0)
            return reconstruction{k_total, words, d};
    }
    return std::nullopt;
}
