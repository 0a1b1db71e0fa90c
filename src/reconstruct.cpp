// Rebuilding whole counts from the stored single-precision figures.
//
// The search is defined one words value at a time: for each, an estimate G of
// the total, the percentage P(T) = (1 - e / T) x 100 over T = G .. G + 999,
// and a duration search over d = 1 .. 99999. Done literally that is up to
// 2^32 x 1000 x 99999 steps. This file gives the same answer for every entry
// by using what the arithmetic guarantees (monotone steps, whole runs of words
// values that share every figure) instead of trying each case.
//
// The work per entry, loop by loop. A bisection over at most 2^64 values
// takes at most 65 probes, a gallop at most twice that; search_work counts
// rule evaluations, probes and turns, and the audit tests check them.
//  1. The figures (prepare_stretches, for scores above 16): three gallops
//     over the float keys, from the factor, for the acceptable quotients;
//     two from rate +- 0.01 for its window; one gallop over the durations
//     for the duration bound.
//  2. Words 0 to 15 one by one: the window test (a few double operations),
//     and where it passes one percentage rule and one duration rule; then
//     the quotient cut: one bisection over the counts (quotients_miss).
//  3. The pieces: at most 4 regions of low words times 3 signs, each with two
//     gallops for its servable low words.
//  4. In each piece, search_counts goes on in two ways, both exact, taking
//     whichever passed more counts per unit of work last (see there):
//     a. The walk (walk_durations), one turn per duration, in the order the
//        counts come in: durations only grow along a piece for positive low
//        words (shrink for negative ones), as the first duration of a count
//        only grows with it, so at most 99999 walk turns per piece, proven.
//        A turn costs two products for the run's reach, a pass of a few
//        operations per count or group over those whose window of totals
//        holds no whole number (at most 0.0201 d + 5 counts), for a run of
//        16 groups or more from 2^24 one percentage stretch (estimate_stretch,
//        as in the jump below) now and then, and at most 64 groups of equal
//        floats looked at: each either refused by the floor on its estimate
//        alone (two or three divisions, and now and then past_floor_shortfall's
//        jump; below 2^31 - 999 a gallop over the counts whose bound G + 999
//        the floor refuses, one stretch as the bound only grows, and from
//        2^34 on, for a floor of 0 or less, one over the low words below it
//        up to the next multiple of 2^32 past G - 2^31) or a window
//        test, at most two floor steps (past_floor_shortfall:
//        two divisions each), one percentage rule (at most 999 / unit + 2
//        divisions for estimates from 2^24) and, where all pass, two to four
//        divisions (may_be_served) and first_served. A wider run ends the
//        walk. A group of positive words that fails for every duration
//        settles its counts past the run too, and the walk moves on to the
//        first run beyond them. Past 64, 128, 256, ... failures of a kind the
//        walk asks one stretch rule-out (below) whether it passes over more
//        than the next 8 runs: at most about 40 such asks a piece. Past 64,
//        128, ... failures in all (or 64 more after a skip) it asks
//        next_duration_candidate whether the runs ahead miss the candidates
//        in step: at most 64 stretches of durations, each at most 3200
//        progressions (the run's width in groups plus 3, for each of the
//        durations of a stride of at most 32), each at most 16 turns of a
//        percentage stretch (for positive words with the floor's need as a
//        third bound on the totals) and a floor stretch (first_floor_pass:
//        at most 64 strips), then a test per duration of the stops in order
//        (may_be_served and one percentage rule, or a gallop over the
//        durations where the group lies below the runs by more than the
//        rounding, an affine bound), the progression that stops first taken
//        from a heap (log2 3200 < 12 steps), at least 16 of its durations a
//        turn; a stretch spans up to 16 times the
//        durations over which the progressions widen by one group, while
//        the budget left may cover it; an ask gives up once it has spent
//        2048 probes (up to 32768 after asks that ran out of them while
//        asking a stretch's progressions, or that spent them all on a skip
//        passing a duration for at most 32 probes; a skip that pays less
//        keeps the next ask's budget at 2048), or one stretch past that, whose
//        tests may spend as much again as asking its progressions took,
//        keeping what it settled.
//        Likewise, for positive words where the whole totals are few next
//        to the groups, next_total_candidate takes at most 4096 totals an
//        ask (asked again soon only where it passed over a duration for at
//        most 16 probes). So the walk's turns stay at most 99999 a piece, and
//        a skip only takes some away.
//     b. The stretch turns. A turn starts at the first count of a servable
//        run, at a count the percentage jump returned, or just past a
//        duration rule-out, and costs:
//     - one percentage rule (chosen_total: at most 21 percentages);
//     - if that fails, a gallop of range rule-outs (percentages_fail, a
//       few float operations each), then the percentage jump
//       (next_window_candidate). The jump's loop covers the rest of a
//       binade of e, of the estimate or of the lowest total in the window
//       per turn, so at most 3 turns per binade of e (10 binades, and below
//       2^24 at most 25 for the totals'); each turn is a bisection and
//       either Euclid's algorithm (first_with_whole_between, depth below
//       120) or at most 3 strips (first_in_strip: a gallop of at most 2 x 24
//       counts, each two floor sums of at most about 60 steps);
//     - if it passes, a duration limit (a gallop), the counts of its group
//       that a duration serves (first_served: at most 64 durations, each a
//       bisection, or at most 1024 counts of one float, each a duration
//       rule), a gallop of duration rule-outs (each at most two duration
//       bisections) and, for a factor that is a power of two, the rule-out
//       by classes of totals (at most 256 classes, each a duration limit and
//       one strip over the durations).
//     The runs come from next_servable, whose duration only grows along a
//     piece: at most 99999 runs, and at most 99999 turns of its own loop.
//  So the work is a fixed part (1 to 3: some hundreds of probes) plus a
//  bounded cost per turn, and where runs are narrow (at most 64 groups per
//  duration) the walk alone would settle a piece in at most 99999 turns.
//  What is not proven small is the number of stretch turns: at most the
//  servable runs (99999 per piece), plus the counts the jump returns that
//  then fail (their window of totals holds a float the scan does not
//  reach), plus the duration rule-outs that end inside a run; in general the
//  last two are bounded only by the floats of e, about 2^24 per piece. The
//  choice between the two ways keeps the stretch turns to those that pass
//  counts faster than the walk, or that measure it (one after each walk,
//  and 4, 8, 16, ... after a walk that lost), but that is measured, not
//  proven: the audit tests hold the slowest entries known to a budget.
#include "legacy_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr std::uint32_t max_duration = 99999;
constexpr std::uint64_t exact_below = 1ull << 24;  // every count below is exact in float
constexpr std::uint64_t low_word_half = 1ull << 31;

// The work of the entry being searched, reported to an observer at the end;
// counted always, as an increment costs nothing next to a float division.
thread_local search_work work_counted;

// ---- Bisection, bits and float keys ----

// Smallest x in [lo, hi] with pred(x), or hi + 1; pred must be false, then true.
template <class Pred>
std::uint64_t first_true(std::uint64_t lo, std::uint64_t hi, Pred pred)
{
    std::uint64_t end = hi + 1;
    while (lo < end) {
        work_counted.probes++;
        std::uint64_t mid = lo + (end - lo) / 2;
        if (pred(mid))
            end = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// The same, for answers expected close to lo: probes lo, lo + 1, lo + 3, ...
// first, so the cost grows with the distance, not the range.
template <class Pred>
std::uint64_t first_true_near(std::uint64_t lo, std::uint64_t hi, Pred pred)
{
    std::uint64_t step = 1;
    while (lo <= hi) {
        work_counted.probes++;
        std::uint64_t probe = hi - lo < step ? hi : lo + step - 1;
        if (pred(probe))
            return first_true(lo, probe, pred);
        lo = probe + 1;
        step *= 2;
    }
    return lo;
}

// The same, starting from a guess that is likely close to the answer and
// galloping down or up from it.
template <class Pred>
std::uint64_t first_true_around(std::uint64_t lo, std::uint64_t hi, std::uint64_t guess, Pred pred)
{
    guess = std::min(std::max(guess, lo), hi);
    work_counted.probes++;
    if (!pred(guess))
        return first_true_near(guess + 1, hi, pred);
    std::uint64_t step = 1, top = guess;  // pred(top) holds
    while (top > lo) {
        work_counted.probes++;
        const std::uint64_t probe = top - lo < step ? lo : top - step;
        if (!pred(probe))
            return first_true(probe + 1, top, pred);
        top = probe;
        step *= 2;
    }
    return lo;
}

// A guess for the bisections above: x clamped to [lo, hi] (lo for NaN).
std::uint64_t guess_in(double x, std::uint64_t lo, std::uint64_t hi)
{
    if (!(x > static_cast<double>(lo)))
        return lo;
    return x < static_cast<double>(hi) ? static_cast<std::uint64_t>(x) : hi;
}

// Exponent of a double at or above 1, from its bits.
int double_log2(double x)
{
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return static_cast<int>(b >> 52 & 0x7ff) - 1023;
}

// Position of the highest set bit of x > 0.
int floor_log2(std::uint64_t x)
{
    return 63 - __builtin_clzll(x);
}

// Floats in numeric order as unsigned keys, so that bisection can run over them.
std::uint64_t key_of(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b & 0x80000000u ? ~b : b | 0x80000000u;
}

float float_of_key(std::uint64_t k)
{
    std::uint32_t key = static_cast<std::uint32_t>(k);
    std::uint32_t b = key & 0x80000000u ? key & 0x7fffffffu : ~key;
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

const std::uint64_t key_plus_inf = key_of(INFINITY), key_minus_inf = key_of(-INFINITY);
const std::uint64_t key_min_positive = key_of(std::nextafter(0.0f, 1.0f));

// ---- The rules for one words value, in float arithmetic ----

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

float percent_of_quotient(float q)
{
    float f = 1.0f - q;
    return f * 100.0f;
}

float percent_of(float e, std::uint64_t total)
{
    return percent_of_quotient(e / static_cast<float>(total));
}

bool within_rate(float q, float rate)
{
    float diff = rate > q ? rate - q : q - rate;
    return static_cast<double>(diff) < 0.01;
}

bool near_hit(float p, float b)
{
    return p > b && static_cast<double>(p - b) < 2e-6;
}

// ---- Durations of one count ----

// First d in 1 .. 99999 whose quotient cs / d is within 0.01 of rate, or 0.
// cs / d is monotone in d and the distance to rate falls, then rises, so the
// d that pass form one run: bisect for the first d that is no longer on the
// far side of rate, and it passes or none does.
std::uint32_t first_within_rate(float cs, float rate)
{
    work_counted.rule_evaluations++;
    auto q = [cs](std::uint64_t d) { return cs / static_cast<float>(d); };
    auto arrived = [&](std::uint64_t d) {
        float x = q(d);
        return cs >= 0.0f ? !(x > rate) || within_rate(x, rate) : !(rate > x) || within_rate(x, rate);
    };
    // The arrival lies near cs / rate: gallop from there.
    const double guess = std::fabs(static_cast<double>(cs) / static_cast<double>(rate));
    std::uint64_t d = first_true_around(1, max_duration, guess_in(guess, 1, max_duration), arrived);
    return d <= max_duration && within_rate(q(d), rate) ? static_cast<std::uint32_t>(d) : 0;
}

// Largest duration the floor still allows: the first d below 99999 at which
// floor > ts / d ends the search (the rate test at that d still comes first).
// For ts >= 0, ts / d falls with d, so the stop is monotone; for ts < 0 it
// rises toward 0, so only d = 1 can stop.
std::uint32_t duration_limit(float ts, float floor)
{
    auto stops = [&](std::uint64_t d) { return floor > ts / static_cast<float>(d); };
    // For ts >= 0 the first stop lies near ts / floor: gallop from there.
    const double guess = static_cast<double>(ts) / static_cast<double>(floor);
    std::uint64_t f = stops(1) ? 1 : ts >= 0.0f ? first_true_around(2, max_duration - 1, guess_in(guess, 2, max_duration - 1), stops) : max_duration;
    return static_cast<std::uint32_t>(f < max_duration ? f : max_duration);
}

// A cheap upper bound on duration_limit: from d >= ts / (floor (1 - 2^-23))
// on, ts / d rounded is below the floor, so the first stop is no later.
double duration_limit_at_most(float ts, float floor)
{
    if (!(floor > 0.0f) || !(ts >= 0.0f))
        return max_duration;  // no bound this way (ts < 0 stops at 1 or never)
    const double d = static_cast<double>(ts) / (static_cast<double>(floor) * (1 - std::ldexp(1.0, -23))) * (1 + 1e-15);
    return std::min<double>(max_duration, std::floor(d) + 1);
}

std::uint32_t duration_for(float cs, float ts, float rate, float floor)
{
    std::uint32_t a = first_within_rate(cs, rate);
    return a != 0 && a <= duration_limit(ts, floor) ? a : 0;
}

// ---- The entry and its figures ----

struct stretch_report {
    search_observer *observer;
    std::uint64_t next;  // first words value not yet reported
    // Reports the words values from next up to, not including, `end`.
    void before(std::uint64_t end, const char *why)
    {
        if (end <= next)
            return;
        if (observer)
            observer->ruled_out(static_cast<std::uint32_t>(next), static_cast<std::uint32_t>(end - 1), why);
        next = end;
    }
};

// duration_limit for the last low word asked about: the range rule-outs ask
// about the same largest low word again and again.
struct limit_cache {
    float ts = NAN;
    std::uint32_t limit = 0;
    std::uint32_t of(float t, float floor)
    {
        if (!(t == ts)) {
            ts = t;
            limit = duration_limit(t, floor);
        }
        return limit;
    }
};

struct entry_search {
    std::uint32_t score;
    float b, factor, rate, floor;
    std::uint32_t ratio_from;  // first words value for which ratio_ok holds
    std::uint32_t duration_bound;  // no total allows a longer duration
    float win_lo, win_hi;          // quotients within 0.01 of rate
    float q_lo, q_exact, q_hi;     // quotients e / T whose percentage can be taken
    bool near_possible;            // some quotient is a near hit
    // 1 / factor and the reciprocals of the rounding bounds of [q_lo, q_hi],
    // in double, for window_may_hold; 0 where they have no use.
    double inv_factor, inv_above, inv_below;
    double rate_below, rate_above;  // the rounding bounds of [win_lo, win_hi]
    mutable limit_cache limit_of_largest;
};

// Quotients q = e / T decide the percentage alone, and it falls as q grows.
// Those that overshoot B by less than 2e-6 (near hits) and those that give B
// exactly follow each other in one run [q_lo, q_hi], the near hits first, up
// to q_exact; no words value whose scan misses the run can succeed.
bool acceptable_quotients(float b, float factor, float *q_lo, float *q_exact, float *q_hi)
{
    auto percent_at = [](std::uint64_t k) { return percent_of_quotient(float_of_key(k)); };
    // The run lies around the factor, 1 - b / 100 rounded; the searches start there.
    const std::uint64_t guess = std::isnan(factor) ? key_min_positive : key_of(factor);
    std::uint64_t lo = first_true_around(key_min_positive, key_plus_inf, guess, [&](std::uint64_t k) {
        float p = percent_at(k);
        return !(p > b) || near_hit(p, b);
    });
    std::uint64_t exact = first_true_near(lo, key_plus_inf, [&](std::uint64_t k) { return !(percent_at(k) > b); });
    std::uint64_t hi = first_true_around(key_min_positive, key_plus_inf, guess, [&](std::uint64_t k) { return percent_at(k) < b; });
    if (lo >= hi)
        return false;
    *q_lo = float_of_key(lo);
    *q_exact = float_of_key(exact);  // q_lo when there is no near hit; q_hi + 1 step when no exact one
    *q_hi = float_of_key(hi - 1);
    return true;
}

// The run of quotients within 0.01 of a finite rate; it holds rate itself.
void rate_window(float rate, float *lo, float *hi)
{
    std::uint64_t r = key_of(rate);
    // Both edges lie near rate +- 0.01: gallop from there.
    const std::uint64_t up = key_of(static_cast<float>(static_cast<double>(rate) + 0.01));
    const std::uint64_t down = key_of(static_cast<float>(static_cast<double>(rate) - 0.01));
    *hi = float_of_key(first_true_around(r, key_plus_inf, std::max(up, r), [rate](std::uint64_t k) {
                           return !within_rate(float_of_key(k), rate);
                       }) - 1);
    *lo = float_of_key(first_true_around(key_minus_inf, r, std::min(down, r), [rate](std::uint64_t k) {
        return within_rate(float_of_key(k), rate);
    }));
}

// ---- One words value ----

// Position of the highest set bit of a float at or above 1, from its bits.
int float_log2(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return static_cast<int>(b >> 23 & 0xff) - 127;
}

// The neighbours of a positive finite float, from its bits (the library's
// nextafter is a call, and these sit in the inner loops).
float float_below(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    b--;
    std::memcpy(&f, &b, sizeof b);
    return f;
}

float float_above(float f)
{
    std::uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    b++;
    std::memcpy(&f, &b, sizeof b);
    return f;
}

// The smallest count whose float is tau, a float of 2^24 or more: half a
// unit of the float below tau lies under it, and that midpoint rounds to
// tau or to the float below, by the evenness of the two.
std::uint64_t first_count_rounding_to(float tau)
{
    const std::uint64_t t = static_cast<std::uint64_t>(tau);
    const std::uint64_t below = static_cast<std::uint64_t>(float_below(tau));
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

// The total the percentage rules pick for estimate e, or nothing. P(T) never
// falls as T grows, so the hits of a scan are one run right before its first
// overshoot: the overshoot (found by bisection) and the total before it
// decide the scan, and only the chosen total needs a duration.
std::optional<std::uint64_t> chosen_total(const entry_search &s, float e, bool ratio)
{
    work_counted.rule_evaluations++;
    std::uint64_t g;
    // Below 100 the factor is at least 2^-24, so the estimate always fits.
    if (!truncate_to_u64(e / s.factor, &g))
        return std::nullopt;
    float pg = percent_of(e, g);
    if (pg == s.b)
        return ratio ? std::optional<std::uint64_t>(g) : std::nullopt;
    if (pg > s.b)
        return near_hit(pg, s.b) ? std::optional<std::uint64_t>(g) : std::nullopt;
    if (g >= exact_below)
        return chosen_among_floats(s, e, g, ratio);
    std::uint64_t over = first_true_near(g + 1, g + 999, [&](std::uint64_t t) { return percent_of(e, t) > s.b; });
    if (over > g + 999)
        return ratio && percent_of(e, g + 999) == s.b ? std::optional<std::uint64_t>(g + 999) : std::nullopt;
    if (near_hit(percent_of(e, over), s.b))
        return over;
    if (ratio && percent_of(e, over - 1) == s.b)
        return over - 1;
    return std::nullopt;
}

std::optional<reconstruction> try_words(const entry_search &s, std::uint32_t words)
{
    std::uint64_t correct = static_cast<std::uint64_t>(s.score) + words;
    std::optional<std::uint64_t> k = chosen_total(s, static_cast<float>(correct), words >= s.ratio_from);
    if (!k)
        return std::nullopt;
    std::uint32_t d = duration_for(low_word_as_float(correct), low_word_as_float(*k), s.rate, s.floor);
    if (d == 0)
        return std::nullopt;
    return reconstruction{*k, words, d};
}

// ---- Groups of equal floats and regions of low words ----

// The unit of the float of correct >= 2^24.
std::uint64_t same_float_unit(std::uint64_t correct)
{
    return 1ull << (float_log2(static_cast<float>(correct)) - 23);
}

// Counts from `correct` on that round to the same float (all of them share
// the estimate, the scan and the chosen total); correct >= 2^24.
std::uint64_t same_float_end(std::uint64_t correct)
{
    float e = static_cast<float>(correct);
    std::uint64_t ue = static_cast<std::uint64_t>(e);
    std::uint64_t end = ue + (1ull << (float_log2(e) - 24));
    return static_cast<float>(end) == e ? end : end - 1;
}

// The low word of correct, read as signed: the count the rate was made of.
// Regions of correct where it keeps its sign and grows with correct.
struct low_word_region {
    std::uint64_t first, last;
    std::int64_t offset;  // low word = correct - offset
};
const low_word_region low_word_regions[] = {
    {0, low_word_half - 1, 0},
    {low_word_half, 2 * low_word_half - 1, 1ll << 32},
    {2 * low_word_half, 3 * low_word_half - 1, 1ll << 32},
    {3 * low_word_half, 4 * low_word_half - 1, 1ll << 33},
};

float signed_float(std::int64_t v)
{
    return static_cast<float>(v);
}

// Low words v (of one sign) whose rate some duration up to the bound can
// match: cs / d lies between cs and cs / bound, so cs must reach the rate
// window from one side and cs / bound must not have passed it.
bool servable_words(const entry_search &s, bool negative, std::int64_t *lo, std::int64_t *hi)
{
    const float bound = static_cast<float>(s.duration_bound);
    const std::int64_t first = negative ? -static_cast<std::int64_t>(low_word_half) : 1;
    const std::int64_t last = negative ? -1 : static_cast<std::int64_t>(low_word_half) - 1;
    auto at = [first](std::uint64_t i) { return signed_float(first + static_cast<std::int64_t>(i)); };
    const std::uint64_t n = static_cast<std::uint64_t>(last - first);
    std::uint64_t a, b;
    // Each edge lies near the window edge, or that times the bound.
    const double f = static_cast<double>(first), wl = s.win_lo, wh = s.win_hi, db = bound;
    if (!negative) {
        a = first_true_around(0, n, guess_in(wl - f, 0, n), [&](std::uint64_t i) { return at(i) >= s.win_lo; });
        b = first_true_around(0, n, guess_in(wh * db - f, 0, n),
                              [&](std::uint64_t i) { return !(at(i) / bound <= s.win_hi); });
    } else {
        a = first_true_around(0, n, guess_in(wl * db - f, 0, n),
                              [&](std::uint64_t i) { return at(i) / bound >= s.win_lo; });
        b = first_true_around(0, n, guess_in(wh - f, 0, n), [&](std::uint64_t i) { return !(at(i) <= s.win_hi); });
    }
    if (a >= b)
        return false;
    *lo = first + static_cast<std::int64_t>(a);
    *hi = first + static_cast<std::int64_t>(b) - 1;
    return true;
}

// For large e the scan's quotients e / T all lie within a few units in the
// last place of factor: G is e / factor rounded twice, and T exceeds G by
// at most 999. Once that band misses [q_lo, q_hi], every larger e fails too.
bool quotients_miss(const entry_search &s, std::uint64_t correct)
{
    const double u = std::ldexp(1.0, -24);
    double e = static_cast<float>(correct);
    double est = e / s.factor * (1 - u) * (1 - u);  // lower bound of G
    if (!(est > 1e7))
        return false;
    double ulps = (1 + u) * (1 + u) / ((1 - u) * (1 - u) * (1 - u));
    double hi = s.factor * ulps * est / (est - 1) * (1 + 1e-12);
    double lo = s.factor / ulps * (1 - 999 / est) * (1 - 1e-12);
    return hi < s.q_lo || lo > s.q_hi;
}

// ---- Durations over stretches of counts ----

// A cheap lower bound on the first duration d whose quotient x / d reaches
// the rate window: x / d, rounded, must be within the window, so
// |x| / d <= |window edge| (1 + 2^-23), and d is whole.
double first_duration_at_least(const entry_search &s, float x)
{
    const float edge = x > 0.0f ? s.win_hi : s.win_lo;
    if (x == 0.0f)
        return 1;
    if ((x > 0.0f) != (edge > 0.0f))
        return INFINITY;  // the quotient never changes sign
    const double d = std::fabs(static_cast<double>(x)) /
                     (std::fabs(static_cast<double>(edge)) * (1 + std::ldexp(1.0, -23))) * (1 - 1e-15);
    return std::ceil(d);
}

// Whether x / d is no longer on the far side of the rate window (x / d
// moves toward zero as d grows, so this holds from some d on).
bool arrived_at(const entry_search &s, float x, std::uint64_t d)
{
    const float q = x / static_cast<float>(d);
    return x > 0.0f ? q <= s.win_hi : q >= s.win_lo;
}

// The first d in 1 .. bound that x has arrived at, or bound + 1.
std::uint64_t first_arrival(const entry_search &s, float x, std::uint64_t bound)
{
    // x / d reaches the window's near edge around d = x / edge.
    const double guess = static_cast<double>(x) / static_cast<double>(x > 0.0f ? s.win_hi : s.win_lo);
    return first_true_around(1, bound, guess_in(guess, 1, bound), [&](std::uint64_t d) { return arrived_at(s, x, d); });
}

// First correct in [c0, c1] (one region, one float e, low words of one sign)
// that some duration up to limit serves. For each d the low words whose
// quotient by d is in the rate window are one run, so only durations whose
// quotient range meets the window need looking at.
std::optional<std::uint64_t> first_served(const entry_search &s, const low_word_region &r, std::uint64_t c0,
                                          std::uint64_t c1, std::uint32_t limit)
{
    auto cs = [&r](std::uint64_t c) { return signed_float(static_cast<std::int64_t>(c) - r.offset); };
    const float x0 = cs(c0), x1 = cs(c1);
    auto served = [&](float x) {
        if (first_duration_at_least(s, x) > limit)
            return false;
        std::uint32_t a = first_within_rate(x, s.rate);
        return a != 0 && a <= limit;
    };
    if (x0 == x1)
        return served(x0) ? std::optional<std::uint64_t>(c0) : std::nullopt;
    auto div = [](float x, std::uint64_t d) { return x / static_cast<float>(d); };
    std::uint64_t da, db;
    if (x0 > 0.0f) {
        da = first_true(1, limit, [&](std::uint64_t d) { return div(x0, d) <= s.win_hi; });
        db = first_true(1, limit, [&](std::uint64_t d) { return !(div(x1, d) >= s.win_lo); }) - 1;
    } else {
        da = first_true(1, limit, [&](std::uint64_t d) { return div(x1, d) >= s.win_lo; });
        db = first_true(1, limit, [&](std::uint64_t d) { return !(div(x0, d) <= s.win_hi); }) - 1;
    }
    if (da > db)
        return std::nullopt;
    if (db - da < 64) {
        std::optional<std::uint64_t> best;
        for (std::uint64_t d = da; d <= db; d++) {
            std::uint64_t c = first_true(c0, c1, [&](std::uint64_t c) { return div(cs(c), d) >= s.win_lo; });
            if (c <= c1 && within_rate(div(cs(c), d), s.rate) && (!best || c < *best))
                best = c;
        }
        return best;
    }
    // Many durations in play: the rate is small next to the low words and
    // the windows of neighbouring d overlap, so trying counts in turn ends fast.
    for (std::uint64_t c = c0; c <= c1; c++)
        if ((c == c0 || cs(c) != cs(c - 1)) && served(cs(c)))
            return c;
    return std::nullopt;
}

struct servable_run {
    std::uint64_t first, last;  // every correct in between some duration serves
};

// The next correct from c on (one region, low words of one sign) whose rate
// some duration up to the bound can match, with the run the same duration
// serves. For each d the low words x with x / d in the rate window are one
// run, and the runs come in order of d, so the search hops from one d's run
// to the next instead of trying counts.
std::optional<servable_run> next_servable(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                          std::uint64_t c_hi)
{
    auto cs = [&r](std::uint64_t x) { return signed_float(static_cast<std::int64_t>(x) - r.offset); };
    auto q = [&](std::uint64_t x, std::uint64_t d) { return cs(x) / static_cast<float>(d); };
    const std::uint64_t bound = s.duration_bound;
    const bool positive = cs(c) > 0.0f;
    while (c <= c_hi) {
        work_counted.turns++;
        std::uint64_t d;
        if (positive) {
            d = first_arrival(s, cs(c), bound);
            if (d > bound)
                return std::nullopt;
        } else {
            std::uint64_t first = first_arrival(s, cs(c), bound);
            if (first <= bound && q(c, first) <= s.win_hi) {
                d = first;
            } else if (first == 1) {
                return std::nullopt;  // already above the window, and rising with c
            } else {
                d = first - 1;
            }
        }
        if (!(q(c, d) >= s.win_lo))
            c = first_true_near(c, c_hi, [&](std::uint64_t x) { return q(x, d) >= s.win_lo; });
        if (c > c_hi)
            return std::nullopt;
        if (q(c, d) <= s.win_hi) {
            std::uint64_t last = first_true_near(c, c_hi, [&](std::uint64_t x) { return !(q(x, d) <= s.win_hi); }) - 1;
            return servable_run{c, last};
        }
        // Stepped over this d's run; the next d's run lies further on.
    }
    return std::nullopt;
}

std::uint64_t estimate_of(const entry_search &s, std::uint64_t correct)
{
    std::uint64_t g = 0;
    truncate_to_u64(static_cast<float>(correct) / s.factor, &g);
    return g;
}

// A chosen total K has its quotient e / K in the acceptable run, so
// e / float(K) >= q_lo rounded: K <= e (1 + u) / (q_lo (1 - u)), u = 2^-24.
std::uint64_t largest_total(const entry_search &s, std::uint64_t cb)
{
    // For T >= 1 the quotient is at most e <= 2^33; above that (an error
    // percent of minus infinity: (1 - q) 100 overflows) only T = 0 serves.
    if (s.q_lo > 8589934592.0f)
        return 0;
    const double u = std::ldexp(1.0, -24);
    const double bound = static_cast<double>(static_cast<float>(cb)) * (1 + u) / (s.q_lo * (1 - u)) * (1 + 1e-12);
    return bound < 9e18 ? static_cast<std::uint64_t>(bound) + 1 : UINT64_MAX;
}

// The largest low word, read as signed, of any total the percentage can
// choose for correct in [ca, cb]; the duration limit grows with it. Totals
// whose low words change sign or wrap give no bound, except for estimates
// from 2^34 on: there G, a float no smaller than G(ca) = kmin, has a unit of
// 2^s at least (s = log2 kmin - 23 >= 11), more than 2 x 999, so the scan
// never leaves G and every chosen total is a multiple of 2^s: its low word,
// read as signed, is at most 2^31 - 2^s, and 0 from s = 31.
// No bound at all is no help: the servable low words already allow the
// longest duration any total allows.
std::optional<float> largest_total_low_word(std::uint64_t kmin, std::uint64_t kmax)
{
    if (kmin >> 31 == kmax >> 31)
        return low_word_as_float(kmax);
    if (kmin >= 1ull << 34) {
        const int shift = floor_log2(kmin) - 23;
        return shift >= 31 ? 0.0f : static_cast<float>(low_word_half - (1ull << shift));
    }
    return std::nullopt;
}

// The same test for a positive low word and totals of one non-negative low
// word region, by bounds that are affine in correct: the first duration is
// at least (c - offset)(1 - 2^-24) / (edge (1 + 2^-23)), and the limit at
// most (K - K's offset)(1 + 2^-24) / (floor (1 - 2^-23)) + 1 with
// K <= kappa c + 1 (largest_total) or K <= c / factor + 999 rounded up.
// Their difference is affine too, so
// positive at both ends means positive throughout, however long the range.
bool durations_fall_short_affine(const entry_search &s, const low_word_region &r, std::uint64_t ca,
                                 std::uint64_t cb, std::uint64_t k_region)
{
    if (!(s.win_hi > 0.0f) || !(s.floor > 0.0f) || !(s.q_lo > 0.0f) || k_region % 2 != 0 ||
        static_cast<std::int64_t>(ca) - r.offset <= 0)
        return false;
    const double u = std::ldexp(1.0, -24), margin = 1e-12;
    const double k_offset = static_cast<double>(k_region) * 2147483648.0;
    auto gap = [&](std::uint64_t c, double kappa, double k_extra) {
        const double cd = static_cast<double>(c);
        const double first = (cd - static_cast<double>(r.offset)) * (1 - u) / (static_cast<double>(s.win_hi) * (1 + 2 * u)) * (1 - margin);
        // ts is the low word as a float, which may round up by 2^-24.
        const double ts = (kappa * cd + k_extra - k_offset) * (1 + u);
        const double limit = ts / (static_cast<double>(s.floor) * (1 - 2 * u)) * (1 + margin) + 1;
        return first - limit;
    };
    // K <= e / q_lo rounded (largest_total), or K <= G + 999 with G at most
    // e / factor rounded up, e at most c rounded up: two bounds, each exact.
    const double by_quotient = (1 + u) * (1 + u) / (static_cast<double>(s.q_lo) * (1 - u)) * (1 + margin);
    const double by_estimate = (1 + u) * (1 + u) / static_cast<double>(s.factor) * (1 + margin);
    return (gap(ca, by_quotient, 1) > 0 && gap(cb, by_quotient, 1) > 0) ||
           (s.factor > 0.0f && gap(ca, by_estimate, 1000) > 0 && gap(cb, by_estimate, 1000) > 0);
}

// True when no correct in [ca, cb] (one region, one sign of low word) can
// have a duration: the first duration that reaches the rate window only
// grows as the low word moves away from zero, while the longest the floor
// allows grows with the total, which lies between G(ca) and G(cb) + 999 and
// below largest_total(cb).
bool durations_fall_short(const entry_search &s, const low_word_region &r, std::uint64_t ca, std::uint64_t cb)
{
    const std::uint64_t kmin = estimate_of(s, ca), ktop = std::min(largest_total(s, cb), estimate_of(s, cb) + 999);
    if (kmin >> 31 == ktop >> 31 && durations_fall_short_affine(s, r, ca, cb, kmin >> 31))
        return true;
    const std::optional<float> largest = largest_total_low_word(kmin, ktop);
    if (!largest)
        return false;
    // The earliest arrival over the range: at its start for positive low
    // words, at its end (closest to zero) for negative ones.
    const float at_start = signed_float(static_cast<std::int64_t>(ca) - r.offset);
    const float x = at_start > 0.0f ? at_start : signed_float(static_cast<std::int64_t>(cb) - r.offset);
    const double at_least = first_duration_at_least(s, x);
    if (at_least > duration_limit_at_most(*largest, s.floor))
        return true;
    const std::uint32_t limit = s.limit_of_largest.of(*largest, s.floor);
    // Counts in [ca, cb] are servable from ca on, so they arrive by the bound;
    // x / d only moves toward the window as d grows, so x arrives after limit
    // exactly when it has not arrived at limit.
    return at_least > limit || (limit < s.duration_bound && !arrived_at(s, x, limit));
}

// ---- Percentages over stretches of counts ----

// From 2^23 on the estimate E = e / factor rounded is a whole float, so G = E
// and e / G = factor x (e / factor) / E, within factor x (1 +- h / E) for h
// half a unit in the last place of E. Every scanned quotient is at most
// q(G) and at least e / ((E + 999)(1 + 2^-24)). Within one binade of E that
// band is the same for every e, however wide the range of counts.
void tighten_quotients(const entry_search &s, std::uint64_t est_lo, std::uint64_t est_hi, float *qmin, float *qmax)
{
    if (est_lo < exact_below / 2 || std::ilogb(static_cast<double>(est_lo)) != std::ilogb(static_cast<double>(est_hi)))
        return;
    const double u = std::ldexp(1.0, -24), margin = 1e-14;
    const double r = std::ldexp(1.0, std::ilogb(static_cast<double>(est_lo)) - 24) / static_cast<double>(est_lo);
    const double f = s.factor;
    const float hi = static_cast<float>(f * (1 + r) * (1 + margin));
    const float lo = static_cast<float>(f * (1 - r) * (1 - 999 / static_cast<double>(est_lo)) / (1 + u) * (1 - margin));
    *qmax = std::min(*qmax, hi);
    *qmin = std::max(*qmin, lo);
}

// True when no correct in [ca, cb] can pass the percentage: every scanned
// total T lies in [G(ca), G(cb) + 999], so every quotient e / T lies between
// e(ca) / (G(cb) + 999) and e(cb) / G(ca), and that range misses the
// acceptable run (below the ratio limit, the near hits alone). T = 0 gives
// minus infinity, which is no overshoot and matches only B = -inf.
bool percentages_fail(const entry_search &s, std::uint64_t ca, std::uint64_t cb)
{
    const bool ratio = ca - s.score >= s.ratio_from;
    if (!ratio && cb - s.score >= s.ratio_from)
        return false;
    std::uint64_t tmin = estimate_of(s, ca), tmax = estimate_of(s, cb) + 999;
    if (tmin == 0) {
        if (s.b == -INFINITY)
            return false;
        tmin = 1;
    }
    float qmax = static_cast<float>(cb) / static_cast<float>(tmin);
    float qmin = static_cast<float>(ca) / static_cast<float>(tmax);
    tighten_quotients(s, tmin, tmax - 999, &qmin, &qmax);
    if (ratio)
        return qmax < s.q_lo || qmin > s.q_hi;
    return !s.near_possible || qmax < s.q_lo || !(qmin < s.q_exact);
}

// ---- Windows of totals: the next count whose scan can pass ----

std::uint64_t ceil_div(std::uint64_t x, std::uint64_t y)
{
    return x / y + (x % y != 0);
}

// Smallest m in [m0, m1] for which some whole n has m a / b <= n <= m c / d,
// or m1 + 1; 0 < a / b < c / d, a, b, c, d below 2^39 and m1 below 2^24,
// so that no product leaves 64 bits. Euclid's way: once the whole part of
// a / b is taken off both bounds (n shifts by a multiple of m), the n that
// can serve are 1, 2, ..., each serving the m in [n d / c, n b / a]; those
// intervals grow with n and, past the first n, lie right of m0, so the
// answer comes from the first n whose interval holds a whole m: the same
// question with the reciprocal bounds, on smaller numbers.
std::uint64_t first_with_whole_between(std::uint64_t m0, std::uint64_t m1, std::uint64_t a, std::uint64_t b,
                                       std::uint64_t c, std::uint64_t d, int depth = 0)
{
    work_counted.probes++;
    if (m0 > m1)
        return m1 + 1;
    if (ceil_div(m0 * a, b) <= m0 * c / d)
        return m0;
    const std::uint64_t k = a / b;
    a -= k * b;
    c -= k * d;
    if (a == 0 || c >= d || depth > 200)
        return m0;  // every m would serve; not reached, as m0 did not
    const std::uint64_t n0 = ceil_div(m0 * a, b);
    const std::uint64_t m = std::max(m0, ceil_div(n0 * d, c));
    if (m <= n0 * b / a)
        return m <= m1 ? m : m1 + 1;
    const std::uint64_t n1 = m1 * c / d;
    const std::uint64_t n = first_with_whole_between(n0 + 1, n1, d, c, b, a, depth + 1);
    if (n > n1)
        return m1 + 1;
    const std::uint64_t m_n = std::max(m0, ceil_div(n * d, c));
    return m_n <= m1 ? m_n : m1 + 1;
}

// x 2^scale_log2 as p / q, for a positive x of at most 26 significant bits
// (a float or the midpoint of two); false unless p and q are below 2^bits.
bool dyadic_ratio(double x, int scale_log2, std::uint64_t *p, std::uint64_t *q, int bits = 39)
{
    int exp;
    const double frac = std::frexp(x, &exp);
    std::uint64_t odd = static_cast<std::uint64_t>(std::ldexp(frac, 26));
    int shift = scale_log2 + exp - 26;  // x 2^scale_log2 = odd 2^shift
    while (odd % 2 == 0) {
        odd /= 2;
        shift++;
    }
    if (shift >= 0) {
        if (shift >= bits || odd >> (bits - shift) != 0)
            return false;
        *p = odd << shift;
        *q = 1;
        return true;
    }
    if (-shift >= bits || odd >> bits != 0)
        return false;
    *p = odd;
    *q = 1ull << -shift;
    return true;
}

// (slope m + offset) / den: a bound on whole numbers that moves with m.
struct affine_bound {
    std::uint64_t slope;
    std::int64_t offset;
    std::uint64_t den;
};

// Sum over i in [0, n) of floor((a i + b) / m), for a, b >= 0 and m > 0,
// with a n + b below 2^64 once a and b are below m. Counted modulo 2^64.
std::uint64_t floor_sum(std::uint64_t n, std::uint64_t m, std::uint64_t a, std::uint64_t b)
{
    std::uint64_t sum = 0;
    while (n != 0) {
        work_counted.probes++;
        if (a >= m) {
            sum += (n % 2 == 0 ? n / 2 * (n - 1) : (n - 1) / 2 * n) * (a / m);
            a %= m;
        }
        if (b >= m) {
            sum += n * (b / m);
            b %= m;
        }
        const std::uint64_t top = a * n + b;
        if (top < m)
            break;
        n = top / m;
        b = top % m;
        std::swap(m, a);
    }
    return sum;
}

// Sum over m in [m0, m0 + n) of floor(bound(m)) (round_up: of its ceiling),
// modulo 2^64.
std::uint64_t bound_sum(const affine_bound &f, std::uint64_t m0, std::uint64_t n, bool round_up)
{
    std::int64_t start = static_cast<std::int64_t>(f.slope * m0) + f.offset + (round_up ? static_cast<std::int64_t>(f.den) - 1 : 0);
    std::uint64_t shift = 0;  // whole units added to keep the numerator non-negative
    if (start < 0) {
        shift = (static_cast<std::uint64_t>(-start) + f.den - 1) / f.den;
        start += static_cast<std::int64_t>(shift * f.den);
    }
    return floor_sum(n, f.den, f.slope, static_cast<std::uint64_t>(start)) - shift * n;
}

// Smallest m in [m0, m1] with a whole number in [lo(m), hi(m)], or m1 + 1;
// hi - lo must not be negative on the range, so that each m counts its whole
// numbers (floor hi - ceil lo + 1) as none or more: the running count then
// first turns positive at the answer, found by galloping from m0 (answers
// tend to lie close).
std::uint64_t first_in_strip(std::uint64_t m0, std::uint64_t m1, const affine_bound &lo, const affine_bound &hi)
{
    auto count = [&](std::uint64_t m_end) {  // whole numbers over [m0, m_end]
        const std::uint64_t n = m_end - m0 + 1;
        return bound_sum(hi, m0, n, false) - bound_sum(lo, m0, n, true) + n;
    };
    // The answer is often among the first few m: try those on their own.
    auto floor_at = [](const affine_bound &f, std::uint64_t m) {
        const std::int64_t num = static_cast<std::int64_t>(f.slope * m) + f.offset, den = static_cast<std::int64_t>(f.den);
        return num >= 0 ? num / den : -((-num + den - 1) / den);
    };
    for (const std::uint64_t near_end = std::min(m1, m0 + 7); m0 <= near_end; m0++) {
        work_counted.probes++;
        const affine_bound lo_up{lo.slope, lo.offset + static_cast<std::int64_t>(lo.den) - 1, lo.den};  // ceil
        if (floor_at(hi, m0) >= floor_at(lo_up, m0))
            return m0;
    }
    if (m0 > m1 || count(m1) == 0)
        return m1 + 1;
    return first_true_near(m0, m1, [&](std::uint64_t m_end) { return count(m_end) != 0; });
}

// Units in the last place of every float at or above x (x >= 1): whole
// numbers below 2^24, multiples of the binade's unit above.
std::uint64_t unit_at(double x)
{
    const int k = double_log2(x);  // below 1 (or 0) it is negative
    return k < 24 ? 1 : 1ull << (k - 23);
}

// The first count from c on whose float is at least target.
std::uint64_t first_count_of(std::uint64_t c, std::uint64_t target)
{
    return std::max(c, first_true(c, target, [target](std::uint64_t x) {
                        return static_cast<std::uint64_t>(static_cast<float>(x)) >= target;
                    }));
}

// The first count in (c, c_hi + 1] whose float is above last, or 0 if that
// does not move on from c.
std::uint64_t past_float(std::uint64_t c, std::uint64_t c_hi, std::uint64_t last)
{
    const std::uint64_t next = first_true(c, c_hi + 1, [last](std::uint64_t x) {
        return static_cast<std::uint64_t>(static_cast<float>(x)) > last;
    });
    return next > c ? next : 0;
}

// The whole m in [p0, p1] with slope m + offset > threshold, as [*lo, *hi]
// (empty when *lo > *hi). Computed in double: an m at the edge may land on
// the wrong side, which the callers' margin of 1e-6 makes harmless.
void linear_above(double slope, double offset, double threshold, std::uint64_t p0, std::uint64_t p1, std::uint64_t *lo,
                  std::uint64_t *hi)
{
    *lo = p0;
    *hi = p1;
    const double x = (threshold - offset) / (slope == 0 ? 1 : slope);
    if (slope == 0) {
        if (!(offset > threshold))
            *lo = p1 + 1;
    } else if (slope > 0) {
        if (x >= static_cast<double>(p1))
            *lo = p1 + 1;
        else if (x >= static_cast<double>(p0))
            *lo = static_cast<std::uint64_t>(std::floor(x)) + 1;
    } else {
        if (x <= static_cast<double>(p0))
            *lo = p1 + 1;
        else if (x <= static_cast<double>(p1))
            *hi = static_cast<std::uint64_t>(std::ceil(x)) - 1;
    }
}

// The first m in [p0, p1] with a whole number in [lower(m), upper(m)], or
// p1 + 1, for bounds whose difference is linear in m. Where the difference
// is surely positive (beyond 1e-6, more than double rounding can blur),
// first_in_strip counts; where it is within 1e-6 of 0 an m counts as found;
// where it is surely negative there is no whole number.
std::uint64_t first_in_piece(std::uint64_t p0, std::uint64_t p1, const affine_bound &lower, const affine_bound &upper)
{
    if (p0 > p1)
        return p1 + 1;
    auto slope = [](const affine_bound &f) { return static_cast<double>(f.slope) / static_cast<double>(f.den); };
    auto offset = [](const affine_bound &f) { return static_cast<double>(f.offset) / static_cast<double>(f.den); };
    const double gs = slope(upper) - slope(lower), go = offset(upper) - offset(lower), blur = 1e-6;
    std::uint64_t sure_lo, sure_hi, open_lo, open_hi;
    linear_above(gs, go, blur, p0, p1, &sure_lo, &sure_hi);
    linear_above(gs, go, -blur, p0, p1, &open_lo, &open_hi);
    std::uint64_t m = sure_lo <= sure_hi ? first_in_strip(sure_lo, sure_hi, lower, upper) : p1 + 1;
    if (m > sure_hi)
        m = p1 + 1;
    if (open_lo <= open_hi) {
        // The blurred edge of the open range: before the sure part or after it.
        if (sure_lo > sure_hi)
            m = std::min(m, open_lo);
        else if (open_lo < sure_lo)
            m = std::min(m, open_lo);
        else if (open_hi > sure_hi)
            m = std::min(m, sure_hi + 1);
    }
    return m;
}

// The groups e = m ue looked at, m = p t + j for t in a stretch: t is m
// itself (p = 1, j = 0) or a duration whose run holds group p t + j.
struct group_progression {
    std::uint64_t p, j;
};

// f(m) as a bound on t, for m = p t + j.
affine_bound along(const affine_bound &f, const group_progression &g)
{
    return {f.slope * g.p, f.offset + static_cast<std::int64_t>(f.slope * g.j), f.den};
}

// The slopes estimate_stretch takes from the window and the factor at one
// scale (ue over the estimates' unit), as whole ratios.
struct stretch_slopes {
    double lo = NAN, hi = NAN;
    float factor = NAN;
    int scale = 0;
    bool fits = false;
    std::uint64_t v[6] = {};
};

// What the floor asks of a chosen total at the first duration D = base + 1 +
// step t of the group at t (see floor_need_at): its float at least
// least (D - 1), least the midpoint below the floor.
struct floor_need {
    double least;
    std::uint64_t base, step;
};

// From 2^23 on the estimate E = e / factor rounded is the first scanned
// total G (a whole float), within uE / 2 of e / factor for the unit uE of its
// binade, and every float from G up is a multiple of uE; the scan reaches at
// most k = floor(999 / uE) + 1 units above G. From 2^22 to 2^23 G is E
// truncated and the totals' unit is 1. So a scanned total in the
// window is n uE for a whole n in [e / hi, e / lo] / uE and in
// [e / factor - uE / 2, e / factor + uE / 2 + k uE] / uE: with e = m ue and
// m = p t + j, four bounds linear in t. The tighter of each pair is taken
// where it is the tighter (either would be exact; the tighter skips more),
// splitting the stretch where they cross. Gives the first t in [t0, t1]
// whose bounds can hold an n (*found), on the part of the stretch whose
// estimates share one unit (*stretch_end); false when this does not apply.
// m stays below 2^24 on [t0, t1]. Given the floor's need at the groups'
// first durations, a total must meet that too: a third lower bound on n.
bool estimate_stretch(float factor, std::uint64_t ue, const group_progression &g, std::uint64_t m0, std::uint64_t m1,
                      double lo, double hi, std::uint64_t *found, std::uint64_t *stretch_end,
                      const floor_need *need = nullptr)
{
    auto group = [&](std::uint64_t t) { return static_cast<float>((g.p * t + g.j) * ue); };
    const float est0 = group(m0) / factor;
    if (!(est0 >= 4194304.0f) || !(est0 < 1e30f))
        return false;
    // The estimates only grow along the stretch: where the last one shares
    // the first one's unit, all do.
    const std::uint64_t u_est = unit_at(est0);
    if (unit_at(group(m1) / factor) != u_est)
        m1 = first_true(m0, m1, [&](std::uint64_t m) { return unit_at(group(m) / factor) != u_est; }) - 1;
    *stretch_end = m1;
    const int scale = floor_log2(ue) - floor_log2(u_est);
    // The slopes depend on the entry and the scale alone: the last ones
    // asked for are kept, as the walk and the skips ask for the same again
    // and again.
    thread_local stretch_slopes kept;
    if (!(kept.lo == lo && kept.hi == hi && kept.factor == factor && kept.scale == scale)) {
        const int bits = 36;  // every numerator below 2^62 for m below 2^24
        kept = {lo, hi, factor, scale, false, {}};
        std::uint64_t *v = kept.v;
        kept.fits = dyadic_ratio(hi, -scale, &v[1], &v[0], bits) && dyadic_ratio(lo, -scale, &v[3], &v[2], bits) &&
                    dyadic_ratio(factor, -scale, &v[5], &v[4], bits);
    }
    if (!kept.fits)
        return false;
    // slopes a / b (e / hi), cn / d (e / lo), c2 / d2 (e / factor)
    const std::uint64_t a = kept.v[0], b = kept.v[1], cn = kept.v[2], d = kept.v[3], c2 = kept.v[4], d2 = kept.v[5];
    // G + 999 rounds to G + round(999 / uE) units, or, past the binade's top
    // (where the unit doubles), to within one uE above G + 999: either way
    // to at most floor(999 / uE) + 1 units above G.
    const std::int64_t k = static_cast<std::int64_t>(999 / u_est) + 1;
    const affine_bound window_lo = along({a, 0, b}, g), window_hi = along({cn, 0, d}, g);
    // From 2^22 to 2^23 G is E = x rounded to its unit 1 / 2 and then
    // truncated: so G >= floor(x + 1 / 4), but for a tie rounded down, and
    // the scanned totals are at least x - 3 / 4 (from 2^23 on, x - 1 / 2).
    const std::int64_t d2s = static_cast<std::int64_t>(d2);
    const affine_bound estimate_lo = along(est0 >= 8388608.0f ? affine_bound{2 * c2, -d2s, 2 * d2}
                                                              : affine_bound{4 * c2, -3 * d2s, 4 * d2},
                                           g);
    const affine_bound estimate_hi = along({2 * c2, (2 * k + 1) * static_cast<std::int64_t>(d2), 2 * d2}, g);
    auto at = [](const affine_bound &f, double m) {
        return (static_cast<double>(f.slope) * m + static_cast<double>(f.offset)) / static_cast<double>(f.den);
    };
    // Where each pair of bounds crosses: the pieces between take one of each.
    auto crossing = [&](const affine_bound &f, const affine_bound &g) {
        const double ds = at(f, 1) - at(f, 0) - (at(g, 1) - at(g, 0)), x = (at(g, 0) - at(f, 0)) / ds;
        return ds != 0 && x > static_cast<double>(m0) && x < static_cast<double>(m1) ? static_cast<std::uint64_t>(x)
                                                                                      : m1;
    };
    // The floor's need, a third lower bound where it holds: a chosen total
    // the floor allows is a float of at least least (D - 1) below 2^31 (its
    // own low word; from there to 2^32 the low word is negative, which no
    // floor above 0 allows), so where every total stays below 2^32.
    affine_bound lowers[3] = {window_lo, estimate_lo, {}};
    int n_lower = 2;
    if (need) {
        // least / uE as a whole ratio np / nq (nq = 0 where it does not
        // fit), kept as the slopes are.
        thread_local double kept_least = NAN;
        thread_local std::uint64_t kept_unit = 0, np = 0, nq = 0;
        if (!(kept_least == need->least && kept_unit == u_est)) {
            kept_least = need->least;
            kept_unit = u_est;
            if (!dyadic_ratio(need->least, -floor_log2(u_est), &np, &nq, 30))
                nq = 0;
        }
        const double top = static_cast<double>(group(m1)) / static_cast<double>(factor) * (1 + 1e-6) + 999 + static_cast<double>(u_est);
        if (top < 4294967296.0 && nq != 0) {
            lowers[2] = {np * need->step, static_cast<std::int64_t>(np * need->base), nq};
            // Of use only where it is above the estimate's bound somewhere.
            if (at(lowers[2], static_cast<double>(m0)) > at(estimate_lo, static_cast<double>(m0)) ||
                at(lowers[2], static_cast<double>(m1)) > at(estimate_lo, static_cast<double>(m1)))
                n_lower = 3;
        }
    }
    std::uint64_t cuts[5] = {crossing(window_lo, estimate_lo), crossing(window_hi, estimate_hi), m1, m1, m1};
    if (n_lower == 3) {
        cuts[3] = crossing(window_lo, lowers[2]);
        cuts[4] = crossing(estimate_lo, lowers[2]);
    }
    std::sort(cuts, cuts + 5);
    std::uint64_t p0 = m0;
    for (std::uint64_t cut : cuts) {
        if (cut < p0)
            continue;
        const double mid = (static_cast<double>(p0) + static_cast<double>(cut)) / 2;
        const affine_bound *tightest = &lowers[0];
        for (int i = 1; i < n_lower; i++)
            if (at(lowers[i], mid) > at(*tightest, mid))
                tightest = &lowers[i];
        const affine_bound &lower = *tightest;
        const affine_bound &upper = at(window_hi, mid) < at(estimate_hi, mid) ? window_hi : estimate_hi;
        const std::uint64_t m = first_in_piece(p0, cut, lower, upper);
        if (m <= cut) {
            *found = m;
            return true;
        }
        p0 = cut + 1;
    }
    *found = m1 + 1;
    return true;
}

// The floor's need at the first durations base + 1 + step t, where it has
// one: a floor of 0 or less allows every total of a positive low word, and
// a first duration of 1 passes any floor. For a total below 2^31 the floor
// allows ts / (D - 1) rounded at or above it, so ts / (D - 1) must reach the
// midpoint between the floor and the float below (a tie may round either
// way).
std::optional<floor_need> floor_need_at(float floor, std::uint64_t base, std::uint64_t step)
{
    if (!(floor > 0.0f) || !std::isfinite(floor) || base == 0)
        return std::nullopt;
    return floor_need{(static_cast<double>(floor) + static_cast<double>(float_below(floor))) / 2, base, step};
}

// The same without the estimate's bound: the first m in [m0, m1] whose window
// holds a multiple of the unit ut of its lowest total, every float from there
// up being one. The stretch ends early where that lowest total changes
// binade (*stretch_end), so that the next one takes the coarser unit. False
// when the bounds do not fit the arithmetic.
bool window_stretch(std::uint64_t ue, std::uint64_t m0, std::uint64_t m1, double lo, double hi, std::uint64_t *found,
                    std::uint64_t *stretch_end)
{
    const double tau_lo = static_cast<double>(m0 * ue) / hi;
    if (!(tau_lo >= 1) || tau_lo > 1e30)
        return false;
    const std::uint64_t ut = unit_at(tau_lo * (1 - 1e-15));  // never above the true unit
    const double binade_top = std::ldexp(1.0, std::ilogb(tau_lo) + 1);
    const double m_top = binade_top * hi / static_cast<double>(ue);
    if (m_top < static_cast<double>(m1))
        m1 = std::max(m0, static_cast<std::uint64_t>(m_top) - (static_cast<std::uint64_t>(m_top) > 0 ? 1 : 0));
    const int scale = floor_log2(ue) - floor_log2(ut);
    std::uint64_t a, b, cn, d;
    // alpha = ue / (hi ut) = 2^scale / hi, beta = 2^scale / lo
    if (!dyadic_ratio(hi, -scale, &b, &a) || !dyadic_ratio(lo, -scale, &d, &cn))
        return false;
    *stretch_end = m1;
    *found = first_with_whole_between(m0, m1, a, b, cn, d);
    return true;
}

// The reals that round into the positive quotients [qa, qb] lie within
// [*lo, *hi], half a unit beyond each end; false where that has no use.
bool quotient_rounding_bounds(float qa, float qb, double *lo, double *hi)
{
    if (!(qa > 0.0f) || !std::isfinite(qb) || !(qb >= qa))
        return false;
    *lo = (static_cast<double>(std::nextafter(qa, 0.0f)) + qa) / 2;
    *hi = (static_cast<double>(std::nextafter(qb, INFINITY)) + qb) / 2;
    return std::isfinite(*hi);
}

// The next correct from c on whose scan can meet the quotients [qa, qb]: it
// needs a float total tau with e / tau rounding into [qa, qb], so e / tau in
// [lo, hi], the rounding bounds (half a unit beyond each end), and tau in
// [e / hi, e / lo]. Within one binade of e, e = m ue; with tau = n ut for
// the unit ut of the lowest tau in play (every float above is a multiple of
// it), that asks for a whole n in [m ue / (hi ut), m ue / (lo ut)]: a
// question first_with_whole_between answers at once. The scan's own reach
// is left out, so some counts found still fail; none that can pass is
// passed over. Below 2^24 every count is its own float (ue = 1).
std::uint64_t next_window_candidate(std::uint64_t c, std::uint64_t c_hi, float factor, float qa, float qb)
{
    double lo, hi;
    if (!quotient_rounding_bounds(qa, qb, &lo, &hi))
        return c;
    while (c <= c_hi) {
        work_counted.turns++;
        const float e = static_cast<float>(c);
        const std::uint64_t ue = unit_at(e);
        const std::uint64_t m0 = static_cast<std::uint64_t>(e) / ue;
        std::uint64_t m1 = ue == 1 ? exact_below - 1 : (1ull << 24) - 1;
        const float e_hi = static_cast<float>(c_hi);
        if (unit_at(e_hi) == ue && static_cast<std::uint64_t>(e_hi) / ue <= m1)
            m1 = std::min(m1, static_cast<std::uint64_t>(e_hi) / ue);
        std::uint64_t m;
        if (!estimate_stretch(factor, ue, {1, 0}, m0, m1, lo, hi, &m, &m1) && !window_stretch(ue, m0, m1, lo, hi, &m, &m1))
            return c;
        if (m <= m1)
            return first_count_of(c, m * ue);
        const std::uint64_t next = past_float(c, c_hi, m1 * ue);
        if (next == 0)
            return c;
        c = next;
    }
    return c;
}

// The next correct from c on whose scan can meet the acceptable quotients
// (below the ratio limit, the near hits alone).
std::uint64_t next_percentage_candidate(const entry_search &s, std::uint64_t c, std::uint64_t c_hi)
{
    if (s.b == -INFINITY)
        return c;  // T = 0 itself matches
    const bool ratio_nowhere = c_hi - s.score < s.ratio_from;
    const float qb = ratio_nowhere ? std::nextafter(s.q_exact, 0.0f) : s.q_hi;
    return next_window_candidate(c, c_hi, s.factor, s.q_lo, qb);
}

// ---- Durations by classes of totals, for power-of-two factors ----

// When the factor is 2^-p and the estimate G is 2^34 or more, the scan never
// leaves G = e 2^p (exact; its unit exceeds 2 x 999), so the low word of a
// chosen total is (e mod M) 2^p read as signed, M = 2^(32 - p): it depends on
// the class v of e mod M alone. The low word x of correct is read as the
// float xf, and e is offset + x rounded to the unit ue of e's binade (the
// region's offset a multiple of M and of ue): so xf lies within
// (ue + ux) / 2 of v mod M, ux the unit of xf, and, as multiples of ux, within
// that rounded down to a multiple of ux (the slack); in the first region,
// where e = xf, it is v mod M itself. Class v allows durations
// up to L_v only, so a count can succeed only where some d <= L_v has xf / d
// in the rounding bounds [lo, hi] of the rate window and a whole k with
// k M + v within the slack of xf: k M in [d lo - v - slack, d hi - v + slack],
// a strip in d for first_in_piece. Gives the first count from c on that
// some class allows (or c_hi + 1), and c itself where this does not apply;
// positive low words and rates only, at most 1024 classes.
std::uint64_t next_class_candidate(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                   std::uint64_t c_hi)
{
    int exponent;
    const std::int64_t x0 = static_cast<std::int64_t>(c) - r.offset;
    if (std::frexp(s.factor, &exponent) != 0.5f || exponent > 0 || !(s.win_lo > 0.0f) || x0 <= 0 ||
        estimate_of(s, c) < (1ull << 34))
        return c;
    const int p = 1 - exponent;
    // One binade of e and one of x at a time, so that both units stay put.
    const std::uint64_t ue = unit_at(static_cast<float>(c)), ux = unit_at(static_cast<double>(x0));
    c_hi = first_true(c, c_hi, [&](std::uint64_t x) {
               return unit_at(static_cast<float>(x)) != ue ||
                      unit_at(static_cast<double>(static_cast<std::int64_t>(x) - r.offset)) != ux;
           }) - 1;
    const std::uint64_t modulus = p >= 32 ? 1 : 1ull << (32 - p), classes = std::max<std::uint64_t>(1, modulus / ue);
    if (classes > 1024)
        return c;
    const double lo = (static_cast<double>(std::nextafter(s.win_lo, 0.0f)) + s.win_lo) / 2;
    const double hi = (static_cast<double>(std::nextafter(s.win_hi, INFINITY)) + s.win_hi) / 2;
    const std::int64_t x1 = static_cast<std::int64_t>(c_hi) - r.offset;
    // xf - (k M + v) is a multiple of ux (ux <= ue <= M here, all powers of two).
    const std::int64_t unit_x = static_cast<std::int64_t>(ux);
    if (r.offset != 0 && ux > ue)
        return c;
    const std::int64_t slack = r.offset == 0 ? 0 : (static_cast<std::int64_t>(ue) + unit_x) / 2 / unit_x * unit_x;
    std::uint64_t lo_num, lo_den, hi_num, hi_den;
    if (!std::isfinite(hi) || !dyadic_ratio(lo, 0, &lo_num, &lo_den, 30) || !dyadic_ratio(hi, 0, &hi_num, &hi_den, 30) ||
        lo_den > (1ull << 30) / modulus || hi_den > (1ull << 30) / modulus)
        return c;
    // Durations whose window lies wholly below x0 cannot serve.
    const std::uint64_t d_first = first_arrival(s, static_cast<float>(x0), max_duration);
    const std::uint64_t d_last = std::min<std::uint64_t>(max_duration, static_cast<std::uint64_t>(static_cast<double>(x1 + unit_x) / lo) + 1);
    if (d_first > d_last)
        return c_hi + 1;
    std::uint64_t best = c_hi + 1;
    for (std::uint64_t v = 0; v < classes; v++) {
        const std::uint64_t residue = v * ue % modulus;
        const std::uint64_t low = p >= 32 ? 0 : residue << p & 0xffffffffu;
        const float ts = static_cast<float>(low >= low_word_half ? static_cast<std::int64_t>(low) - (1ll << 32)
                                                                  : static_cast<std::int64_t>(low));
        const std::uint64_t limit = std::min<std::uint64_t>(d_last, duration_limit(ts, s.floor));
        if (limit < d_first)
            continue;
        const std::int64_t v_at = static_cast<std::int64_t>(residue);
        const affine_bound lower{lo_num, -(v_at + slack) * static_cast<std::int64_t>(lo_den), lo_den * modulus};
        const affine_bound upper{hi_num, (slack - v_at) * static_cast<std::int64_t>(hi_den), hi_den * modulus};
        const std::uint64_t d = first_in_piece(d_first, limit, lower, upper);
        if (d > limit)
            continue;
        // x is within half a unit of xf >= d lo.
        const double x_from = std::floor(static_cast<double>(d) * lo) - static_cast<double>(unit_x) - 1;
        const std::uint64_t from = x_from <= static_cast<double>(x0) ? c : static_cast<std::uint64_t>(x_from) + static_cast<std::uint64_t>(r.offset);
        best = std::min(best, from);
    }
    return best;
}

// Largest cb in [known, c_hi] such that every correct in [c, cb] fails,
// given that [c, known] is already known to; fails(c, cb) must hold on ever
// smaller ranges once it holds on one.
template <class Fails>
std::uint64_t failing_end(std::uint64_t c, std::uint64_t known, std::uint64_t c_hi, Fails fails)
{
    std::uint64_t good = known, step = 1;
    while (good < c_hi) {
        work_counted.probes++;
        std::uint64_t probe = std::min(c_hi, good + step);
        if (!fails(c, probe))
            return probe == good + 1 ? good : first_true(good + 1, probe, [&](std::uint64_t cb) { return !fails(c, cb); }) - 1;
        good = probe;
        step *= 2;
    }
    return good;
}

// ---- Runs one duration at a time ----

// A cheap necessary condition for chosen_total to pick a total for e: the
// quotient of a chosen total rounds into [q_lo, q_hi], so the total is a
// float in [e / above, e / below] (the rounding bounds of that run), and the
// scan keeps it within [G, G + 999] rounded, G within 2^-24 of e / factor.
// Each product below is off by under 2^-52 relative; the bounds are widened
// by 2^-40.
bool window_may_hold(const entry_search &s, float e)
{
    if (s.inv_factor == 0)
        return true;
    constexpr double u = 1.0 / (1 << 23), widen = u / (1 << 17);  // 2^-23, 2^-40
    const double ed = e, estimate = ed * s.inv_factor;
    const double lo = std::max(ed * s.inv_above, estimate * (1 - u) - 1) * (1 - widen);
    const double hi = std::min(ed * s.inv_below, (estimate * (1 + u) + 999) * (1 + u)) * (1 + widen);
    if (!(lo >= 1) || !(hi < 1e300))
        return true;
    if (lo > hi)
        return false;
    if (lo < 16777216.0) {
        // Below 2^24 every whole total is a float.
        const std::uint64_t whole_hi = static_cast<std::uint64_t>(hi);
        return hi >= 16777216.0 || static_cast<double>(whole_hi) >= lo;
    }
    // The floats from lo to the top of its binade are the multiples of its unit.
    const int k = double_log2(lo);
    if (k >= 62 || hi >= static_cast<double>(1ull << (k + 1)))
        return true;
    // Both ends as multiples of the unit 2^(k - 23): below 2^40, so whole parts are exact.
    const double per_unit = 1 / static_cast<double>(1ull << (k - 23));
    const std::uint64_t below_hi = static_cast<std::uint64_t>(hi * per_unit);
    const double lo_units = lo * per_unit;
    const std::uint64_t above_lo = static_cast<std::uint64_t>(lo_units) + (static_cast<double>(static_cast<std::uint64_t>(lo_units)) < lo_units);
    return below_hi >= above_lo;
}

// Whether a count whose first duration is d gets past the floor with the
// chosen total's low word ts: no stop before d, where the stop only moves
// closer as d grows for ts >= 0, and can only come at d = 1 for ts < 0.
bool floor_allows(const entry_search &s, float ts, std::uint64_t d)
{
    return d == 1 || !(s.floor > ts / static_cast<float>(ts >= 0.0f ? d - 1 : 1));
}

// Whether the floor refuses, at a first duration of d, every total the scan
// can choose below 2^31 - 999 for the estimate g: they are g .. g + 999, their
// own low words, and the floor allows less the smaller the total.
bool floor_refuses_bound(const entry_search &s, std::uint64_t g, std::uint64_t d)
{
    return g + 999 < low_word_half && !floor_allows(s, static_cast<float>(g + 999), d);
}

// The first count in [c, cb] that floor_refuses_bound lets through, or the
// count past cb's group (group_past) where it refuses them all: the bound
// only grows with the count, so the counts it refuses are one stretch from
// c, found by a gallop from where the bound meets the floor (the estimate is
// about the count / factor).
template <class Past>
std::uint64_t past_bound_refusal(const entry_search &s, std::uint64_t c, std::uint64_t cb, std::uint64_t d, Past group_past)
{
    const double meets = (static_cast<double>(s.floor) * static_cast<double>(d - 1) - 999) * static_cast<double>(s.factor);
    const std::uint64_t open = first_true_around(c, cb, guess_in(meets, c, cb), [&](std::uint64_t x) {
        return !floor_refuses_bound(s, estimate_of(s, x), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

// The same from 2^34 on, where the chosen total is the estimate itself: its
// low word, read as signed, only grows with the count between estimates
// 2^31 off a multiple of 2^32, and the floor refuses the smaller low words,
// so from a count whose estimate g it refuses, the refused counts are one
// stretch up to where the estimate leaves g's such cycle or passes.
template <class Past>
std::uint64_t past_cycle_refusal(const entry_search &s, std::uint64_t g, std::uint64_t c, std::uint64_t cb, std::uint64_t d,
                                 Past group_past)
{
    const std::uint64_t cycle = (g + low_word_half) >> 32;
    const std::uint64_t open = first_true_near(c, cb, [&](std::uint64_t x) {
        const std::uint64_t gx = estimate_of(s, x);
        return (gx + low_word_half) >> 32 != cycle || floor_allows(s, low_word_as_float(gx), d);
    });
    return open > cb ? group_past(cb, cb) : open;
}

// Whether the floor refuses, at a first duration of d, whatever the counts of
// the float e with estimate g below 2^31 may choose, where g alone tells:
// wherever g's own percentage is B or a near hit the scan chooses g or
// nothing.
bool floor_refuses_own_estimate(const entry_search &s, float e, std::uint64_t g, std::uint64_t d)
{
    return g < low_word_half && !floor_allows(s, static_cast<float>(g), d) && percent_of(e, g) >= s.b;
}

// The floor's verdict on the group of count x from its estimate g alone, at
// a first duration of d: from 2^34 on the chosen total is g itself; below,
// floor_refuses_bound or floor_refuses_own_estimate.
bool floor_refuses_estimate(const entry_search &s, std::uint64_t x, std::uint64_t g, std::uint64_t d)
{
    if (g >= 1ull << 34)
        return !floor_allows(s, low_word_as_float(g), d);
    return floor_refuses_bound(s, g, d) || floor_refuses_own_estimate(s, static_cast<float>(x), g, d);
}

// From an estimate of 2^34 on the chosen total can only be G itself: the
// scan's totals up to G + 999 all round to G, whose unit exceeds 2 x 999. G,
// e / factor rounded, moves up by ue / factor from one group of equal floats
// to the next (ue the unit of e's binade), give or take 2^-24 G at each end.
// So where the low word w of the group at a falls short of what the floor
// needs for a first duration d (for ts >= 0, ts / (d - 1) rounded reaching
// it: ts >= floor (d - 1) (1 - 2^-22)), the group j units on has a low word
// of at most w + j ue / factor + 2^-23 G(cb), which cannot wrap while it
// stays short of 2^31; those groups fail too. Returns the first count from a
// whose group may pass the floor for d (a itself when a's may), within e's
// binade and [a, cb + 1]; a when this does not apply.
std::uint64_t past_floor_shortfall(const entry_search &s, std::uint64_t a, std::uint64_t cb, std::uint64_t d)
{
    if (!(s.floor > 0.0f) || !(s.factor > 0.0f) || d < 2)
        return a;
    const std::uint64_t g = estimate_of(s, a);
    if (g < 1ull << 34 || floor_allows(s, low_word_as_float(g), d))
        return a;
    // Below 2^24 each count is its own group, one unit apart, up to 2^24.
    const bool exact = a < exact_below;
    const float e = static_cast<float>(a);
    const int k = exact ? 23 : float_log2(e);
    const std::uint64_t ue = exact ? 1 : 1ull << (k - 23), e_bits = exact ? a : static_cast<std::uint64_t>(e);
    const std::uint64_t group_end = exact ? a : same_float_end(a);
    const std::uint64_t lw = g & 0xffffffffu;
    const double w = static_cast<double>(lw >= low_word_half ? static_cast<std::int64_t>(lw) - (1ll << 32) : static_cast<std::int64_t>(lw));
    constexpr double u = 1.0 / (1 << 22);
    const double need = static_cast<double>(s.floor) * static_cast<double>(d - 1) * (1 - u) * (1 - u);
    // G moves on by ue / factor a group. The slack is twice the drift that
    // needs and so at least two of those steps: products in place of
    // quotients, off by 2^-52, cannot move the jump past a group that may
    // pass.
    const double inv_factor = s.inv_factor != 0 ? s.inv_factor : 1 / static_cast<double>(s.factor);
    const double slack = static_cast<double>(static_cast<float>(cb)) * inv_factor * u + 1;
    const double units = (need - w - slack) * (static_cast<double>(s.factor) / static_cast<double>(ue));
    if (!(units >= 2))
        return group_end + 1;  // the next group's first count
    // The last group of the binade, or of [a, cb], bounds the jump.
    const std::uint64_t binade_units = ((1ull << (k + 1)) - e_bits) >> (k - 23);
    const std::uint64_t j = units >= static_cast<double>(binade_units) ? binade_units : static_cast<std::uint64_t>(units);
    if (j >= binade_units)
        return std::max(group_end + 1, std::min(cb + 1, first_count_rounding_to(static_cast<float>(1ull << (k + 1)))));
    const std::uint64_t target = e_bits + j * ue;
    return std::max(group_end + 1, std::min(cb + 1, exact ? target : first_count_rounding_to(static_cast<float>(target))));
}


// Where low words and the rate window are positive, a count's low word x is
// served by the durations d with x / d in the window: one interval of d, as
// x / d falls with d. So the count's first duration is d exactly when its run
// holds x and the run of d - 1 does not, and runs come in the order of d.
// Where those runs are narrow next to the groups of equal floats, each
// duration in turn is settled by a few float operations: the groups its run
// can touch (x / d within the rounding bounds of the window, x off its float
// by at most 2^-24 x), the chosen total of each, and the one duration rule a
// count first served by d needs: no stop before d, and as the stop only moves
// closer with d for ts >= 0 (or only at d = 1 for ts < 0), none at d - 1
// (at 1). A count in the run that an earlier duration serves was settled
// there, with its own duration; one that only a later duration serves is held
// here to a weaker test (its first duration is larger), and settled exactly
// by first_served when that passes. Counts between the runs have no duration.
// So every count from c to the end of the last run looked at is settled, in
// order, at a cost per duration of one chosen total per group it touches.

// Whether counts in [a, b] (in the run of d as far as the walk can tell)
// may be served at all, by two to four divisions: for positive words x / d
// falls as d grows, so if b's quotient by d is below the window, every count
// there is served by shorter durations only (settled before) or by none; and
// if a's is above it while b's by d + 1 is below, no duration serves them.
// For negative words x / d rises towards 0 as d grows: where b's quotient by
// d' is still below the window and a's by d' + 1 already above it, for d' =
// d - 1 or d, no duration serves them either.
bool may_be_served(const entry_search &s, const low_word_region &r, std::uint64_t a, std::uint64_t b, std::uint64_t d,
                   bool negative)
{
    const float xa = signed_float(static_cast<std::int64_t>(a) - r.offset);
    const float xb = signed_float(static_cast<std::int64_t>(b) - r.offset);
    if (negative) {
        for (std::uint64_t e = d > 1 ? d - 1 : 1; e <= d; e++)
            if (xb / static_cast<float>(e) < s.win_lo && xa / static_cast<float>(e + 1) > s.win_hi)
                return false;
        return true;
    }
    const float fd = static_cast<float>(d);
    if (xb / fd < s.win_lo)
        return false;
    return !(xa / fd > s.win_hi && xb / static_cast<float>(d + 1) < s.win_lo);
}

// first_floor_pass where G's unit uG = 2^b is 2^26 or more, too coarse to
// take G as m ue / factor give or take uG / 2: G = k uG for the whole k
// nearest m ue / (factor uG) = m 2^shift / f, and its low word is fixed by k
// modulo q = 2^32 / uG (or is 0 once uG reaches 2^32). So each residue r
// whose low word can reach the least need asks for a whole n with
// n q + r in [m 2^shift / f - 1 / 2, m 2^shift / f + 1 / 2]. The stretch
// ends before G leaves its binade (t1 + 1 is returned for the part cut off,
// where anything may pass).
std::uint64_t first_floor_pass_coarse(const group_progression &g, std::uint64_t t0, std::uint64_t t1, std::uint64_t f,
                                      int x, int ue_log2, double unit, double factor, double least_need)
{
    const double g0 = static_cast<double>(g.p * t0 + g.j) * unit / factor;
    const int b = std::ilogb(g0) - 23;
    const double binade_end = std::ldexp(1.0, b + 24) * (1 - 1e-9) * factor / unit;  // m below keep G's binade
    const double t_end = (binade_end - static_cast<double>(g.j)) / static_cast<double>(g.p) - 1;
    if (!(t_end >= static_cast<double>(t0)))
        return t0;
    t1 = std::min(t1, static_cast<std::uint64_t>(t_end));
    if (b >= 32)
        return least_need <= 0 ? t0 : t1 + 1;
    const int shift = ue_log2 - (x - 24) - b;
    if (shift < 0 || shift > 36)
        return t0;
    const std::uint64_t q = 1ull << (32 - b);
    const double step = std::ldexp(1.0, b);
    std::uint64_t first = t1 + 1;
    for (std::uint64_t r = 0; r < q; r++) {
        const double w = (r < q / 2 ? static_cast<double>(r) : static_cast<double>(r) - static_cast<double>(q)) * step;
        if (w < least_need)
            continue;
        const std::int64_t fs = static_cast<std::int64_t>(f), rs = static_cast<std::int64_t>(r);
        const affine_bound lower = along({2ull << shift, -fs - 2 * rs * fs, 2 * f * q}, g);
        const affine_bound upper = along({2ull << shift, fs - 2 * rs * fs, 2 * f * q}, g);
        first = std::min(first, first_in_piece(t0, t1, lower, upper));
    }
    return first;
}

// Whether the chosen total of group m = p t + j can pass the floor, for
// estimates G of 2^34 or more (so the chosen total is G, within uG / 2 of
// m ue / factor for the largest unit uG in play, and equal to it where the
// factor is a power of two). A count x of the group
// (|x| at least |m ue - offset| - ue / 2 - 2) has no first duration below
// f(m) = |x| / R - 1 for the window's outer rounding bound R (the 1 and a
// factor 1 - 2^-22 for the rounding). Past a first duration of 1 the floor
// needs a low word w of G of at least floor (f(m) - 1) (1 - 2^-22)^2 for a
// floor >= 0, and at least floor (1 + 2^-20) - 1 for a negative one: a
// bound need(m) affine in m, taken a little low. G = n 2^32 + w with w in
// [need(m), 2^31) asks for a whole n in
// [m ue / factor - 2^31 - uG / 2, m ue / factor - need(m) + uG / 2] / 2^32,
// bounds linear in t. Gives the first t in [t0, t1] where that may hold,
// t1 + 1 where it nowhere does, or t0 where this does not apply.
std::uint64_t first_floor_pass(const entry_search &s, const low_word_region &r, bool negative, std::uint64_t ue,
                               const group_progression &g, std::uint64_t t0, std::uint64_t t1)
{
    if (!std::isfinite(s.floor) || !(s.factor > 0.0f))
        return t0;
    const double m0 = static_cast<double>(g.p * t0 + g.j), m1 = static_cast<double>(g.p * t1 + g.j);
    const double unit = static_cast<double>(ue), factor = static_cast<double>(s.factor);
    if (m0 * unit / factor < 17179869184.0 * (1 + 1e-9) || !(m1 * unit / factor < 1.8e19))
        return t0;
    constexpr double u = 1.0 / (1 << 22);
    const double outer = negative ? -s.rate_below : s.rate_above, floor = s.floor;
    if (!(outer > 0))
        return t0;
    // f(m) = f0 + f1 m from |x| >= x0 + x1 m.
    const double x1 = negative ? -unit : unit;
    const double x0 = (negative ? static_cast<double>(r.offset) : -static_cast<double>(r.offset)) - unit / 2 - 2;
    const double f1 = x1 * (1 - u) / outer, f0 = x0 * (1 - u) / outer - 1;
    // A first duration of 1 passes any floor: where f(m) does not stay
    // above 1 the stretch ends before (it only falls along negative words).
    if (!(f0 + f1 * m0 > 1))
        return t0;
    if (!(f0 + f1 * m1 > 1)) {
        const double above_until = ((1 - f0) / f1 - static_cast<double>(g.j)) / static_cast<double>(g.p) - 2;
        if (!(above_until > static_cast<double>(t0)))
            return t0;
        t1 = std::min(t1, static_cast<std::uint64_t>(above_until));
    }
    const double n1 = floor >= 0 ? floor * (1 - u) * (1 - u) * f1 : 0;
    const double n0 = floor >= 0 ? floor * (1 - u) * (1 - u) * (f0 - 1) : floor * (1 + 4 * u) - 1;
    const double unit_g = std::ldexp(1.0, std::ilogb(m1 * unit / factor) - 23);
    if (std::min(n0 + n1 * m0, n0 + n1 * m1) > 2147483648.0 + unit_g)
        return t1 + 1;
    // A low word read as signed is at least -2^31, so where the need is no
    // more than that at both ends (it is affine in m) no G falls short of
    // it, and t0 is the answer. This is where a floor far below -2^31 ends
    // up (a total rate of -10^19, say), whose need the bounds below could
    // not hold in 64 bits.
    if (std::max(n0 + n1 * m0, n0 + n1 * m1) <= -2147483648.0)
        return t0;
    // factor = f 2^x for a whole f below 2^24, so ue / (factor 2^32) =
    // 2^shift / f; the bounds are taken in units of 1 / (f 2^8).
    int x;
    const double frac = std::frexp(factor, &x);
    const std::uint64_t f = static_cast<std::uint64_t>(std::ldexp(frac, 24));
    if (std::ldexp(static_cast<double>(f), x - 24) != factor)
        return t0;
    // For a power of two the estimates are exact.
    const bool exact = (f & (f - 1)) == 0;
    if (!exact && unit_g >= 67108864.0)
        return first_floor_pass_coarse(g, t0, t1, f, x, floor_log2(ue), unit, factor, std::min(n0 + n1 * m0, n0 + n1 * m1));
    const int shift = floor_log2(ue) - (x - 24) - 32;
    if (shift < 0 || shift > 20)
        return t0;
    const double slack = exact ? 0 : unit_g / 2;
    const double den = std::ldexp(static_cast<double>(f), 8), per_n = den / 4294967296.0;
    const std::int64_t slope = std::int64_t{1} << (shift + 8);
    const double upper_slope = std::ceil(static_cast<double>(slope) - per_n * n1 + 1e-6);
    if (!(upper_slope >= 0) || upper_slope > 9007199254740992.0 / 16777216.0)
        return t0;
    const std::int64_t lower_offset = -static_cast<std::int64_t>(std::ceil(per_n * (2147483648.0 + slack))) - 1;
    const std::int64_t upper_offset = -static_cast<std::int64_t>(std::floor(per_n * (n0 - slack))) + 1;
    const std::uint64_t d_n = static_cast<std::uint64_t>(den);
    const affine_bound lower = along({static_cast<std::uint64_t>(slope), lower_offset, d_n}, g);
    const affine_bound upper = along({static_cast<std::uint64_t>(upper_slope), upper_offset, d_n}, g);
    return first_in_piece(t0, t1, lower, upper);
}

// Whether the counts of the float e = centre may have a chosen total: the
// window test, then the scan itself, for a group wholly on one side of the
// words value from which the ratio holds (a failing scan settles the group
// for every duration, as in the walk).
bool group_may_have_total(const entry_search &s, std::uint64_t centre, std::uint64_t ue)
{
    const std::uint64_t ratio_at = static_cast<std::uint64_t>(s.score) + s.ratio_from;
    const std::uint64_t first = centre - ue / 2, last = centre + ue / 2;  // at most the group's counts
    if (first < ratio_at && last >= ratio_at)
        return true;
    const float e = static_cast<float>(centre);
    work_counted.probes += 4;  // about what the scan costs
    return window_may_hold(s, e) && chosen_total(s, e, first >= ratio_at);
}

// Whether every count of the group m = p t + j (positive low words) lies
// below the run of its duration D = d + sr + b t by more than the rounding
// can make up for: a low word x has a float of at most x (1 + 2^-24), and a
// quotient below rate_below (the midpoint under win_lo) rounds below the
// window, so may_be_served fails. Each side is affine in t and exact in
// double but for one rounding each, which the factors 1 -+ 2^-50 cover.
bool below_run_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                        std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t)
{
    constexpr double u = 1.0 / (1 << 24), slack = u / (1 << 26);  // 2^-24, 2^-50
    const double top = static_cast<double>((g.p * t + g.j) * ue + ue / 2) - static_cast<double>(r.offset);
    const double duration = static_cast<double>(d + sr + b * t);
    return s.rate_below > 0 && top > 0 && top * (1 + u) * (1 + slack) < s.rate_below * duration * (1 - slack);
}

// The first t in [t0, t1] from which the group p t + j may be served by any
// duration (t1 + 1 when none is), for the duration sr + b t on from d in the
// walk's order; once the budget is spent, the t it reached. Along the edge
// of the runs a progression can pass the percentage and the floor for
// thousands of durations while its group lies in the runs' rounding margin
// and no duration serves it: may_be_served settles each t by a few
// divisions, as the walk would for the same group, and a stretch of t where
// the group lies below the runs by more than the rounding is passed over at
// once, on past t1 up to t_far.
std::uint64_t first_maybe_served(const entry_search &s, const low_word_region &r, bool negative, std::uint64_t ue,
                                 const group_progression &g, std::uint64_t d, std::uint64_t b, std::uint64_t sr,
                                 std::uint64_t t0, std::uint64_t t1, std::uint64_t t_far, std::uint64_t budget)
{
    for (std::uint64_t t = t0; t <= t1; t++) {
        if (work_counted.probes >= budget)
            return t;
        work_counted.probes++;
        if (!negative && below_run_for_sure(s, r, ue, g, d, b, sr, t)) {
            // Both sides are affine in t, so the group stays below all the
            // way to the last t the gallop finds it so at, up to t_far.
            t = first_true_near(t + 1, t_far, [&](std::uint64_t x) { return !below_run_for_sure(s, r, ue, g, d, b, sr, x); }) - 1;
            if (t >= t1)
                return t + 1;
            continue;
        }
        // The counts of the float m ue lie within half a unit of it, the
        // ends only for m even (ties go to the even neighbour).
        const std::uint64_t m = g.p * t + g.j, centre = m * ue, i = sr + b * t, half = ue / 2 - m % 2;
        if (may_be_served(s, r, centre - half, centre + half, negative ? d - i : d + i, negative) &&
            group_may_have_total(s, centre, ue))
            return t;
    }
    return t1 + 1;
}

constexpr std::size_t max_progressions = 3200;

// A progression of next_duration_candidate's stretch: the groups p t + j of
// the durations sr + b t, from t to t_end, and where it stops.
struct skip_candidate {
    std::uint64_t sr, j, t, t_end, unserved;
    bool passes;  // may pass at t
};
struct skip_stop {
    std::uint64_t index;  // sr + b t
    std::size_t i;
};
// Their storage, kept for the thread (only the entries a stretch counts are
// read): too large for the stack, and not worth allocating for each ask.
struct skip_storage {
    skip_candidate cands[max_progressions];
    skip_stop order[max_progressions];
};
thread_local skip_storage skip_store;
constexpr std::uint64_t max_skip_budget = 32768;  // probes

// How far next_duration_candidate's stretches reach, as a multiple of the
// least, what the last one settled cost in probes per multiple, and the
// probes an ask may spend.
struct skip_pace {
    double span = 1, cost = 0;
    std::uint64_t budget = 2048;
    bool poor = false;  // the last skip passed over too few durations for its cost, and no ask ran out since
};

// Where the runs of successive durations move on by about p groups of equal
// floats each (low words from 2^24 on, in one binade of e), the groups the
// run of the i-th duration on from d (d + i for positive words, d - i for
// negative ones, in the walk's order) can touch are p i + j for j in a short
// range, which widens only slowly with i. Over a stretch of durations where
// it stays short, whether any of them can meet the acceptable quotients is
// estimate_stretch's question on each progression, and whether its chosen
// total can pass the floor is first_floor_pass's; each answers with the first
// duration where it may, so the two take turns until they agree. A run
// touches the groups of its counts [d from_per_d - 2, d to_per_d + 2] +
// offset, each within half a unit of its float. Returns the first duration
// in the walk's order whose run may hold a group that can pass (every count
// the durations before it serve fails), or d where this does not apply or
// does not pay.
std::uint64_t next_duration_candidate(const entry_search &s, const low_word_region &r, std::uint64_t d, bool negative,
                                      std::uint64_t c_hi, double from_per_d, double to_per_d, skip_pace &pace)
{
    double lo, hi;
    if (s.b == -INFINITY || !quotient_rounding_bounds(s.q_lo, s.q_hi, &lo, &hi))
        return d;
    const double offset = static_cast<double>(r.offset);
    // An ask that does not pay soon is given up, at the stretch it reached;
    // one that ran out of budget while asking a stretch's progressions
    // doubles the next one's (up to max_skip_budget probes), unless a larger
    // budget did not pay before (and so does one that paid well: see the
    // walk).
    const std::uint64_t budget = work_counted.probes + pace.budget;
    // Along the walk the ends of the runs move by these per duration.
    const double step_from = negative ? -from_per_d : from_per_d, step_to = negative ? -to_per_d : to_per_d;
    // A stretch that holds no candidate doubles the span of the next (up to
    // 16 times the least) where asking the progressions took at least half
    // its cost, and one that does halves it: where candidates are rare,
    // longer stretches cost fewer asks of each progression. A stretch is
    // begun only where the budget left may cover it, at the cost per span
    // of the last one settled (its span cut down to fit, for an ask's
    // first), and an ask given up before it settled one halves the span.
    int stretches = 0;
    auto abandon = [&] {
        if (stretches == 0)
            pace.span = std::max(1.0, pace.span / 2);
        return d;
    };
    for (; stretches < 64 && d >= 1 && d <= s.duration_bound && work_counted.probes < budget; stretches++) {
        const std::uint64_t stretch_from = work_counted.probes;
        const double left = static_cast<double>(budget - stretch_from);
        if (pace.cost * pace.span > left) {
            if (stretches > 0)
                break;
            pace.span = std::max(1.0, left / pace.cost);
        }
        const double grow = pace.span;
        work_counted.turns++;
        const double dd = static_cast<double>(d), from = dd * from_per_d - 2 + offset, to = dd * to_per_d + 2 + offset;
        if (from > static_cast<double>(c_hi) || !(from >= static_cast<double>(exact_below)))
            return d;
        const std::uint64_t c_first = static_cast<std::uint64_t>(from);
        const int k = floor_log2(c_first);
        const std::uint64_t ue = 1ull << (k - 23);
        if (c_first - 4 * ue < 1ull << k || k >= 40)
            return d;
        const double top = static_cast<double>(1ull << (k + 1)) - 4 * static_cast<double>(ue), unit = static_cast<double>(ue);
        const double rho_lo = step_from / unit, rho_hi = step_to / unit;
        // The stride b: the fewest durations (up to 32) over which the runs
        // move on by a whole p groups give or take 1 / 32 of a group.
        std::uint64_t b = 0, p = 0;
        double fall = 0, rise = 0;
        for (std::uint64_t stride = 1; stride <= 32 && b == 0; stride++) {
            const double w = static_cast<double>(stride), p_near = std::round(w * (rho_lo + rho_hi) / 2);
            const double f = std::max(0.0, p_near - w * rho_lo), g = std::max(0.0, w * rho_hi - p_near);
            if (p_near >= 1 && p_near < 1 << 23 && (f + g) * 32 <= 1) {
                b = stride;
                p = static_cast<std::uint64_t>(p_near);
                fall = f;
                rise = g;
            }
        }
        if (b == 0)
            return d;
        const double stride = static_cast<double>(b), p_near = static_cast<double>(p);
        // A count's float is within half a unit of it; 0.01 more covers
        // the rounding of these doubles many times over.
        const double base_lo = from / unit - 0.51, base_hi = to / unit + 0.51;
        // At most one progression more than the run's own width needs over
        // a stride; the last duration, the last count and the binade's top
        // end the stretch (span counts durations).
        double span = grow * stride / (fall + rise);
        span = std::min(span, negative ? dd - 1 : static_cast<double>(s.duration_bound) - dd);
        span = std::min(span, (static_cast<double>(c_hi) - from) / step_from + 1);
        span = std::min(span, (top - to) / step_to);
        const double top_hi = base_hi + (stride - 1) * rho_hi;
        span = std::min(span, (static_cast<double>(1ull << 24) - 1 - top_hi) / ((rise + p_near) / stride) - stride);
        if (!(span >= 32))
            return d;
        // Duration i on from d (in the walk's order) is s + b t for s < b.
        const std::uint64_t len = static_cast<std::uint64_t>((span - (stride - 1)) / stride);
        // Each progression's first t from which its group may pass the
        // percentage and the floor; durations sr + b t up to t = last[sr] are
        // settled for residue sr (the estimates' unit changes past it).
        std::uint64_t last[32]; for (auto &l : last) l = len;
        bool gave_up = false;
        auto first_candidate = [&](const group_progression &g, std::uint64_t sr, std::uint64_t t, std::uint64_t t_end) {
            // For positive words the duration sr + b t on from d is the
            // first of the counts not settled before it.
            const std::optional<floor_need> need = negative ? std::nullopt : floor_need_at(s.floor, d + sr - 1, b);
            for (int turns = 0; turns < 16; turns++) {
                const std::uint64_t upper = std::min(last[sr], t_end);
                if (t > upper)
                    return t;
                std::uint64_t found, end;
                // Counted as 4 probes besides its own, about what setting up
                // its bounds costs: a stretch of thousands of progressions
                // that each settle at once must not be free to the budget.
                work_counted.probes += 4;
                if (!estimate_stretch(s.factor, ue, g, t, upper, lo, hi, &found, &end, need ? &*need : nullptr)) {
                    gave_up = true;
                    return t;
                }
                if (end < upper)
                    last[sr] = end;
                if (found > end)
                    return end + 1;
                const std::uint64_t passes = first_floor_pass(s, r, negative, ue, g, found, end);
                if (passes == found)
                    return found;
                t = passes;
            }
            return t;  // not settled further in 16 turns
        };
        skip_candidate *const cands = skip_store.cands;
        std::size_t n = 0;
        for (std::uint64_t sr = 0; sr < b; sr++) {
            const double lo_s = base_lo + static_cast<double>(sr) * rho_lo, hi_s = base_hi + static_cast<double>(sr) * rho_hi;
            const double j_lo = std::ceil(lo_s - static_cast<double>(len) * fall);
            const double j_hi = std::floor(hi_s + static_cast<double>(len) * rise);
            if (!(j_lo >= 0))
                return d;
            // The t at which the progression j lies between the runs' ends:
            // j - lo_s >= t (b rho_lo - p) and j - hi_s <= t (b rho_hi - p),
            // one interval of t, widened by one on each side.
            auto reach = [&](double j, std::uint64_t *first, std::uint64_t *final) {
                double t_lo = 0, t_hi = static_cast<double>(len);
                auto at_most = [&](double slope, double room) {  // t slope <= room
                    if (slope > 0)
                        t_hi = std::min(t_hi, room / slope + 1);
                    else if (slope < 0)
                        t_lo = std::max(t_lo, room / slope - 1);
                    else if (room < 0)
                        t_hi = -1;
                };
                at_most(stride * rho_lo - p_near, j - lo_s);
                at_most(p_near - stride * rho_hi, hi_s - j);
                if (!(t_lo <= t_hi))
                    return false;
                *first = static_cast<std::uint64_t>(std::max(0.0, std::floor(t_lo)));
                *final = static_cast<std::uint64_t>(std::min(static_cast<double>(len), std::ceil(t_hi)));
                return true;
            };
            for (std::uint64_t j = static_cast<std::uint64_t>(j_lo); j <= static_cast<std::uint64_t>(j_hi); j++) {
                std::uint64_t t, t_end;
                if (!reach(static_cast<double>(j), &t, &t_end))
                    continue;
                if (n == max_progressions)
                    return abandon();
                cands[n++] = {sr, j, t, t_end, 0, false};
            }
        }
        for (std::size_t i = 0; i < n; i++) {
            skip_candidate &c = cands[i];
            if (work_counted.probes >= budget) {
                // A budget kept small after a poor skip may grow again
                // from the next ask that runs out so.
                if (stretches == 0 && !pace.poor)
                    pace.budget = std::min(2 * pace.budget, max_skip_budget);
                pace.poor = false;
                return abandon();
            }
            c.t = first_candidate({p, c.j}, c.sr, c.t, c.t_end);
            if (gave_up)
                return abandon();
            // One that may pass within the next 8 durations ends the ask:
            // the walk would not take so short a skip. (One test, whatever
            // the budget: a spent budget would read as a pass.)
            if (c.sr + b * c.t <= 8 && c.t <= std::min(last[c.sr], c.t_end) &&
                first_maybe_served(s, r, negative, ue, {p, c.j}, d, b, c.sr, c.t, c.t, c.t, UINT64_MAX) == c.t)
                return d;
        }
        // Then whether the group is served at all, taking the progression
        // that stops first each time (in the walk's order of durations) and
        // testing its durations only up to where the next one stops; the
        // percentage and the floor are asked again once a progression has
        // gone 64 durations unserved (two in the runs' margins would
        // otherwise take turns, one duration each). Once the budget is spent
        // the stop reached stands.
        const std::uint64_t set_up = work_counted.probes - stretch_from;
        // The tests below may spend as much as asking the progressions took,
        // past the budget if need be: what that bought is not thrown away.
        const std::uint64_t tests_budget = std::max(budget, work_counted.probes + set_up);
        auto index_of = [&](const skip_candidate &c) { return c.sr + b * c.t; };
        auto open = [&](const skip_candidate &c) { return c.t <= std::min(last[c.sr], c.t_end); };
        // The open progressions by where they stop, the first asked first
        // (the earlier one where two stop at the same duration): a heap,
        // as the progressions in the runs' margins take many short turns.
        // A progression only closes as it goes on, so one found closed at
        // the top is dropped there.
        skip_stop *const order = skip_store.order;
        std::size_t queued = 0;
        const auto after = [](const skip_stop &x, const skip_stop &y) { return x.index > y.index || (x.index == y.index && x.i > y.i); };
        auto enqueue = [&](std::size_t i) {
            order[queued++] = {index_of(cands[i]), i};
            std::push_heap(order, order + queued, after);
        };
        auto drop_closed = [&] {
            while (queued > 0 && !open(cands[order[0].i]))
                std::pop_heap(order, order + queued--, after);
        };
        for (std::size_t i = 0; i < n; i++)
            if (open(cands[i]))
                enqueue(i);
        std::uint64_t best = UINT64_MAX;
        for (;;) {
            drop_closed();
            if (queued == 0)
                break;
            const std::size_t at = order[0].i;
            std::pop_heap(order, order + queued--, after);
            drop_closed();
            const std::uint64_t next = queued == 0 ? UINT64_MAX : order[0].index;
            skip_candidate &c = cands[at];
            // Every progression has gone past the stop of one that may pass.
            if (c.passes) {
                best = index_of(c);
                break;
            }
            const group_progression g{p, c.j};
            // Each turn goes at least 16 durations of its own on, past the
            // next stop if need be: in the runs' margins the stops lie close,
            // and a stop found past the next is kept for its turn.
            const std::uint64_t t_next = next == UINT64_MAX ? len : std::max(c.t, (next - c.sr) / b);
            const std::uint64_t t1 = std::min({std::max(t_next, c.t + 16), last[c.sr], c.t_end});
            const std::uint64_t served = first_maybe_served(s, r, negative, ue, g, d, b, c.sr, c.t, t1,
                                                            std::min(last[c.sr], c.t_end), tests_budget);
            if (work_counted.probes >= tests_budget || (served <= t1 && c.sr + b * served <= next)) {
                best = std::min(c.sr + b * served, next);
                break;
            }
            if (served <= t1) {
                c.t = served;
                c.passes = true;
                enqueue(at);
                continue;
            }
            c.unserved += served - c.t;
            c.t = served;
            if (c.unserved >= 64) {
                c.unserved = 0;
                c.t = first_candidate(g, c.sr, served, c.t_end);
                if (gave_up)
                    return abandon();
            }
            if (open(c))
                enqueue(at);
        }
        // The last duration settled: each residue's durations are settled up
        // to sr + b last[sr], so the first one not settled is the least of
        // sr + b (last[sr] + 1).
        std::uint64_t settled = UINT64_MAX;
        for (std::uint64_t sr = 0; sr < b; sr++)
            settled = std::min(settled, sr + b * (last[sr] + 1) - 1);
        if (best <= settled) {
            pace.span = std::max(1.0, grow / 2);
            return negative ? d - best : d + best;
        }
        d = negative ? (d > settled + 1 ? d - settled - 1 : 0) : d + settled + 1;
        const std::uint64_t cost = work_counted.probes - stretch_from;
        pace.cost = static_cast<double>(cost) / grow;
        if (2 * set_up >= cost)
            pace.span = std::min(grow * 2, 16.0);
    }
    return d;
}

// Where the factor is large the whole totals are few next to the groups of
// equal floats: the window of totals of the group m is [m a, m b] (the walk's
// pass over groups takes the same products, as ue is a power of two), so the
// groups whose window may hold the whole number T are those in [T / b, T / a],
// and every group between them holds none. Taking the totals in turn (at
// most `totals` of them) gives the first count from c on, for positive low
// words within c's binade of floats from 2^24, whose group may hold one and
// may be touched by the run of some duration (within [d from_per_d - 2,
// d to_per_d + 2] + offset, as in the walk); where the totals run out, the
// first count not settled. c where this does not apply.
std::uint64_t next_total_candidate(const entry_search &s, const low_word_region &r, std::uint64_t c, std::uint64_t c_hi,
                                   double from_per_d, double to_per_d, std::uint64_t totals)
{
    if (s.inv_factor == 0 || c < exact_below || c > c_hi || static_cast<std::int64_t>(c) <= r.offset)
        return c;
    constexpr double widen = 1.0 / (1ull << 40);
    const float e0 = static_cast<float>(c);
    const int k = float_log2(e0);
    const std::uint64_t ue = 1ull << (k - 23), m_first = static_cast<std::uint64_t>(e0) >> (k - 23);
    const std::uint64_t m_top = 1ull << 24;  // 2^(k + 1) in units of ue
    const double a = static_cast<double>(ue) * (s.inv_above * (1 - widen));
    const double b = static_cast<double>(ue) * (s.inv_below * (1 + widen));
    if (!(static_cast<double>(m_first) * a >= 1) || !(a * 8 < 1) || !(static_cast<double>(m_top) * b < 1e15))
        return c;
    const double unit = static_cast<double>(ue), offset = static_cast<double>(r.offset);
    const double bound = static_cast<double>(s.duration_bound), slack = 1e-12;
    // Whether a run may touch the counts of m, within half a unit of m ue.
    auto touched = [&](std::uint64_t m) {
        const double centre = static_cast<double>(m) * unit - offset;
        const double d_min = std::ceil((centre - unit / 2 - 2) / to_per_d * (1 - slack));
        const double d_max = std::floor((centre + unit / 2 + 2) / from_per_d * (1 + slack));
        return std::max(d_min, 1.0) <= std::min(d_max, bound);
    };
    auto first_count = [&](std::uint64_t m) {
        return m == m_first ? c : first_count_rounding_to(static_cast<float>(m * ue));
    };
    std::uint64_t m = m_first;
    double t = std::ceil(static_cast<double>(m_first) * a);
    for (std::uint64_t n = 0; n < totals; n++, t++) {
        work_counted.probes++;
        // The groups from m whose window holds t: m b >= t and m a <= t.
        std::uint64_t lo = std::max(m, static_cast<std::uint64_t>(t / b));
        while (lo > m && static_cast<double>(lo - 1) * b >= t)
            lo--;
        while (static_cast<double>(lo) * b < t)
            lo++;
        if (lo >= m_top || first_count(lo) > c_hi)
            return std::min(c_hi + 1, first_count(std::min(lo, m_top)));
        std::uint64_t hi = static_cast<std::uint64_t>(t / a) + 1;
        while (static_cast<double>(hi) * a > t)
            hi--;
        for (m = lo; m <= hi && m < m_top; m++)
            if (touched(m))
                return std::min(c_hi + 1, first_count(m));
        m = std::max(m, lo);
    }
    return std::min(c_hi + 1, first_count(std::min(m, m_top)));
}

// Failures the walk met of each kind, and the count at which it next asks
// the stretch rule-outs.
struct walk_counts {
    std::uint64_t floor_fails = 0, percent_fails = 0, floor_try = 64, percent_try = 64, skip_try = 64, total_try = 64;
    skip_pace skip;
};

std::optional<reconstruction> walk_durations(const entry_search &s, const low_word_region &r, std::uint64_t c,
                                             std::uint64_t c_hi, std::uint64_t steps, stretch_report &report,
                                             std::uint64_t *resume, bool *wide, bool *jumped, walk_counts &walk)
{
    *resume = c;
    const std::int64_t x_c = static_cast<std::int64_t>(c) - r.offset;
    const bool negative = x_c < 0;
    if (x_c == 0 || (negative ? !(s.win_hi < 0.0f) : !(s.win_lo > 0.0f)))
        return std::nullopt;
    const double lo = s.rate_below, hi = s.rate_above;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return std::nullopt;
    constexpr double u = 1.0 / (1 << 23), v = 1.0 / (1 << 22), widen = u / (1 << 17);
    // A run of d lies within [d from_per_d, d to_per_d], widened by 2.
    const double from_per_d = lo * (negative ? 1 + u : 1 - u), to_per_d = hi * (negative ? 1 - u : 1 + u);
    const double offset = static_cast<double>(r.offset);
    const double per_to = 1 / to_per_d;  // off by far less than the one duration given away with it
    const std::uint64_t bound = s.duration_bound;
    // Positive words: durations before the first arrival serve only lower
    // words. Negative: runs of longer durations lie below x_c.
    const double start = (static_cast<double>(x_c) - 2) / to_per_d + 1;
    std::uint64_t d = !negative ? first_arrival(s, static_cast<float>(x_c), bound)
                      : start < static_cast<double>(bound) ? static_cast<std::uint64_t>(start) : bound;
    const bool floor_by_estimate = s.factor > 0.0f;
    // Where the floor fails a group at first_d: for positive words the counts
    // of the group past the run have first durations above d, and fail too;
    // for negative words they lie nearer zero, where first durations are
    // shorter and the floor may allow them, so only the run's are settled.
    auto group_past = [&](std::uint64_t a, std::uint64_t cb) {
        const std::uint64_t group_end = a < exact_below ? a : same_float_end(a);
        return (negative ? std::min(group_end, cb) : group_end) + 1;
    };
    double quotient_lo = 0, quotient_hi = 0;
    std::uint64_t stretch_wait = 0, jump_wait = 0;
    const bool stretch_percent = s.b != -INFINITY && quotient_rounding_bounds(s.q_lo, s.q_hi, &quotient_lo, &quotient_hi);
    // The next duration to look at where the walk passes over some.
    constexpr std::uint64_t no_skip = UINT64_MAX;
    std::uint64_t skip_to = no_skip;
    for (; steps > 0; steps--, negative ? d-- : d++) {
        if (negative ? d == 0 : d > bound) {
            *resume = c_hi + 1;
            return std::nullopt;
        }
        work_counted.turns++;
        const double dd = static_cast<double>(d);
        // Whole parts of positive doubles below 2^34.
        const double from = dd * from_per_d - 2 + offset, to = dd * to_per_d + 2 + offset;
        if (from > static_cast<double>(c_hi)) {
            *resume = c_hi + 1;
            return std::nullopt;
        }
        const std::uint64_t ca = std::max(*resume, from < 0 ? 0 : static_cast<std::uint64_t>(from));
        const std::uint64_t cb = std::min(c_hi, static_cast<std::uint64_t>(to));
        if (ca > cb)
            continue;
        // The least first duration of the counts in [ca, cb] that the walk
        // has not settled yet: d for positive words (smaller ones are
        // settled), and |x| / |lo| rounded down for negative words, at its
        // least at cb (the word nearest zero).
        const double nearest = static_cast<double>(static_cast<std::int64_t>(cb) - r.offset);
        const double least = negative ? nearest / lo * (1 - v) : dd;
        const std::uint64_t first_d = least >= 1 ? static_cast<std::uint64_t>(least) : 1;
        int looked = 0;
        std::uint64_t a = ca;
        const std::uint64_t many_groups = stretch_percent && ca >= exact_below ? 16 * same_float_unit(ca) : UINT64_MAX;
        while (a <= cb) {
            if (s.inv_factor != 0) {
                // Pass over the groups whose window of totals holds no whole
                // number (every total's float is whole): below 2^24 each
                // count is its own group, above the groups of a binade lie
                // one unit apart. The ends are widened by 2^-40, far more
                // than one product can miss by.
                const double step_lo = s.inv_above * (1 - widen), step_hi = s.inv_below * (1 + widen);
                auto holds_none = [&](double e) {
                    const double lo_w = e * step_lo, hi_w = e * step_hi;
                    return lo_w >= 1 && hi_w < 9e18 && static_cast<double>(static_cast<std::int64_t>(hi_w)) < lo_w;
                };
                const std::uint64_t from_a = a;
                if (cb < exact_below) {
                    while (a <= cb && holds_none(static_cast<double>(a)))
                        a++;
                    walk.percent_fails += a - from_a;
                    work_counted.probes += (a - from_a) / 8;  // a count here costs about an eighth of a probe
                } else if (a >= exact_below && cb - a >= 2 * same_float_unit(a)) {
                    // Where the run holds a few groups: the group of the
                    // float m u ends where the counts half
                    // a unit up round to (m + 1) u: past the midpoint, or
                    // at it when m is odd (ties go to the even neighbour).
                    const float e = static_cast<float>(a);
                    const int k = float_log2(e);
                    const std::uint64_t unit = 1ull << (k - 23), top = 1ull << (k + 1);
                    std::uint64_t groups = 0;
                    for (std::uint64_t x = static_cast<std::uint64_t>(e);
                         a <= cb && x + unit < top && holds_none(static_cast<double>(x)); x += unit, groups++)
                        a = x + unit / 2 + ((x >> (k - 23)) % 2 == 0 ? 1 : 0);
                    walk.percent_fails += groups;
                    work_counted.probes += groups / 8;
                }
                if (a > cb)
                    break;
                // Where the run holds many groups from 2^24 on, the first that
                // may meet the acceptable quotients is one linear question
                // along them (estimate_stretch), not a window test each;
                // not asked where the floor's pass below refuses the group at
                // a, as it passes over the refused stretch for less.
                if (stretch_wait > 0) {
                    stretch_wait--;
                } else if (a >= exact_below && cb - a >= many_groups &&
                           !(floor_by_estimate && floor_refuses_estimate(s, a, estimate_of(s, a), first_d))) {
                    const float e = static_cast<float>(a);
                    const int k = float_log2(e);
                    const std::uint64_t m_a = static_cast<std::uint64_t>(e) >> (k - 23);
                    const std::uint64_t m_b = std::min<std::uint64_t>((1ull << 24) - 1, static_cast<std::uint64_t>(static_cast<float>(cb)) >> (k - 23));
                    std::uint64_t found, end;
                    const bool asked = m_b > m_a && estimate_stretch(s.factor, 1ull << (k - 23), {1, 0}, m_a, m_b,
                                                                     quotient_lo, quotient_hi, &found, &end);
                    if (asked && found == m_a)
                        stretch_wait = 16;
                    if (asked && found > m_a) {
                        // One failure for the asks below: they are timed by
                        // the walk's work, and this passed over many at once.
                        const std::uint64_t next = std::min(found, end + 1);
                        walk.percent_fails++;
                        // Where it passes over few, the next 16 groups go
                        // without.
                        if (next - m_a < 8)
                            stretch_wait = 16;
                        a = first_count_rounding_to(static_cast<float>(next << (k - 23)));
                        if (a > cb)
                            break;
                    }
                }
            }
            // From an estimate of 2^34 on the chosen total is G itself, so a
            // group whose G the floor refuses at first_d fails whatever its
            // percentage, and at every longer duration too (floor_allows);
            // below 2^31 - 999 it is one of G .. G + 999, its own low word,
            // and the floor allows less the smaller it is; and where G's own
            // percentage is B or a near hit it is G or none. Those groups
            // are passed over here at two or three float divisions each (a
            // stretch at a time where G + 999 is refused), until a group may
            // pass or the failures reach the next ask.
            if (floor_by_estimate) {
                while (a <= cb && looked < 64 && walk.floor_fails + 1 < walk.floor_try) {
                    const std::uint64_t g = estimate_of(s, a);
                    // floor_refuses_estimate, with the bound's verdict kept
                    // for the gallop below.
                    const bool huge = g >= 1ull << 34, by_bound = !huge && floor_refuses_bound(s, g, first_d);
                    if (huge ? floor_allows(s, low_word_as_float(g), first_d)
                             : !by_bound && !floor_refuses_own_estimate(s, static_cast<float>(a), g, first_d))
                        break;
                    looked++;
                    walk.floor_fails++;
                    std::uint64_t next = group_past(a, cb);
                    if (by_bound && next <= cb) {
                        next = past_bound_refusal(s, next, cb, first_d, group_past);
                    } else if (jump_wait > 0) {
                        jump_wait--;
                    } else if (huge && !(s.floor > 0.0f)) {
                        // A floor of 0 or less refuses, from 2^34 on, a
                        // stretch of low words below it (past_cycle_refusal);
                        // asked again 16 groups after it passed over fewer
                        // than 8.
                        const std::uint64_t end = next <= cb ? past_cycle_refusal(s, g, next, cb, first_d, group_past) : next;
                        if (end < next + 8 * (next < exact_below ? 1 : same_float_unit(next)))
                            jump_wait = 16;
                        next = end;
                    } else {
                        // Where a floor above 0 refuses by far, the groups
                        // ahead fail too (past_floor_shortfall); asked again
                        // 16 groups after a jump of one group.
                        const std::uint64_t past = past_floor_shortfall(s, a, cb, first_d);
                        if (std::min(past, negative ? cb + 1 : past) > next)
                            next = std::min(past, negative ? cb + 1 : past);
                        else
                            jump_wait = 16;
                    }
                    a = next;
                }
                if (a > cb)
                    break;
            }
            // A wide run is left to the search over stretches.
            work_counted.probes++;
            if (++looked > 64) {
                *resume = a;
                *wide = true;
                return std::nullopt;
            }
            // For positive words the counts past the run have first
            // durations above d, which the floor only finds harder to allow:
            // a shortfall that reaches past the run goes on from there.
            // Worth asking where the next runs overlap this one.
            std::uint64_t past = past_floor_shortfall(s, a, cb, first_d);
            if (negative)
                past = std::min(past, std::max(a, cb + 1));
            else if (past > cb && cb < c_hi && (dd + 1) * from_per_d - 2 + offset <= static_cast<double>(cb))
                past = past_floor_shortfall(s, past, c_hi, first_d);
            const bool ratio = a - s.score >= s.ratio_from;
            std::uint64_t group_end = a < exact_below ? a : same_float_end(a);
            if (!ratio)
                group_end = std::min<std::uint64_t>(group_end, static_cast<std::uint64_t>(s.score) + s.ratio_from - 1);
            const std::uint64_t end = std::min(group_end, cb);
            const float e = static_cast<float>(a);
            const bool percent_fails = past == a && !window_may_hold(s, e);
            std::optional<std::uint64_t> k = past > a || percent_fails ? std::nullopt : chosen_total(s, e, ratio);
            // Whether the whole group fails, past the run too: with no
            // chosen total for any duration, or, for positive words, with
            // the floor failing already at d.
            bool group_fails = !k;
            if (k) {
                const float ts = low_word_as_float(*k);
                const bool floor_ok = floor_allows(s, ts, first_d);
                group_fails = !floor_ok && !negative;
                if (floor_ok && may_be_served(s, r, a, end, d, negative)) {
                    if (std::optional<std::uint64_t> hit = first_served(s, r, a, end, duration_limit(ts, s.floor))) {
                        report.before(*hit - s.score, "settled duration by duration");
                        const std::uint32_t words = static_cast<std::uint32_t>(*hit - s.score);
                        return reconstruction{*k, words, first_within_rate(low_word_as_float(*hit), s.rate)};
                    }
                }
            }
            // Now and then (past 64, 128, 256, ... failures of each kind, where
            // the walk has done about what a rule-out costs) ask whether the
            // stretch rule-outs pass over more than this run.
            const bool short_floor = past > a || k;
            std::uint64_t &fails = short_floor ? walk.floor_fails : walk.percent_fails;
            std::uint64_t &next_try = short_floor ? walk.floor_try : walk.percent_try;
            if (++fails >= next_try) {
                next_try *= 2;
                std::uint64_t jump = end + 1;
                if (short_floor) {
                    jump = failing_end(a, end, c_hi, [&](std::uint64_t x, std::uint64_t y) { return durations_fall_short(s, r, x, y); }) + 1;
                } else if (end < c_hi) {
                    jump = next_percentage_candidate(s, end + 1, c_hi);
                }
                // Worth it only past the runs of the next 8 durations.
                const double far = static_cast<double>(negative ? (d > 8 ? d - 8 : 0) : d + 8) * to_per_d + 2 + offset;
                if (static_cast<double>(jump) > far) {
                    report.before(std::min(jump, c_hi + 1) - s.score, short_floor ? "durations fall short" : "percentage fails");
                    *resume = jump;
                    *jumped = true;
                    return std::nullopt;
                }
            }
            a = past > a ? past : group_fails ? group_end + 1 : end + 1;
        }
        *resume = std::max(cb + 1, a);
        // Now and then (past 64, 128, 256, ... failures, or 64 more after
        // a skip) ask whether the runs of the durations ahead miss the
        // candidates in step.
        if (walk.floor_fails + walk.percent_fails >= walk.skip_try && d > 1) {
            const std::uint64_t ask_from = work_counted.probes;
            const std::uint64_t next_d = next_duration_candidate(s, r, negative ? d - 1 : d + 1, negative, c_hi,
                                                                 from_per_d, to_per_d, walk.skip);
            const bool skips = negative ? next_d + 8 < d : next_d > d + 8;
            // A larger budget is kept only while the asks that skip pass over
            // at least one duration for every 32 probes they spend, and
            // earned again by one that does.
            const std::uint64_t passed = skips ? (negative ? d - next_d : next_d - d) : 0;
            if (skips)
                walk.skip.poor = passed * 32 < work_counted.probes - ask_from;
            if (walk.skip.poor)
                walk.skip.budget = 2048;
            else if (skips && work_counted.probes - ask_from >= walk.skip.budget)
                // One that paid so and spent its budget doubles the next
                // one's, so that its stretches may grow.
                walk.skip.budget = std::min(2 * walk.skip.budget, max_skip_budget);
            walk.skip_try = skips ? walk.floor_fails + walk.percent_fails + 64 : 2 * walk.skip_try;
            if (skips)
                skip_to = next_d;
        }
        // And likewise whether the whole totals ahead pass over the runs of
        // the next 8 durations.
        if (!negative && walk.percent_fails >= walk.total_try) {
            const std::uint64_t ask_from = work_counted.probes;
            const std::uint64_t next_c = next_total_candidate(s, r, *resume, c_hi, from_per_d, to_per_d, 4096);
            // Asked again soon only where it passed over the runs of the
            // next 8 durations, at no more than 16 probes a duration.
            const double passed = (static_cast<double>(next_c) - 2 - offset) * per_to - dd;
            const bool pays = passed > 8 && passed * 16 >= static_cast<double>(work_counted.probes - ask_from);
            walk.total_try = pays ? walk.percent_fails + 64 : 2 * walk.total_try;
            *resume = std::max(*resume, next_c);
        }
        if (!negative && *resume > cb + 1) {
            // Runs that end before resume hold only settled counts.
            const double before = (static_cast<double>(*resume) - 2 - offset) * per_to - 2;
            if (before > dd + 1)
                skip_to = std::max(skip_to == no_skip ? 0 : skip_to, before < static_cast<double>(bound) ? static_cast<std::uint64_t>(before) : bound);
        }
        if (skip_to != no_skip && skip_to != d) {
            // The loop's own step then lands on skip_to.
            d = negative ? skip_to + 1 : skip_to - 1;
        }
        skip_to = no_skip;
    }
    return std::nullopt;
}

// ---- The search over stretches of counts ----


// Searches correct in [c_lo, c_hi], all in region r with low words of one
// sign: only where some duration can serve, and whole runs of equal e above
// 2^24 at a time.
std::optional<reconstruction> search_counts(const entry_search &s, const low_word_region &r, std::uint64_t c_lo,
                                            std::uint64_t c_hi, stretch_report &report)
{
    auto short_durations = [&](std::uint64_t a, std::uint64_t b) { return durations_fall_short(s, r, a, b); };
    auto failing_percentages = [&](std::uint64_t a, std::uint64_t b) { return percentages_fail(s, a, b); };
    std::uint64_t c = c_lo;
    // Two ways on, both exact: walking durations one by one (a few float
    // operations each) and the turns below (some dozens of probes each, but
    // passing over many runs at a time where the stretch rule-outs hold).
    // Each is timed by the counts it passes per unit of work; the walk goes
    // on, with twice the durations each time, while it does no worse than the
    // last turn, and is tried again after 4, 8, 16, ... turns that beat it.
    std::uint64_t walk_steps = 64, turns_before_walk = 0, walk_gap = 4;
    double walk_pace = -1, turn_pace = -1;
    walk_counts walk;
    auto work_now = [] { return work_counted.probes + 4 * (work_counted.turns + work_counted.rule_evaluations); };
    auto pace = [](std::uint64_t counts, std::uint64_t work) { return static_cast<double>(counts) / static_cast<double>(work + 1); };
    while (c <= c_hi) {
        if (turns_before_walk == 0) {
            std::uint64_t resume;
            bool wide = false, jumped = false;
            const std::uint64_t walk_from = c, work_from = work_now();
            if (std::optional<reconstruction> found = walk_durations(s, r, c, c_hi, walk_steps, report, &resume, &wide,
                                                                     &jumped, walk))
                return found;
            report.before(std::min(resume, c_hi + 1) - s.score, "settled duration by duration");
            c = resume;
            if (c > c_hi)
                break;
            walk_pace = wide ? 0 : pace(c - walk_from, work_now() - work_from);
            if (walk_pace >= turn_pace && !wide) {
                walk_steps = std::min<std::uint64_t>(walk_steps * 2, 1u << 17);
            } else {
                turns_before_walk = walk_gap;
                walk_gap = std::min<std::uint64_t>(walk_gap * 2, 1u << 20);
                walk_steps = 16;
            }
        }
        const std::uint64_t turn_from = c, turn_work_from = work_now();
        if (turns_before_walk > 0)
            turns_before_walk--;
        std::optional<servable_run> run = next_servable(s, r, c, c_hi);
        if (!run)
            break;
        report.before(run->first - s.score, "no duration can serve");
        for (c = run->first; c <= run->last;) {
            work_counted.turns++;
            const std::uint32_t words = static_cast<std::uint32_t>(c - s.score);
            const bool ratio = words >= s.ratio_from;
            std::uint64_t end = c < exact_below ? c : std::min(same_float_end(c), run->last);
            if (!ratio)
                end = std::min<std::uint64_t>(end, static_cast<std::uint64_t>(s.score) + s.ratio_from - 1);
            const float e = static_cast<float>(c);
            std::optional<std::uint64_t> k = chosen_total(s, e, ratio);
            if (!k) {
                end = failing_end(c, end, c_hi, failing_percentages);
                report.before(end - s.score + 1, "percentage fails");
                c = end + 1;
                if (c <= c_hi) {
                    c = next_percentage_candidate(s, c, c_hi);
                    report.before(std::min(c, c_hi + 1) - s.score, "percentage fails");
                }
                continue;
            }
            const float ts = low_word_as_float(*k), nearest = signed_float(static_cast<std::int64_t>(c) - r.offset);
            const bool hopeless = nearest > 0.0f && first_duration_at_least(s, nearest) > duration_limit_at_most(ts, s.floor);
            std::uint32_t limit = hopeless ? 0 : duration_limit(ts, s.floor);
            if (std::optional<std::uint64_t> hit = hopeless ? std::nullopt : first_served(s, r, c, end, limit)) {
                std::uint32_t d = first_within_rate(low_word_as_float(*hit), s.rate);
                report.before(*hit - s.score, "not served");
                return reconstruction{*k, static_cast<std::uint32_t>(*hit - s.score), d};
            }
            end = failing_end(c, end, c_hi, short_durations);
            report.before(end - s.score + 1, "durations fall short");
            c = end + 1;
            if (c <= c_hi) {
                c = next_class_candidate(s, r, c, c_hi);
                report.before(std::min(c, c_hi + 1) - s.score, "durations fall short for every class");
            }
        }
        turn_pace = pace(c - turn_from, work_now() - turn_work_from);
        if (walk_pace > turn_pace) {
            turns_before_walk = 0;
            walk_gap = 4;
        }
    }
    report.before(c_hi - s.score + 1, "no duration can serve");
    return std::nullopt;
}

// ---- Preparing an entry, and the calls from outside ----

// The figures a single words value needs; false when no value can succeed:
// P never exceeds 100, so no total matches a percentage of 100 or more, and
// a duration needs a finite rate within 0.01 of its quotient.
bool prepare_words(const legacy_record &record, entry_search *s)
{
    *s = entry_search{};
    s->score = record.score;
    s->b = record.error_percent;
    s->rate = record.rate;
    s->floor = record.total_rate + -0.3f;
    if (record.score == 0 || !(s->b < 100.0f) || !std::isfinite(s->rate))
        return false;
    s->factor = s->b / -100.0f + 1.0f;
    s->ratio_from = record.score / 20 + 1;
    return true;
}

// The bounds that let the search pass over whole stretches of words values;
// false when the percentage can be met by no quotient at all.
bool prepare_stretches(entry_search *s)
{
    if (!acceptable_quotients(s->b, s->factor, &s->q_lo, &s->q_exact, &s->q_hi))
        return false;
    s->near_possible = s->q_lo < s->q_exact;
    if (s->factor > 0.0f && s->q_lo > 0.0f && std::isfinite(s->q_hi)) {
        s->inv_factor = 1 / static_cast<double>(s->factor);
        s->inv_above = 2 / (static_cast<double>(std::nextafter(s->q_hi, INFINITY)) + s->q_hi);
        s->inv_below = 2 / (static_cast<double>(std::nextafter(s->q_lo, 0.0f)) + s->q_lo);
    }
    s->duration_bound = duration_limit(2147483648.0f, s->floor);
    rate_window(s->rate, &s->win_lo, &s->win_hi);
    s->rate_below = (static_cast<double>(std::nextafter(s->win_lo, -INFINITY)) + s->win_lo) / 2;
    s->rate_above = (static_cast<double>(std::nextafter(s->win_hi, INFINITY)) + s->win_hi) / 2;
    return true;
}

}  // namespace

bool ratio_ok(std::uint32_t score, std::uint32_t words)
{
    // No words cannot go with a score; 20 x words needs more than 32 bits.
    return words != 0 && static_cast<std::uint64_t>(score) < 20 * static_cast<std::uint64_t>(words);
}

std::uint32_t find_duration(std::uint64_t total, std::uint64_t correct, float rate, float total_rate)
{
    return duration_for(low_word_as_float(correct), low_word_as_float(total), rate, total_rate + -0.3f);
}

std::optional<reconstruction> reconstruct_words(const legacy_record &record, std::uint32_t words)
{
    entry_search s;
    if (words >= record.score || !prepare_words(record, &s))
        return std::nullopt;
    return try_words(s, words);
}

namespace {

std::optional<reconstruction> search_entry(const legacy_record &record, search_observer *observer)
{
    entry_search s;
    stretch_report report{observer, 0};
    const std::uint32_t last_words = record.score - 1;
    if (!prepare_words(record, &s)) {
        report.before(record.score, "no percentage or rate can match");
        return std::nullopt;
    }
    // The first words values one by one: for scores up to 16 that is the
    // whole search, cheaper than working out what can be passed over. For
    // larger scores the figures come first, so that the window of totals
    // (window_may_hold) passes over most of those values at a few float
    // operations each. Past them the walk and the jumps find even real
    // entries, found at small words values, sooner than trying each value.
    const std::uint32_t direct = std::min<std::uint32_t>(record.score, 16);
    const bool prepared = direct < record.score;
    if (prepared && !prepare_stretches(&s)) {
        report.before(record.score, "no percentage can match");
        return std::nullopt;
    }
    for (std::uint32_t words = 0; words < direct; words++) {
        const std::uint64_t correct = static_cast<std::uint64_t>(record.score) + words;
        if (!prepared || window_may_hold(s, static_cast<float>(correct)))
            if (std::optional<reconstruction> found = try_words(s, words))
                return found;
        report.before(words + 1ull, "tried");
    }
    if (!prepared)
        return std::nullopt;

    // Below the ratio limit only a near hit counts.
    std::uint64_t from = static_cast<std::uint64_t>(record.score) + direct;
    if (!s.near_possible) {
        if (s.ratio_from > last_words) {
            report.before(record.score, "ratio fails and no near hit");
            return std::nullopt;
        }
        from = std::max<std::uint64_t>(from, static_cast<std::uint64_t>(record.score) + s.ratio_from);
        report.before(from - record.score, "ratio fails and no near hit");
    }
    const std::uint64_t last = static_cast<std::uint64_t>(record.score) + last_words;
    const std::uint64_t miss_from = first_true(from, last, [&](std::uint64_t c) { return quotients_miss(s, c); });

    for (const low_word_region &r : low_word_regions) {
        if (r.first > last || r.last < from)
            continue;
        for (int sign = 0; sign < 3; sign++) {
            // Low words grow with correct inside a region: zero, then positive;
            // or negative only.
            const bool negative_region = r.offset > static_cast<std::int64_t>(r.first);
            std::int64_t vlo, vhi;
            if (sign == 0) {
                if (negative_region || !within_rate(0.0f, s.rate))
                    continue;
                vlo = vhi = 0;
            } else if ((sign == 2) != negative_region || !servable_words(s, negative_region, &vlo, &vhi)) {
                continue;
            }
            std::uint64_t c_lo = std::max<std::uint64_t>(static_cast<std::uint64_t>(vlo + r.offset), from);
            std::uint64_t c_hi = std::min<std::uint64_t>(static_cast<std::uint64_t>(vhi + r.offset), miss_from - 1);
            c_hi = std::min(c_hi, r.last);
            if (c_lo > c_hi || c_lo > last)
                continue;
            report.before(c_lo - record.score, "no duration can serve");
            if (std::optional<reconstruction> found = search_counts(s, r, c_lo, c_hi, report))
                return found;
        }
    }
    report.before(record.score, "no duration can serve, or the quotients miss");
    return std::nullopt;
}

}  // namespace

std::optional<reconstruction> reconstruct(const legacy_record &record, search_observer *observer)
{
    work_counted = search_work{};
    std::optional<reconstruction> found = search_entry(record, observer);
    if (observer)
        observer->work_done(work_counted);
    return found;
}
