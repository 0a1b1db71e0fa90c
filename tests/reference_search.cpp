/*
 * Tries words values from 0 up to just below the score and returns the first whose total and
 * duration agree with the entry's stored figures. For each value the total is estimated from the
 * error percent and, if the estimate misses, sought among the totals that follow; a matching total
 * then goes to the duration search, where 0 means none. The float steps are kept separate because
 * a match can hang on the last bit.
 */
#include "reference_search.h"

namespace {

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

std::uint32_t reference_find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate)
{
    float cs = low_word_as_float(correct);
    float ts = low_word_as_float(total);
    float floor = total_rate + -0.3f;
    for (std::uint32_t d = 1;; d++) {
        float df = static_cast<float>(d);
        float q = cs / df;
        float diff = rate > q ? rate - q : q - rate;
        // Tested before both limits, so 99999 itself can still be the answer; a NaN difference
        // fails the comparison.
        if (static_cast<double>(diff) < 0.01)
            return d;
        if (d >= 99999)
            return 0;
        if (floor > ts / df)
            return 0;
    }
}

std::optional<reconstruction> reference_try_words(const legacy_record &record, std::uint32_t words)
{
    const float b = record.error_percent;
    // Error percent 100 or more, or NaN, has no estimate; nothing can match.
    if (!(b < 100.0f))
        return std::nullopt;
    const float factor = b / -100.0f + 1.0f;
    const bool ratio = words != 0 && static_cast<std::uint64_t>(record.score) < 20ull * words;
    std::uint64_t correct = static_cast<std::uint64_t>(record.score) + words;
    float e = static_cast<float>(correct);
    float estimate = e / factor;
    // Below 100 the factor is at least 2^-24, so the estimate fits 64 bits.
    if (!(estimate > -1.0f && estimate < 18446744073709551616.0f))
        return std::nullopt;
    std::uint64_t g = estimate <= 0.0f ? 0 : static_cast<std::uint64_t>(estimate);
    // An exact hit on the estimate settles this words value: if the ratio or the duration then
    // fails, the scan is not tried.
    if (percent_of(e, g) == b) {
        std::uint32_t d = ratio ? reference_find_duration(g, correct, record.rate, record.total_rate) : 0;
        if (d != 0)
            return reconstruction{g, words, d};
        return std::nullopt;
    }
    std::uint64_t k_total = g;
    std::uint32_t d = 0;
    for (std::uint64_t k = 0; k < 1000; k++) {
        std::uint64_t t = g + k;
        float p = percent_of(e, t);
        // The scan goes on after an exact hit, so a later one replaces the duration, even with 0.
        if (p == b && ratio) {
            k_total = t;
            d = reference_find_duration(t, correct, record.rate, record.total_rate);
        }
        // With score 500 and words 10, 510 / 544 gives 6.25, just over 0x40c7ffff, and counts
        // although 500 / 10 breaks the ratio.
        if (p > b) {
            if (static_cast<double>(p - b) < 2e-6) {
                k_total = t;
                d = reference_find_duration(t, correct, record.rate, record.total_rate);
            }
            break;
        }
    }
    if (d != 0)
        return reconstruction{k_total, words, d};
    return std::nullopt;
}

std::optional<reconstruction> reference_reconstruct(const legacy_record &record)
{
    for (std::uint32_t words = 0; words < record.score; words++)
        if (std::optional<reconstruction> r = reference_try_words(record, words))
            return r;
    return std::nullopt;
}
