// Every rule-out keeps its promise: asked at a count c, it answers c' >= c,
// at most one past c's piece, and every count in [c, c') fails, as the
// grouped reference evaluates each group of them; and so does each argument
// of the walk's passes with the stretches it reports. Asked alone, each
// with budgets and memory drawn at random, at counts drawn at random and at
// the counts the search itself stops at, on the slow entries, their
// neighbours and random entries of every kind; and at and just below counts
// known to succeed, where a rule-out that passes a few counts too far shows.
#include "grouped_search.h"
#include "known_answers.h"
#include "reconstruct/pacer.h"
#include "search_support.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace {

using recon::rule_out_count;
using recon::rule_out_list;
using recon::walk_argument_count;
using recon::walk_argument_names;
using recon::rule_out_memory;
using recon::walk_exchange;

// The counts where the search stopped to ask or to try: where the stretches
// it reports begin.
struct stops_log : search_observer {
    std::vector<std::uint32_t> firsts;
    void ruled_out(std::uint32_t first, std::uint32_t, const char *) override { firsts.push_back(first); }
};

// Memory as the pacer might have left it: guesses of every size, and the
// points where the walk's passes hand back anywhere from at once to never.
struct rule_out_state {
    rule_out_memory memory;
    walk_exchange walk;
};
rule_out_state any_memory(entry_maker &m)
{
    rule_out_state state{};
    auto any_count = [&] { return m.below(4) == 0 ? UINT64_MAX : static_cast<std::uint64_t>(m.below(1u << m.below(12))); };
    state.memory.skip.span = 1 + m.below(16);
    state.memory.skip.cost = m.below(2) ? 0 : m.below(1000);
    state.memory.percentage_span = 1 + m.below(1u << m.below(20));
    state.memory.duration_span = 1 + m.below(1u << m.below(20));
    state.memory.bulk_wait = m.below(4) == 0 ? UINT64_MAX : m.below(1u << m.below(12));
    state.walk.tally.refused_groups = m.below(200);
    state.walk.tally.short_groups = m.below(200);
    state.walk.marks.short_at = any_count();
    state.walk.marks.percentage_at = any_count();
    state.walk.marks.failures_at = any_count();
    state.walk.marks.refused_at = any_count();
    return state;
}

// An entry to ask about: slow ones, their neighbours, huge-score extremes,
// entries as the game stored them, and odd figures at mid scores.
legacy_record any_entry(entry_maker &m, const std::vector<slow_entry> &slow)
{
    const legacy_record &some_slow = slow[m.below(static_cast<std::uint32_t>(slow.size()))].record;
    switch (m.below(5)) {
    case 0: return some_slow;
    case 1: return m.near(some_slow);
    case 2: return m.extreme();
    case 3: {
        const std::uint32_t score = 20 + static_cast<std::uint32_t>(m.rng() >> (32 + m.below(29)));
        return stored_entry(score, m.below(score / 2 + 1), m.below(score), 1 + m.below(99999));
    }
    default: {
        legacy_record r = m.random_bits();
        r.score = 20 + m.below(1u << (5 + m.below(20)));
        return r;
    }
    }
}

// The stretches of words values an ask reported under one name.
struct named_log : search_observer {
    const char *name;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stretches;
    explicit named_log(const char *name_) : name(name_) {}
    void ruled_out(std::uint32_t first, std::uint32_t last, const char *why) override
    {
        if (std::strcmp(why, name) == 0)
            stretches.emplace_back(first, last);
    }
};

// The rule-outs, then the walk's arguments, each asked by way of the walk.
constexpr int promises = rule_out_count + walk_argument_count;

const char *promise_name(int which)
{
    return which < rule_out_count ? rule_out_list[which].name : walk_argument_names[which - rule_out_count];
}

// The promise of one ask (gtest assertions): rule-out or argument `which`,
// asked at count c of r, answered a and reported the stretches in log; each
// stretch checked is counted in *checked.
void expect_promise_kept(int which, const legacy_record &r, std::uint64_t c, const recon::lone_ask &a, named_log &log,
                         std::uint64_t *checked)
{
    const bool argument = which >= rule_out_count;
    const char *name = promise_name(which);
    const std::uint64_t first = r.score, last = first + (r.score - 1);
    ASSERT_GE(a.answer, c) << name << ": " << show(r) << " at " << c;
    ASSERT_LE(a.answer, a.in.last + 1) << name << ": " << show(r) << " at " << c << ", past its piece";
    ASSERT_LE(a.answer, last + 1);
    if (!argument && a.answer > c)
        log.stretches.emplace_back(c - first, a.answer - 1 - first);
    for (const auto &[from, to] : log.stretches) {
        ASSERT_TRUE(from >= c - first && to < a.answer - first)
            << name << ": " << show(r) << " at words " << c - first << " reports words " << from << " to " << to
            << " beyond its answer, words " << a.answer - first;
        ++*checked;
        const std::optional<reconstruction> one = grouped_reconstruct_from(r, from, to);
        ASSERT_FALSE(one) << name << ": " << show(r) << " at words " << c - first << " passes over words "
                          << one->words << ", which gives " << show(one) << " (words " << from << " to " << to << ")";
    }
}

// Whether some total the scan of the float e reaches, G = e / factor
// truncated to G + 999, has its quotient in the acceptable run: by the
// rules, total after total.
bool scan_meets_quotients(const recon::entry_search &s, float e)
{
    std::uint64_t g = 0;
    if (!recon::truncate_to_u64(e / s.factor, &g))
        return false;
    for (std::uint64_t t = g; t <= g + 999; t++) {
        const float q = e / static_cast<float>(t);
        if (q >= s.q_lo && q <= s.q_hi)
            return true;
    }
    return false;
}

// An entry for estimate_stretch's test, at a score that leaves every count
// to the stretches: a factor a hair above 1 (the floor's need drawn
// against it) or from about 1.5 to 10^6 and powers of two, and an error
// percent near its own. With past_g, one whose factor lies just above its
// acceptable run (about one draw in a thousand), where the scan passes G
// by and chooses a total a float or more past it.
std::optional<recon::entry_search> stretch_entry(entry_maker &m, bool with_need, bool past_g)
{
    for (int tries = past_g ? 20000 : 1; tries > 0; tries--) {
        const float factor = with_need ? float_bits(bits_of(1.0f) + 1 + m.below(1u << m.below(past_g ? 24 : 20)))
                             : m.below(2) ? std::ldexp(1.0f, 1 + static_cast<int>(m.below(20)))
                                          : static_cast<float>(std::exp(0.4 + 13.5 * (m.below(1u << 20) / 1048576.0)));
        // Else with the need, the percentage of a quotient a few units off
        // the factor: the scan chooses G, or no total.
        const float b = with_need && !past_g ? (1.0f - float_bits(bits_of(factor) + m.below(7) - 3)) * 100.0f
                                             : float_bits(bits_of((1.0f - factor) * 100.0f) + m.below(64) - 32);
        recon::search_state st;
        recon::entry_search s;
        if (recon::prepare_words(make_record(1u << 30, 1.0f, 0.0f, b), &s) && recon::prepare_stretches(st, &s) &&
            s.quotient_bounds && (!past_g || s.factor > s.q_hi))
            return s;
    }
    return std::nullopt;
}

// The total the scan of the float e chooses, on either side of the ratio
// limit, and whether the floor allows it at the first duration d: by the
// rules, total after total (the exact case alone, else the last hit before
// the first overshoot, or that overshoot where it is a near hit).
bool chosen_total_passes_floor(const recon::entry_search &s, float e, std::uint64_t d)
{
    std::uint64_t g = 0;
    if (!recon::truncate_to_u64(e / s.factor, &g))
        return false;
    auto percent = [&](std::uint64_t t) { return (1.0f - e / static_cast<float>(t)) * 100.0f; };
    auto allowed = [&](std::uint64_t k) { return recon::floor_allows(s, recon::low_word_as_float(k), d); };
    if (percent(g) == s.b)
        return allowed(g);
    std::optional<std::uint64_t> hit, near;
    for (std::uint64_t t = g; t <= g + 999; t++) {
        const float p = percent(t);
        if (p == s.b)
            hit = t;
        if (p > s.b) {
            if (static_cast<double>(p - s.b) < 2e-6)
                near = t;
            break;
        }
    }
    return near ? allowed(*near) : hit && allowed(*hit);
}

// estimate_stretch passes over groups m = p t + j of floats m ue only where
// no scanned total can meet the acceptable quotients (or, given the floor's
// need at the first durations D = base + 1 + step t, where none the floor
// allows can): against the scan itself, for factors from about 1.5 to 10^6
// (estimates from 1 up, below 2^22 in particular, where the window
// decides), power-of-two factors a few units off among them, along
// progressions of every stride; and with the need, for factors a hair
// above 1 and totals from 2^31 to 2^34, chosen at G or past it, the floor
// drawn to meet the first group's low word at a duration up to 99,999 and
// the durations moving on with the groups' low words.
TEST(RuleOutPromise, EstimateStretchAgainstTheScan)
{
    entry_maker m{std::mt19937_64(seed() + 300)};
    std::uint64_t asked = 0, passed = 0, passed_by_need = 0, past_g_found = 0;
    for (std::uint64_t i = scaled(2000); i > 0; i--) {
        const bool with_need = m.below(2), past_g = with_need && m.below(2);
        std::optional<recon::entry_search> drawn = stretch_entry(m, with_need, past_g);
        if (!drawn)
            continue;
        recon::entry_search &s = *drawn;
        // With the need, half of the time floats of counts whose estimates
        // lie just past k 2^32 (k = 1 to 3), where the low words are small
        // and the floor can meet them within a duration of a unit of the
        // totals; else anywhere from 2^31 to 2^34.
        const bool small_low_words = with_need && m.below(2);
        const int u = small_low_words ? 9 + static_cast<int>(m.below(2))
                      : with_need     ? 8 + static_cast<int>(m.below(3))
                                      : 1 + static_cast<int>(m.below(16));
        const std::uint64_t ue = 1ull << u;
        const std::uint64_t p = small_low_words ? 1 + m.below(16)
                                : with_need     ? 1024 + m.below(7168)
                                : m.below(2)    ? 1
                                                : 1 + m.below(1u << m.below(13));
        const double cycle_start = static_cast<double>(std::uint64_t{u == 9 ? 1u : 2 + m.below(2)} << 32) * s.factor / ue;
        const std::uint64_t j = small_low_words ? static_cast<std::uint64_t>(std::ceil(cycle_start)) + m.below(1u << m.below(16))
                                                : (1ull << 23) + m.below(1u << 23);
        if (j >= 1ull << 24)
            continue;
        const std::uint64_t t0 = m.below(4), t_top = ((1ull << 24) - 1 - j) / p;
        if (t0 > t_top)
            continue;
        std::uint64_t t1 = std::min<std::uint64_t>(t_top, t0 + (1ull << m.below(24)));
        // The floor: one that keeps pace with the groups' low words (p ue /
        // factor a group) as the durations move on by a step of 1 to 16 a
        // group, give or take 2^-20; the first durations a duration either
        // side of where the floor's need meets the first low word, or at it
        // (refused by less than a duration), up to 99,999.
        std::optional<recon::floor_need> need;
        if (with_need) {
            const std::uint64_t step = 1 + m.below(small_low_words ? 16 : 8);
            const double low_word = std::fmod(static_cast<double>(j * ue) / s.factor, 4294967296.0);
            const double pace = static_cast<double>(p * ue) / s.factor / static_cast<double>(step);
            const float total_rate =
                static_cast<float>(pace * (1 + std::ldexp(static_cast<double>(m.below(2049)) - 1024, -30)) + 0.3);
            recon::search_state set_up;
            if (!(low_word < 2147483648.0) || !recon::prepare_words(make_record(1u << 30, 1.0f, total_rate, s.b), &s) ||
                !recon::prepare_stretches(set_up, &s))
                continue;
            const double d0 = std::ceil(low_word / s.floor) + static_cast<double>(m.below(4)) - 1;
            if (!(d0 >= 1 && d0 < recon::max_duration))
                continue;
            need = recon::floor_need_at(s.floor, static_cast<std::uint64_t>(d0), step);
            if (!need)
                continue;
            t1 = std::min(t1, (recon::max_duration - 1 - need->base) / step);
            if (t0 > t1)
                continue;
        }
        recon::search_state st;
        std::uint64_t found = 0, end = 0;
        if (!recon::estimate_stretch(st, s.factor, ue, {p, j}, t0, t1, s.quotient_lo, s.quotient_hi, &found, &end,
                                     need ? &*need : nullptr))
            continue;
        asked++;
        ASSERT_LE(end, t1);
        ASSERT_LE(found, end + 1);
        // The groups passed over: the first few hundred, and a few hundred drawn among the rest.
        const std::uint64_t stop = std::min(found, end + 1);
        passed += stop > t0;
        bool by_need = false;
        for (std::uint64_t k = 0; k < 600 && t0 + k < stop; k++) {
            const std::uint64_t t = k < 300 ? t0 + k : t0 + m.rng() % (stop - t0);
            const float e = static_cast<float>((p * t + j) * ue);
            const bool passes =
                need ? chosen_total_passes_floor(s, e, need->base + 1 + need->step * t) : scan_meets_quotients(s, e);
            ASSERT_FALSE(passes) << "factor " << s.factor << " error percent 0x" << std::hex << bits_of(s.b)
                                 << " floor 0x" << bits_of(s.floor) << std::dec << ", ue " << ue << ", group " << p
                                 << " t + " << j << " at t " << t << ", passed over from " << t0 << " to " << stop
                                 << (need ? ", with the floor's need" : "");
            by_need = by_need || (need && chosen_total_passes_floor(s, e, 1));
        }
        passed_by_need += by_need;
        // Where the scan passes G by, the first group found may pass the
        // floor by a total past G: the draws must meet such groups.
        if (past_g && found <= end) {
            const float e = static_cast<float>((p * found + j) * ue);
            past_g_found += chosen_total_passes_floor(s, e, need->base + 1 + need->step * found);
        }
    }
    // The draws must reach stretches that pass over groups, groups that
    // only the floor's need refuses, and groups found that a total past G
    // passes, or the test shows nothing.
    EXPECT_GE(passed, scaled(100)) << "of " << asked << " stretches";
    EXPECT_GE(passed_by_need, scaled(10)) << "of " << passed << " stretches that passed over groups";
    EXPECT_GE(past_g_found, scaled(10)) << "of " << asked << " stretches";
}

// first_floor_pass passes over groups m = p t + j of floats m ue, their
// estimates from 2^34 on, only where the floor refuses every count of the
// group at its first duration: against the rules, count by count (the
// first duration within the rate, the chosen total, the floor's test at
// it), for factors of a few units of 2^-24 (powers of two among them) and
// a few units off, counts from 2^24 to 2^33 in each region of low words
// (positive and negative), floors drawn to meet the low words of the
// estimates at the counts' first durations.
TEST(RuleOutPromise, FirstFloorPassAgainstTheRules)
{
    entry_maker m{std::mt19937_64(seed() + 310)};
    std::uint64_t asked = 0, passed = 0;
    for (std::uint64_t i = scaled(3000); i > 0; i--) {
        const int region = static_cast<int>(m.below(4));
        const bool negative = region == 1 || region == 3;
        const int u = region == 0 ? 1 + static_cast<int>(m.below(7)) : 8 + static_cast<int>(m.below(3));
        const std::uint64_t ue = 1ull << u;
        const recon::low_word_region &r = recon::low_word_regions[region];
        // A factor of k 2^-24, its error percent a few units off.
        const std::uint32_t k = m.below(2) ? 1u << m.below(7) : 1 + m.below(64);
        const float factor = std::ldexp(static_cast<float>(k), -24);
        const float b = float_bits(bits_of((1.0f - factor) * 100.0f) + m.below(5) - 2);
        // The first durations about d0: the rate a low word's over it.
        const std::uint64_t p = 1 + m.below(1u << m.below(12));
        const std::uint64_t e_first = std::max<std::uint64_t>(r.first + 4 * ue, 1ull << (23 + u));
        const std::uint64_t e_last = std::min<std::uint64_t>(r.last - 4 * ue, (1ull << (24 + u)) - 4 * ue);
        if (e_first >= e_last)
            continue;
        const std::uint64_t j = (e_first + m.rng() % (e_last - e_first)) / ue;
        const std::uint64_t t_top = std::min<std::uint64_t>((e_last / ue - j) / p, 1ull << m.below(20));
        const double x0 = static_cast<double>(static_cast<std::int64_t>(j * ue) - r.offset);
        const double d0 = static_cast<double>(2 + m.below(99990));
        const float rate = static_cast<float>(x0 / d0);
        // A floor about the low word of G over the first duration, give or
        // take a few units of G.
        const double g0 = static_cast<double>(j * ue) / static_cast<double>(factor);
        const double low = std::fmod(g0, 4294967296.0);
        const float total_rate =
            static_cast<float>(low * (1 + std::ldexp(static_cast<double>(m.below(2049)) - 1024, -20)) / d0 + 0.3);
        recon::search_state st;
        recon::entry_search s;
        if (!recon::prepare_words(make_record(1u << 31, rate, total_rate, b), &s) || !recon::prepare_stretches(st, &s) ||
            (negative ? !(s.win_hi < 0.0f) : !(s.win_lo > 0.0f)))
            continue;
        const std::uint64_t t0 = m.below(4);
        if (t0 > t_top)
            continue;
        const std::uint64_t found = recon::first_floor_pass(st, s, r, negative, ue, {p, j}, t0, t_top);
        asked++;
        ASSERT_LE(found, t_top + 1);
        passed += found > t0;
        for (std::uint64_t n = 0; n < 400 && t0 + n < found; n++) {
            const std::uint64_t t = n < 200 ? t0 + n : t0 + m.rng() % (found - t0);
            const std::uint64_t centre = (p * t + j) * ue;
            const float e = static_cast<float>(centre);
            const std::optional<std::uint64_t> total = recon::chosen_total(st, s, e, true);
            if (!total)
                continue;
            const float ts = recon::low_word_as_float(*total);
            // The group's counts: every one of a small group, the ends and
            // some between of a larger one.
            const std::uint64_t span = ue + 1, tried = std::min<std::uint64_t>(span, 66);
            for (std::uint64_t c_i = 0; c_i < tried; c_i++) {
                const std::uint64_t c = centre - ue / 2 + (c_i + 1 == tried ? ue : c_i * span / tried);
                if (static_cast<float>(c) != e)
                    continue;
                const std::uint32_t d = recon::first_within_rate(st, recon::low_word_float_in(r, c), s.rate);
                ASSERT_FALSE(d != 0 && recon::floor_allows(s, ts, d))
                    << "factor " << k << " x 2^-24, error percent 0x" << std::hex << bits_of(b) << " rate 0x"
                    << bits_of(rate) << " total rate 0x" << bits_of(total_rate) << std::dec << ", ue " << ue
                    << ", group " << p << " t + " << j << " at t " << t << " (count " << c << ", first duration "
                    << d << ", total " << *total << "), passed over from " << t0 << " to " << found;
            }
        }
    }
    // The draws must reach stretches the floor passes over, or the test shows nothing.
    EXPECT_GE(passed, scaled(100)) << "of " << asked << " stretches";
}

// The skip's tests of a group against the runs of durations along a
// progression (groups m = p t + j of floats m ue, durations d + sr + b t),
// against the rules, count by count: where below_run_for_sure holds no
// duration from the group's own on serves any of its counts, and where
// in_gap_for_sure holds none at all; and each holds on one stretch of t
// about any t where it holds, which the skip's gallop relies on. For rates
// from 10 to 10^5 and runs moving on by about p groups a stride, groups
// drawn about the ends of the runs, in the first and the third regions of
// low words (binades of 2^24 to 2^31, and 2^32 up to the region's end).
TEST(RuleOutPromise, GroupsOutsideTheRunsAgainstTheRules)
{
    entry_maker m{std::mt19937_64(seed() + 320)};
    std::uint64_t in_gap = 0, below = 0;
    auto around = [&m](std::int64_t x, std::uint32_t spread) {
        return x + static_cast<std::int64_t>(m.below(2 * spread + 1)) - static_cast<std::int64_t>(spread);
    };
    for (std::uint64_t i = scaled(600); i > 0; i--) {
        const bool third = m.below(2);
        const recon::low_word_region &r = recon::low_word_regions[third ? 2 : 0];
        const int u = third ? 9 : 1 + static_cast<int>(m.below(7));
        const std::uint64_t ue = 1ull << u;
        const float rate = static_cast<float>(std::exp(2.3 + 9.2 * (m.below(1u << 20) / 1048576.0)));
        recon::search_state st;
        recon::entry_search s;
        if (!recon::prepare_words(make_record(1u << 31, rate, 0.0f, 50.0f), &s) || !recon::prepare_stretches(st, &s) ||
            !(s.win_lo > 0.0f))
            continue;
        // A first group about the end (or the start) of the first run, the
        // groups on from it in the binade of unit ue and in the region.
        const std::uint64_t d = 2 + m.below(60000), b = 1 + m.below(8), sr = m.below(static_cast<std::uint32_t>(b));
        const double edge = static_cast<double>(d + sr) * (m.below(2) ? s.rate_above : s.rate_below);
        const double m_edge = (edge + static_cast<double>(r.offset)) / static_cast<double>(ue);
        const std::int64_t m_lo = 1ll << 23, m_hi = std::min<std::int64_t>(1ll << 24, (r.last + 1) / ue);
        if (!(m_edge >= static_cast<double>(m_lo + 64) && m_edge < static_cast<double>(m_hi - 64)))
            continue;
        const std::int64_t j = around(static_cast<std::int64_t>(m_edge), 3);
        const std::int64_t p = around(std::llround(static_cast<double>(b) * rate / static_cast<double>(ue)), 1);
        if (p < 1)
            continue;
        const recon::group_progression g{static_cast<std::uint64_t>(p), static_cast<std::uint64_t>(j)};
        const std::uint64_t t_top = static_cast<std::uint64_t>(std::min<std::int64_t>((m_hi - 1 - j) / p, 2000));
        if (t_top == 0 || d + sr + b * t_top >= recon::max_duration)
            continue;
        int gap_turns = 0, below_turns = 0;
        bool gap_before = false, below_before = false;
        for (std::uint64_t t = 0; t <= t_top; t++) {
            const bool gap_now = recon::in_gap_for_sure(s, r, ue, g, d, b, sr, t);
            const bool below_now = recon::below_run_for_sure(s, r, ue, g, d, b, sr, t);
            gap_turns += gap_now != gap_before && t > 0;
            below_turns += below_now != below_before && t > 0;
            gap_before = gap_now;
            below_before = below_now;
            in_gap += gap_now;
            below += below_now;
            if (!gap_now && !below_now)
                continue;
            const std::uint64_t centre = (g.p * t + g.j) * ue, duration = d + sr + b * t;
            const float e = static_cast<float>(centre);
            for (std::uint64_t c = centre - ue / 2; c <= centre + ue / 2; c += std::max<std::uint64_t>(1, ue / 16)) {
                if (static_cast<float>(c) != e)
                    continue;
                const float x = recon::low_word_float_in(r, c);
                const std::uint32_t first = recon::first_within_rate(st, x, s.rate);
                ASSERT_FALSE(gap_now && first != 0)
                    << "rate 0x" << std::hex << bits_of(rate) << std::dec << ", ue " << ue << ", group " << p << " t + "
                    << j << " at t " << t << " in the gap after duration " << duration << ", but count " << c
                    << " is served at " << first;
                // Runs of one count are one stretch of durations: none
                // from D on serves it if its first is not past D and D
                // does not serve it.
                ASSERT_FALSE(below_now &&
                             (first >= duration || recon::within_rate(x / recon::duration_as_float(duration), s.rate)))
                    << "rate 0x" << std::hex << bits_of(rate) << std::dec << ", ue " << ue << ", group " << p << " t + "
                    << j << " at t " << t << " below the run of duration " << duration << ", but count " << c
                    << " is first served at " << first;
            }
        }
        // One stretch each: true at most once from t = 0 on.
        ASSERT_LE(gap_turns, 2) << "rate 0x" << std::hex << bits_of(rate) << std::dec << ", group " << p << " t + " << j;
        ASSERT_LE(below_turns, 2) << "rate 0x" << std::hex << bits_of(rate) << std::dec << ", group " << p << " t + " << j;
    }
    // The draws must reach groups of both kinds, or the test shows nothing.
    EXPECT_GE(in_gap, scaled(1000));
    EXPECT_GE(below, scaled(1000));
}

class RuleOutPromise : public testing::TestWithParam<int> {};

TEST_P(RuleOutPromise, EveryCountPassedOverFails)
{
    static const std::vector<slow_entry> slow = slow_entries();
    const int which = GetParam();
    const bool argument = which >= rule_out_count;
    const char *name = promise_name(which);
    entry_maker m{std::mt19937_64(seed() + 200 + static_cast<std::uint64_t>(which))};
    const recon::pacing defaults{};
    // Entries until the rule-out has passed over counts often enough (the
    // lone totals pass over counts in about one ask of a hundred).
    std::uint64_t asked = 0, moved = 0;
    for (std::uint64_t i = scaled(2000); i > 0 && moved < scaled(15); i--) {
        const legacy_record r = any_entry(m, slow);
        stops_log stops;
        reconstruct(r, &stops);
        for (int k = 0; k < 8; k++) {
            const std::uint64_t first = r.score;
            std::uint64_t c = first + m.rng() % r.score;
            if (m.below(2) && !stops.firsts.empty())
                c = first + stops.firsts[m.below(static_cast<std::uint32_t>(stops.firsts.size()))];
            const std::uint64_t steps = m.below(8) == 0 ? 1ull << 40 : 1 + (m.rng() >> (64 - 2 - m.below(18)));
            const rule_out_state state = any_memory(m);
            named_log log(name);
            const std::optional<recon::lone_ask> a =
                recon::ask_alone(r, defaults, argument ? recon::walk_groups : which, c, steps, state.memory,
                                 state.walk, &log);
            if (!a)
                continue;
            asked++;
            ASSERT_NO_FATAL_FAILURE(expect_promise_kept(which, r, c, *a, log, &moved));
        }
    }
    // The draws must reach the rule-out, or the test shows nothing.
    EXPECT_GE(moved, scaled(15)) << name << ": passed over counts " << moved << " times in " << asked << " asks";
}

INSTANTIATE_TEST_SUITE_P(Each, RuleOutPromise, testing::Range(0, promises),
                         [](const testing::TestParamInfo<int> &info) { return test_name(promise_name(info.param)); });

// The promise where it can be broken: asked at and just below counts known
// to succeed (known_successes: entries built from chosen counts in every
// regime, the search's answers on them, the slow entries' answers), at
// distances of none, one, two, a few, any up to the start of the piece and
// the start itself, with budgets and memory drawn at random, a rule-out
// must never answer past the success. Counts drawn at random or where the
// search stops seldom have a success a few counts on, so a rule-out that
// passes a few counts too far shows here first.
class RuleOutAtSuccesses : public testing::TestWithParam<int> {};

TEST_P(RuleOutAtSuccesses, NeverPassesOne)
{
    static const std::vector<known_success> successes = [] {
        entry_maker m{std::mt19937_64(seed() + 400)};
        return known_successes(m, scaled(400));
    }();
    const int which = GetParam();
    const bool argument = which >= rule_out_count;
    const char *name = promise_name(which);
    entry_maker m{std::mt19937_64(seed() + 500 + static_cast<std::uint64_t>(which))};
    const recon::pacing defaults{};
    std::uint64_t asked = 0, moved = 0;
    for (const known_success &k : successes) {
        // Scores the loop searches alone have no pieces.
        if (k.record.score <= defaults.direct_scores)
            continue;
        const std::uint64_t first = k.record.score, success = first + k.words;
        // The answer, and for an argument of the walk the first count past the
        // last stretch it reported (the count it asked at where it reported
        // none).
        auto ask = [&](std::uint64_t c) -> std::optional<recon::lone_ask> {
            const std::uint64_t steps = m.below(8) == 0 ? 1ull << 40 : 1 + (m.rng() >> (64 - 2 - m.below(18)));
            const rule_out_state state = any_memory(m);
            named_log log(name);
            std::optional<recon::lone_ask> a = recon::ask_alone(k.record, defaults, argument ? recon::walk_groups : which,
                                                                c, steps, state.memory, state.walk, &log);
            if (a && argument) {
                a->answer = c;
                for (const auto &stretch : log.stretches)
                    a->answer = std::max<std::uint64_t>(a->answer, first + stretch.second + 1);
            }
            return a;
        };
        const auto told = [&] {
            return std::string(name) + ": " + k.from + ": " + show(k.record) + ": the success at words " +
                   std::to_string(k.words);
        };
        const std::optional<recon::lone_ask> at = ask(success);
        // No count outside the pieces can succeed.
        ASSERT_TRUE(at) << told() << " lies in no piece";
        const std::uint64_t reach = success - at->in.first;
        auto any_distance = [&] { return m.rng() % ((reach >> m.below(64)) + 1); };
        const std::uint64_t distances[] = {0, 1, 2, 3 + m.below(6), any_distance(), any_distance(), any_distance(), reach};
        for (const std::uint64_t distance : distances) {
            if (distance > reach)
                continue;
            const std::uint64_t c = success - distance;
            const std::optional<recon::lone_ask> a = distance == 0 ? at : ask(c);
            ASSERT_TRUE(a) << told() << ": words " << c - first << " of its piece lies in none";
            asked++;
            ASSERT_GE(a->answer, c) << told() << ": asked at words " << c - first;
            ASSERT_LE(a->answer, success) << told() << " is passed over: asked at words " << c - first
                                          << ", the rule-out answers words " << a->answer - first;
            moved += a->answer > c;
        }
    }
    std::printf("%s at known successes: %zu successes, %llu asks, %llu passed over counts\n", name, successes.size(),
                static_cast<unsigned long long>(asked), static_cast<unsigned long long>(moved));
    // The asks must reach the rule-out, or the test shows nothing.
    EXPECT_GE(moved, scaled(15)) << name << ": passed over counts in " << moved << " of " << asked << " asks";
}

INSTANTIATE_TEST_SUITE_P(Each, RuleOutAtSuccesses, testing::Range(0, promises),
                         [](const testing::TestParamInfo<int> &info) { return test_name(promise_name(info.param)); });

// Asks at chosen counts that reach what the draws above seldom or never
// meet, under the same promise: a factor of 3 x 2^-24 with counts past
// 3 x 2^31, where the floor's pass along the skip's progressions meets
// estimates of 2^55 or more, whose low words are all 0; a floor times the
// factor above the rate, whose need along the progressions outgrows every
// estimate's low word (the floor's pass declines there); and an error
// percent of minus infinity, where only the total 0 matches it and the
// percentage rule-out must decline at the count that succeeds there.
TEST(RuleOutPromise, ChosenAsks)
{
    struct chosen_ask {
        const char *rule_out;
        std::uint32_t score, rate, total_rate, error_percent, words;
    };
    const chosen_ask asks[] = {
        {"the durations ahead miss in step", 3737971713u, 0xc8d70a12, 0x48fb2f31, 0x42c7fffe, 3609361473u},
        {"percentage fails", 930635, 0x41dcf18a, 0xfd23116d, 0xff800000, 46532},
        {"the durations ahead miss in step", 2531080841u, 0x4825fd5e, 0x49a5fd5e, 0x42960000, 1899692123u},
    };
    const recon::pacing defaults{};
    for (const chosen_ask &k : asks) {
        int which = 0;
        while (which < static_cast<int>(rule_out_count) && std::string(rule_out_list[which].name) != k.rule_out)
            which++;
        ASSERT_LT(which, static_cast<int>(rule_out_count)) << k.rule_out;
        const legacy_record r = make_record(k.score, float_bits(k.rate), float_bits(k.total_rate), float_bits(k.error_percent));
        const std::uint64_t c = static_cast<std::uint64_t>(k.score) + k.words;
        named_log log(k.rule_out);
        const std::optional<recon::lone_ask> a =
            recon::ask_alone(r, defaults, which, c, 1ull << 40, rule_out_memory{}, walk_exchange{}, &log);
        ASSERT_TRUE(a) << k.rule_out << ": " << show(r) << " at words " << k.words << " lies in no piece";
        std::uint64_t checked = 0;
        ASSERT_NO_FATAL_FAILURE(expect_promise_kept(which, r, c, *a, log, &checked));
    }
}

}  // namespace
