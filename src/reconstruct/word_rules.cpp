// The rules of one words value: the chosen total of a scan and the durations of one count.
#include "reconstruct/groups.h"

namespace recon {

namespace {

// Whether cs / d is no longer on the far side of rate: false, then true as
// d grows.
bool arrived_at_rate(float cs, float rate, std::uint64_t d)
{
    const float x = cs / duration_as_float(d);
    return cs >= 0.0f ? !(x > rate) || within_rate(x, rate) : !(rate > x) || within_rate(x, rate);
}

// Where the arrival lies: near cs / rate.
double arrival_guess(float cs, float rate)
{
    return std::fabs(static_cast<double>(cs) / static_cast<double>(rate));
}

}  // namespace

std::uint32_t first_within_rate(search_state &st, float cs, float rate, std::uint32_t last)
{
    rule_step(st);
    auto arrived = [&](std::uint64_t d) { return arrived_at_rate(cs, rate, d); };
    // Gallop from the guess.
    const std::uint64_t d = first_true_around(st, 1, last, whole_in(arrival_guess(cs, rate), 1, last), arrived);
    return d <= last && within_rate(cs / duration_as_float(d), rate) ? static_cast<std::uint32_t>(d) : 0;
}

std::uint32_t rate_at_one(search_state &st, float cs, float rate)
{
    rule_step(st);
    return within_rate(cs / duration_as_float(1), rate) ? 1 : 0;
}

// Largest duration the floor still allows: the first d below 99999 at which
// floor > ts / d ends the search (the rate test at that d still comes first).
// For ts >= 0, ts / d falls with d, so the stop is monotone; for ts < 0 it
// rises toward 0, so only d = 1 can stop.
std::uint32_t duration_limit(search_state &st, float ts, float floor)
{
    auto stops = [&](std::uint64_t d) { return floor > ts / duration_as_float(d); };
    if (stops(1))
        return 1;
    if (!(ts >= 0.0f))
        return max_duration;
    // A floor at or below zero, or far below ts, never stops the search: the
    // longest duration tells, where the gallop would climb all the way.
    probe_step(st);
    if (!stops(max_duration - 1))
        return max_duration;
    // For ts >= 0 the first stop lies near ts / floor: gallop from there.
    const double guess = static_cast<double>(ts) / static_cast<double>(floor);
    return static_cast<std::uint32_t>(
        first_true_around(st, 2, max_duration - 1, whole_in(guess, 2, max_duration - 1), stops));
}

// A cheap upper bound on duration_limit: from d >= ts / (floor (1 - 2^-23))
// on, ts / d rounded is below the floor, so the first stop is no later;
// (1 + 1e-15) takes the three double roundings of d, and floor(d) + 1
// lies past d.
double duration_limit_at_most(float ts, float floor)
{
    if (!(floor > 0.0f) || !(ts >= 0.0f))
        return max_duration;  // no bound this way (ts < 0 stops at 1 or never)
    const double d = static_cast<double>(ts) / (static_cast<double>(floor) * (1 - std::ldexp(1.0, -23))) * (1 + 1e-15);
    return std::min<double>(max_duration, std::floor(d) + 1);
}

std::uint32_t duration_for(search_state &st, float cs, float ts, float rate, float floor)
{
    if (floor > ts / duration_as_float(1))
        return rate_at_one(st, cs, rate);  // the floor stops the search at 1
    std::uint32_t a = first_within_rate(st, cs, rate);
    return a != 0 && a <= duration_limit(st, ts, floor) ? a : 0;
}

// The smallest count whose float is tau, a float of 2^24 or more: half a
// unit of the float below tau lies under it, and that midpoint rounds to
// tau or to the float below, by the evenness of the two. tau is below 2^64.
std::uint64_t first_count_rounding_to(float tau)
{
    const std::uint64_t t = whole_of(tau), below = whole_of(float_below(tau));
    const std::uint64_t mid = t - (t - below) / 2;
    return static_cast<float>(mid) == tau ? mid : mid + 1;
}

// The scan of chosen_total where the estimate g is a float of 2^24 or more
// and its percentage falls short: only the floats from g up that the scan
// reaches decide, each over the run of totals rounding to it, so they are
// taken in turn (at most 999 / unit + 2 of them).
std::optional<std::uint64_t> chosen_among_floats(const entry_search &s, float e, std::uint64_t g, bool ratio)
{
    float tau = static_cast<float>(g);
    float before = percent_of_quotient(e / tau);
    for (;;) {
        tau = float_above(tau);  // g >= 2^24, so tau is finite here or infinity at most
        const std::uint64_t first = tau < 18446744073709551616.0f ? first_count_rounding_to(tau) : UINT64_MAX;
        if (first > g + 999)
            return ratio && before == s.b ? std::optional<std::uint64_t>(g + 999) : std::nullopt;
        const float p = percent_of_quotient(e / tau);
        if (p > s.b) {
            if (near_hit(p, s.b))
                return first;
            return ratio && before == s.b ? std::optional<std::uint64_t>(first - 1) : std::nullopt;
        }
        before = p;
    }
}

namespace {

// The scan of chosen_total below 2^24 after its first total t1 (percentage
// p1) fell short: the first overshoot, by galloping on as the first probe
// left it (its next probe t1 + 2), and the total before it. Apart from
// chosen_total, whose usual path (t1 overshoots) then needs few registers.
// The search keeps the percentages at the least total found over and the
// largest found short: at its end they are those of over and of over - 1
// (t1 itself, p1, where no total between was tried).
[[gnu::noinline]] std::optional<std::uint64_t> overshoot_past_first(search_state &st, const entry_search &s, float e,
                                                                    std::uint64_t t1, float p1, bool ratio)
{
    std::uint64_t over_at = UINT64_MAX, short_at = t1;
    float p_over = 0, p_short = p1;
    std::uint64_t over = first_true_near(st, t1 + 1, t1 + 998, 2, [&](std::uint64_t t) {
        const float p = percent_of(e, t);
        if (p > s.b) {
            if (t < over_at)
                over_at = t, p_over = p;
        } else if (t > short_at) {
            short_at = t, p_short = p;
        }
        return p > s.b;
    });
    if (near_hit(over == over_at ? p_over : percent_of(e, over), s.b))
        return over;
    if (ratio && (over - 1 == short_at ? p_short : percent_of(e, over - 1)) == s.b)
        return over - 1;
    return std::nullopt;
}

}  // namespace

// The total the percentage rules pick for estimate e, or nothing. P(T) never
// falls as T grows, so the hits of a scan are one run right before its first
// overshoot: the overshoot (found by bisection) and the total before it
// decide the scan, and only the chosen total needs a duration.
std::optional<std::uint64_t> chosen_total(search_state &st, const entry_search &s, float e, bool ratio)
{
    rule_step(st);
    std::uint64_t g;
    // Below 100 the factor is at least 2^-24, so the estimate always fits
    // (the factor only falls as B grows: tests/float_claims_test.cpp).
    if (!truncate_to_u64(e / s.factor, &g))
        return std::nullopt;
    float pg = percent_of(e, g);
    if (pg == s.b)
        return ratio ? std::optional<std::uint64_t>(g) : std::nullopt;
    if (pg > s.b)
        return near_hit(pg, s.b) ? std::optional<std::uint64_t>(g) : std::nullopt;
    if (g >= exact_below)
        return chosen_among_floats(s, e, g, ratio);
    // Below 2^24 the scan always overshoots: its last total lies 998 past
    // e / factor (under 2^24 + 1), so its quotient is at least 5.9e-5 of
    // factor below it. For B below 99 that takes 1 - q further than the
    // roundings of factor, 1 - q and P and half a unit of B can make up
    // (5.9e-3 factor against at most 2^-24 (3 |B| + 100 factor + 100), with
    // factor above 0.0099); from 99 to 100 every float B and every e whose
    // estimate lies below 2^24 is tried in tests/float_claims_test.cpp (the
    // overshoot comes by g + 4).
    // Most scans overshoot at once, at g + 1: that first probe is taken
    // apart, and where it falls short the search goes on as it would have
    // (its next probe g + 3).
    probe_step(st);
    const float p1 = percent_of(e, g + 1);
    if (p1 > s.b)
        return near_hit(p1, s.b) ? std::optional<std::uint64_t>(g + 1) : std::nullopt;
    return overshoot_past_first(st, s, e, g + 1, p1, ratio);
}

bool floor_allows(const entry_search &s, float ts, std::uint64_t d)
{
    return d == 1 || !(s.floor > ts / duration_as_float(ts >= 0.0f ? d - 1 : 1));
}

std::optional<reconstruction> try_words(search_state &st, const entry_search &s, std::uint32_t words)
{
    std::uint64_t correct = static_cast<std::uint64_t>(s.score) + words;
    std::optional<std::uint64_t> k = chosen_total(st, s, static_cast<float>(correct), words >= s.ratio_from);
    if (!k)
        return std::nullopt;
    std::uint32_t d = duration_for(st, low_word_as_float(correct), low_word_as_float(*k), s.rate, s.floor);
    if (d == 0)
        return std::nullopt;
    return reconstruction{*k, words, d};
}

}  // namespace recon
