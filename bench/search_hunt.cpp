// Hunts for entries on which the count search is slowest, in three stages:
//   sweep   every listed value of each field (special floats, percentages at
//           100 (1 - 2^-k), 100 x 2^-k and the quarters and ulps around them,
//           scores at powers of two and near 2^32 - 1, rates of both signs and
//           every magnitude), each with fresh random companions, round after
//           round so that a short budget still touches every value;
//   random  whole entries drawn from the same families;
//   climb   mutations of the slowest found, kept only when a retiming agrees.
// The slowest entries are printed as bit patterns, ready for a test table.
//
//   search_hunt [--seed N] [--seconds S] [--stages sweep,random,climb]
//               [--families FIELD.NAME,...] [--top N] [--slow-ms X]
//               [--start FILE] [--list]
//
// --families keeps only the named families of the fields it names (a field
// it does not name keeps all of its own); --list prints them. --slow-ms
// prints every entry slower than X as it is met, with where it came from.
// --start times the entries of FILE (lines as this tool prints them) first,
// so that a climb can go on from an earlier hunt's slowest.
#include "test_support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

enum field_id { score_field, percent_field, rate_field, total_rate_field, field_count };
const char *const field_names[field_count] = {"score", "percent", "rate", "total_rate"};

struct hunter {
    std::mt19937_64 rng;
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); }
    bool chance(std::uint32_t one_in) { return below(one_in) == 0; }
    // A signed offset of a few, or now and then of up to 2^20.
    std::int64_t offset() { return chance(4) ? static_cast<std::int64_t>(below(1u << below(21))) * (chance(2) ? 1 : -1)
                                             : static_cast<std::int64_t>(below(9)) - 4; }
};

// The value of a field as 32 bits: the score itself, or a float's bit pattern.
std::uint32_t field_value(const legacy_record &r, field_id f)
{
    switch (f) {
    case score_field: return r.score;
    case percent_field: return bits_of(r.error_percent);
    case rate_field: return bits_of(r.rate);
    default: return bits_of(r.total_rate);
    }
}

void set_field(legacy_record &r, field_id f, std::uint32_t v)
{
    switch (f) {
    case score_field: r.score = v == 0 ? 1 : v; break;
    case percent_field: r.error_percent = float_bits(v); break;
    case rate_field: r.rate = float_bits(v); break;
    default: r.total_rate = float_bits(v); break;
    }
}

// Bit patterns n ulps away, stepping through zero and into the other sign
// the way the numbers do, and stopping at the infinities.
std::uint32_t ulps_from(std::uint32_t bits, std::int64_t n)
{
    const float f = float_bits(bits);
    if (std::isnan(f))
        return bits;
    // Floats in numeric order as integers: -inf .. -0 then +0 .. +inf.
    const std::int64_t magnitude = bits & 0x7fffffffu;
    const std::int64_t key = bits & 0x80000000u ? -magnitude - 1 : magnitude;
    const std::int64_t inf = 0x7f800000;
    const std::int64_t moved = std::clamp<std::int64_t>(key + n, -inf - 1, inf);
    return moved < 0 ? static_cast<std::uint32_t>(-(moved + 1)) | 0x80000000u : static_cast<std::uint32_t>(moved);
}

std::uint32_t bits_near(float f, std::int64_t n) { return ulps_from(bits_of(f), n); }

// The low word of a count read as signed, as the game's rates were made.
float low_word_as_float(std::uint64_t v)
{
    const std::uint32_t lo = static_cast<std::uint32_t>(v);
    return static_cast<float>(lo >= 0x80000000u ? static_cast<std::int64_t>(lo) - 0x100000000 : lo);
}

float percent_of(std::uint64_t correct, std::uint64_t total)
{
    const float q = static_cast<float>(correct) / static_cast<float>(total);
    return (1.0f - q) * 100.0f;
}

// A double as a count, or `otherwise` when it is out of range or NaN.
std::uint64_t count_of(double x, std::uint64_t otherwise)
{
    return x >= 0 && x < 1.8e19 ? static_cast<std::uint64_t>(x) : otherwise;
}

std::uint64_t correct_of(hunter &h, const legacy_record &r)
{
    const std::uint32_t words = h.chance(2) ? h.below(std::min<std::uint32_t>(r.score, 300)) : h.below(r.score);
    return static_cast<std::uint64_t>(r.score) + words;
}

const float special_floats[] = {
    0.0f, -0.0f, float_bits(0x00000001), float_bits(0x80000001), float_bits(0x007fffff), float_bits(0x807fffff),
    float_bits(0x00800000), float_bits(0x80800000), float_bits(0x7f7fffff), float_bits(0xff7fffff), INFINITY, -INFINITY,
};
const std::uint32_t special_nans[] = {0x7fc00000, 0xffc00000, 0x7fffffff, 0xffffffff,  // quiet
                                      0x7f800001, 0xff800001, 0x7fbfffff, 0xffbfffff}; // signalling

void list_specials(std::vector<std::uint32_t> &out)
{
    for (float f : special_floats)
        out.push_back(bits_of(f));
    out.insert(out.end(), std::begin(special_nans), std::end(special_nans));
}

// Minus infinity is left to the percentages that only the total 0 gives.
void list_percent_specials(std::vector<std::uint32_t> &out)
{
    list_specials(out);
    out.erase(std::remove(out.begin(), out.end(), bits_of(-INFINITY)), out.end());
}

std::uint32_t draw_from(hunter &h, void (*list)(std::vector<std::uint32_t> &))
{
    std::vector<std::uint32_t> all;
    list(all);
    return all[h.below(static_cast<std::uint32_t>(all.size()))];
}

std::uint32_t draw_special(hunter &h, const legacy_record &) { return draw_from(h, list_specials); }
std::uint32_t draw_percent_special(hunter &h, const legacy_record &) { return draw_from(h, list_percent_specials); }

std::uint32_t draw_bits(hunter &h, const legacy_record &) { return static_cast<std::uint32_t>(h.rng()); }

// Scores.

void list_score_pow2(std::vector<std::uint32_t> &out)
{
    for (int k = 0; k < 32; k++)
        for (std::int64_t d = -3; d <= 3; d++) {
            const std::int64_t s = (1ll << k) + d;
            if (s >= 1 && s <= 0xffffffffll)
                out.push_back(static_cast<std::uint32_t>(s));
        }
    for (std::uint32_t d = 0; d < 8; d++)
        out.push_back(0xffffffffu - d);
}

std::uint32_t draw_score_pow2(hunter &h, const legacy_record &)
{
    const int k = static_cast<int>(h.below(33));
    const std::int64_t s = (1ll << k) + h.offset();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(s, 1, 0xffffffffll));
}

std::uint32_t draw_score_top(hunter &h, const legacy_record &) { return 0xffffffffu - h.below(1u << h.below(32)); }

std::uint32_t draw_score_small(hunter &h, const legacy_record &) { return 1 + h.below(1u << (1 + h.below(20))); }

std::uint32_t draw_score_any(hunter &h, const legacy_record &)
{
    return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(h.rng() >> (32 + h.below(28))));
}

// Percentages.

// 100 (1 - 2^-k) gives the factor 2^-k; 100 x 2^-k gives 1 - 2^-k.
float percent_power(int k, bool near_hundred)
{
    const double part = std::ldexp(1.0, -k);
    return static_cast<float>(near_hundred ? 100.0 * (1.0 - part) : 100.0 * part);
}

void list_percent_powk(std::vector<std::uint32_t> &out)
{
    for (int k = 1; k <= 32; k++)
        for (bool near_hundred : {true, false})
            for (std::int64_t n = -8; n <= 8; n++)
                out.push_back(bits_near(percent_power(k, near_hundred), n));
}

std::uint32_t draw_percent_powk(hunter &h, const legacy_record &)
{
    return bits_near(percent_power(1 + static_cast<int>(h.below(40)), h.chance(2)), h.offset());
}

const float quarters[] = {12.5f, 25.0f, 37.5f, 50.0f, 62.5f, 75.0f, 87.5f};

void list_percent_quarter(std::vector<std::uint32_t> &out)
{
    for (float q : quarters)
        for (std::int64_t n = -8; n <= 8; n++)
            out.push_back(bits_near(q, n));
}

std::uint32_t draw_percent_quarter(hunter &h, const legacy_record &)
{
    return bits_near(quarters[h.below(std::size(quarters))], h.offset());
}

// No total from 1 on gives a percentage below (1 - 2^33) x 100, and the
// total 0 gives minus infinity: these are matched by nothing, or by 0 alone.
void list_percent_zero_only(std::vector<std::uint32_t> &out)
{
    out.push_back(bits_of(-INFINITY));
    out.push_back(bits_of(-std::numeric_limits<float>::max()));
    for (int k = 30; k < 128; k++)
        out.push_back(bits_of(-std::ldexp(1.0f, k)));
}

std::uint32_t draw_percent_zero_only(hunter &h, const legacy_record &d)
{
    if (h.chance(2))
        return bits_of(-INFINITY);
    // Just below the lowest percentage this score's counts reach (at total 1).
    const float lowest = percent_of(static_cast<std::uint64_t>(d.score) * 2, 1);
    return h.chance(2) ? bits_near(lowest, -1 - static_cast<std::int64_t>(h.below(1u << h.below(24))))
                       : bits_of(-std::ldexp(1.0f, 30 + static_cast<int>(h.below(98))));
}

// The percentage of a plausible total of the score's counts, or near it.
std::uint32_t draw_percent_coupled(hunter &h, const legacy_record &d)
{
    const std::uint64_t correct = correct_of(h, d);
    const double share = h.chance(8) ? std::ldexp(1.0, -static_cast<int>(h.below(34))) : 0.3 + 0.7 * (h.below(1000) / 1000.0);
    const std::uint64_t total = std::max<std::uint64_t>(1, count_of(static_cast<double>(correct) / share, 1));
    return bits_near(percent_of(correct, total), h.chance(2) ? 0 : h.offset());
}

std::uint32_t draw_percent_round(hunter &h, const legacy_record &)
{
    const float p = h.chance(2) ? static_cast<float>(h.below(101)) : static_cast<float>(h.below(10000)) / 100.0f;
    return bits_near(p, h.chance(2) ? 0 : h.offset());
}

// Rates and total rates.

void list_rate_pow2(std::vector<std::uint32_t> &out)
{
    for (int k = -149; k < 128; k++)
        for (float sign : {1.0f, -1.0f})
            out.push_back(bits_of(sign * std::ldexp(1.0f, k)));
}

std::uint32_t draw_rate_pow2(hunter &h, const legacy_record &)
{
    const float f = std::ldexp(1.0f + static_cast<float>(h.below(1024)) / 1024.0f, static_cast<int>(h.below(277)) - 149);
    return bits_near(h.chance(2) ? f : -f, h.chance(2) ? 0 : h.offset());
}

// Counts over a duration, as the game made them: the correct count for a
// rate, a total the percentage allows for a total rate.
std::uint32_t draw_counts(hunter &h, const legacy_record &d, bool of_total)
{
    std::uint64_t count = correct_of(h, d);
    if (of_total) {
        const double factor = static_cast<double>(d.error_percent / -100.0f + 1.0f);
        count = count_of(static_cast<double>(count) / factor, count) + h.below(1000);
    }
    const float duration = static_cast<float>(1 + h.below(h.chance(2) ? 100 : 99999));
    return bits_near(low_word_as_float(count) / duration, h.chance(2) ? 0 : h.offset());
}

std::uint32_t draw_rate_counts(hunter &h, const legacy_record &d) { return draw_counts(h, d, false); }
std::uint32_t draw_total_rate_counts(hunter &h, const legacy_record &d) { return draw_counts(h, d, true); }

// The edges of the rate tolerance: rates near 0 and +-0.01.
const float rate_edges[] = {0.01f, -0.01f, 0.02f, -0.02f, 0.005f, -0.005f};

void list_rate_edge(std::vector<std::uint32_t> &out)
{
    for (float e : rate_edges)
        for (std::int64_t n = -8; n <= 8; n++)
            out.push_back(bits_near(e, n));
}

std::uint32_t draw_rate_edge(hunter &h, const legacy_record &) { return bits_near(rate_edges[h.below(std::size(rate_edges))], h.offset()); }

// Total rates that put the duration search's floor (total rate - 0.3) near 0.
void list_total_rate_floor(std::vector<std::uint32_t> &out)
{
    for (std::int64_t n = -16; n <= 16; n++)
        out.push_back(bits_near(0.3f, n));
    for (int k = 2; k < 40; k++)
        out.push_back(bits_of(0.3f + std::ldexp(1.0f, -k)));
}

std::uint32_t draw_total_rate_floor(hunter &h, const legacy_record &) { return bits_near(0.3f, h.offset()); }

std::uint32_t draw_total_rate_same(hunter &h, const legacy_record &d) { return bits_near(d.rate, h.chance(2) ? 0 : h.offset()); }

// The total rate that goes with the rate over the same duration: the rate
// over the factor (correct count / total).
std::uint32_t draw_total_rate_ratio(hunter &h, const legacy_record &d)
{
    return bits_near(d.rate / (d.error_percent / -100.0f + 1.0f), h.chance(2) ? 0 : h.offset());
}

struct family {
    field_id field;
    const char *name;
    void (*list)(std::vector<std::uint32_t> &out);  // values to sweep, or none
    std::uint32_t (*draw)(hunter &h, const legacy_record &d);
};

const family families[] = {
    {score_field, "pow2", list_score_pow2, draw_score_pow2},
    {score_field, "top", nullptr, draw_score_top},
    {score_field, "small", nullptr, draw_score_small},
    {score_field, "any", nullptr, draw_score_any},
    {percent_field, "special", list_percent_specials, draw_percent_special},
    {percent_field, "powk", list_percent_powk, draw_percent_powk},
    {percent_field, "quarter", list_percent_quarter, draw_percent_quarter},
    {percent_field, "zeroonly", list_percent_zero_only, draw_percent_zero_only},
    {percent_field, "coupled", nullptr, draw_percent_coupled},
    {percent_field, "round", nullptr, draw_percent_round},
    {percent_field, "bits", nullptr, draw_bits},
    {rate_field, "special", list_specials, draw_special},
    {rate_field, "pow2", list_rate_pow2, draw_rate_pow2},
    {rate_field, "counts", nullptr, draw_rate_counts},
    {rate_field, "edge", list_rate_edge, draw_rate_edge},
    {rate_field, "bits", nullptr, draw_bits},
    {total_rate_field, "special", list_specials, draw_special},
    {total_rate_field, "pow2", list_rate_pow2, draw_rate_pow2},
    {total_rate_field, "counts", nullptr, draw_total_rate_counts},
    {total_rate_field, "floor", list_total_rate_floor, draw_total_rate_floor},
    {total_rate_field, "same", nullptr, draw_total_rate_same},
    {total_rate_field, "ratio", nullptr, draw_total_rate_ratio},
    {total_rate_field, "bits", nullptr, draw_bits},
};

std::string family_name(const family &f) { return std::string(field_names[f.field]) + "." + f.name; }

struct options {
    std::uint64_t seed = 1;
    double seconds = 60;
    bool stage[3] = {true, true, true};  // sweep, random, climb
    std::vector<const family *> chosen[field_count];
    std::size_t top = 16;
    double slow_ms = INFINITY;
    std::string start;  // a file of earlier findings to climb from
};

struct timed {
    legacy_record r;
    double seconds;
    std::string origin;
};

struct hunt {
    options opt;
    hunter h;
    std::vector<timed> top;
    unsigned long tried[3] = {0, 0, 0};
};

double time_of(const legacy_record &r)
{
    auto t0 = std::chrono::steady_clock::now();
    std::optional<reconstruction> x = reconstruct(r);
    double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (x && x->duration == 0)
        std::abort();  // keeps the call from being optimised away
    return dt;
}

// The fastest of a few timings: noise only ever adds time.
double retimed(const legacy_record &r, double first)
{
    return std::min({first, time_of(r), time_of(r)});
}

void print_entry(const char *lead, const timed &t)
{
    std::printf("%s%9.3f ms  score %u rate 0x%08x total_rate 0x%08x error_percent 0x%08x", lead, t.seconds * 1e3,
                t.r.score, bits_of(t.r.rate), bits_of(t.r.total_rate), bits_of(t.r.error_percent));
}

bool same_entry(const legacy_record &a, const legacy_record &b)
{
    for (int f = 0; f < field_count; f++)
        if (field_value(a, static_cast<field_id>(f)) != field_value(b, static_cast<field_id>(f)))
            return false;
    return true;
}

bool slower_than_top(const hunt &s, double seconds)
{
    return s.top.size() < s.opt.top || seconds > s.top.back().seconds;
}

void keep(hunt &s, const timed &t)
{
    auto known = std::find_if(s.top.begin(), s.top.end(), [&](const timed &old) { return same_entry(old.r, t.r); });
    if (known != s.top.end())
        known->seconds = std::min(known->seconds, t.seconds);
    else
        s.top.push_back(t);
    std::sort(s.top.begin(), s.top.end(), [](const timed &a, const timed &b) { return a.seconds > b.seconds; });
    if (s.top.size() > s.opt.top)
        s.top.pop_back();
}

// Times one entry and keeps it if it is among the slowest (after a retiming).
void weigh(hunt &s, int stage, const legacy_record &r, const std::string &origin)
{
    s.tried[stage]++;
    double t = time_of(r);
    if (!slower_than_top(s, t) && !(t * 1e3 > s.opt.slow_ms))
        return;
    t = retimed(r, t);
    timed entry{r, t, origin};
    if (t * 1e3 > s.opt.slow_ms) {
        print_entry("slow ", entry);
        std::printf("  # %s\n", origin.c_str());
        std::fflush(stdout);
    }
    if (slower_than_top(s, t))
        keep(s, entry);
}

// A whole entry from the chosen families; `fixed`, when given, sets one field.
legacy_record random_entry(hunt &s, const family *fixed, std::uint32_t value, std::string *origin)
{
    // Fields are drawn in order, so that a family may fit its value to the
    // fields already drawn (a rate made of the score's counts, say).
    legacy_record d{};
    for (int f = 0; f < field_count; f++) {
        std::uint32_t v;
        if (fixed && fixed->field == f) {
            v = value;
            char shown[16];
            std::snprintf(shown, sizeof shown, f == score_field ? "%u" : "0x%08x", value);
            *origin += family_name(*fixed) + "=" + shown + " ";
        } else {
            const std::vector<const family *> &c = s.opt.chosen[f];
            const family *fam = c[s.h.below(static_cast<std::uint32_t>(c.size()))];
            v = fam->draw(s.h, d);
            *origin += family_name(*fam) + " ";
        }
        set_field(d, static_cast<field_id>(f), v);
    }
    return d;
}

using clock_type = std::chrono::steady_clock;

bool before(clock_type::time_point end) { return clock_type::now() < end; }

// Round after round, every listed value of every chosen family once.
void sweep(hunt &s, clock_type::time_point end)
{
    std::vector<std::pair<const family *, std::uint32_t>> values;
    for (const std::vector<const family *> &c : s.opt.chosen)
        for (const family *f : c)
            if (f->list) {
                std::vector<std::uint32_t> v;
                f->list(v);
                for (std::uint32_t x : v)
                    values.emplace_back(f, x);
            }
    for (unsigned round = 0; !values.empty() && before(end); round++)
        for (std::size_t i = 0; i < values.size() && before(end); i++) {
            std::string origin = "sweep ";
            legacy_record r = random_entry(s, values[i].first, values[i].second, &origin);
            weigh(s, 0, r, origin);
        }
}

void random_stage(hunt &s, clock_type::time_point end)
{
    while (before(end)) {
        std::string origin = "random ";
        legacy_record r = random_entry(s, nullptr, 0, &origin);
        weigh(s, 1, r, origin);
    }
}

legacy_record mutate(hunt &s, legacy_record r)
{
    hunter &h = s.h;
    const field_id f = static_cast<field_id>(h.below(field_count));
    const std::uint32_t v = field_value(r, f);
    switch (h.below(4)) {
    case 0:  // a few ulps, or a few units of the score
        set_field(r, f, f == score_field ? static_cast<std::uint32_t>(v + h.offset()) : ulps_from(v, h.offset()));
        break;
    case 1: set_field(r, f, v ^ (1u << h.below(32))); break;
    case 2: {  // a fresh value from one of the field's families
        const std::vector<const family *> &c = s.opt.chosen[f];
        set_field(r, f, c[h.below(static_cast<std::uint32_t>(c.size()))]->draw(h, r));
        break;
    }
    default:  // a larger step of the score, or a nudge of another field too
        if (f == score_field)
            set_field(r, f, v + (h.chance(2) ? 1u : -1u) * (1u << h.below(32)));
        else
            set_field(r, f, ulps_from(v, static_cast<std::int64_t>(h.below(1u << h.below(24))) * (h.chance(2) ? 1 : -1)));
        break;
    }
    return r;
}

// Entries in the printed line format, anywhere on a line, as this tool
// prints them; other lines are passed over.
bool read_entries(const std::string &path, std::vector<legacy_record> &out)
{
    std::FILE *in = std::fopen(path.c_str(), "r");
    if (!in)
        return false;
    char line[512];
    while (std::fgets(line, sizeof line, in)) {
        const char *at = std::strstr(line, "score ");
        unsigned score, rate, total_rate, percent;
        if (at && std::sscanf(at, "score %u rate 0x%x total_rate 0x%x error_percent 0x%x", &score, &rate, &total_rate,
                              &percent) == 4)
            out.push_back(make_record(score, float_bits(rate), float_bits(total_rate), float_bits(percent)));
    }
    std::fclose(in);
    return true;
}

void climb(hunt &s, clock_type::time_point end)
{
    if (s.top.empty()) {
        std::string origin = "climb start ";
        legacy_record r = random_entry(s, nullptr, 0, &origin);
        weigh(s, 2, r, origin);
    }
    while (before(end)) {
        // The slowest half of the list, the slowest of all most often.
        const std::size_t n = s.top.size();
        const std::size_t pick = s.h.chance(2) ? 0 : s.h.below(static_cast<std::uint32_t>((n + 1) / 2));
        const timed &base = s.top[pick];
        const std::string origin = base.origin.rfind("climb", 0) == 0 ? base.origin : "climb from " + base.origin;
        legacy_record r = mutate(s, base.r);
        weigh(s, 2, r, origin);
    }
}

std::vector<std::string> split_commas(const std::string &list)
{
    std::vector<std::string> parts;
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        parts.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return parts;
}

bool choose_families(options &o, const std::string &list)
{
    for (const std::string &name : split_commas(list)) {
        const family *found = std::find_if(std::begin(families), std::end(families),
                                           [&](const family &f) { return family_name(f) == name; });
        if (found == std::end(families)) {
            std::fprintf(stderr, "search_hunt: no family %s (see --list)\n", name.c_str());
            return false;
        }
        o.chosen[found->field].push_back(found);
    }
    return true;
}

bool choose_stages(options &o, const std::string &list)
{
    const char *const names[] = {"sweep", "random", "climb"};
    for (bool &b : o.stage)
        b = false;
    for (const std::string &name : split_commas(list)) {
        const char *const *hit = std::find_if(std::begin(names), std::end(names), [&](const char *n) { return name == n; });
        if (hit == std::end(names)) {
            std::fprintf(stderr, "search_hunt: no stage %s (sweep, random, climb)\n", name.c_str());
            return false;
        }
        o.stage[hit - std::begin(names)] = true;
    }
    return true;
}

int usage()
{
    std::fprintf(stderr, "usage: search_hunt [--seed N] [--seconds S] [--stages sweep,random,climb]\n"
                         "                   [--families FIELD.NAME,...] [--top N] [--slow-ms X]\n"
                         "                   [--start FILE] [--list]\n");
    return 2;
}

}  // namespace

int main(int argc, char **argv)
{
    options opt;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--list") {
            for (const family &f : families)
                std::printf("%s%s\n", family_name(f).c_str(), f.list ? " (swept)" : "");
            return 0;
        }
        if (!value)
            return usage();
        i++;
        if (a == "--seed")
            opt.seed = std::strtoull(value, nullptr, 10);
        else if (a == "--seconds")
            opt.seconds = std::strtod(value, nullptr);
        else if (a == "--top")
            opt.top = std::max<std::size_t>(1, std::strtoul(value, nullptr, 10));
        else if (a == "--slow-ms")
            opt.slow_ms = std::strtod(value, nullptr);
        else if (a == "--start")
            opt.start = value;
        else if (a == "--stages" ? !choose_stages(opt, value) : a == "--families" ? !choose_families(opt, value) : true)
            return usage();
    }
    for (int f = 0; f < field_count; f++)
        if (opt.chosen[f].empty())
            for (const family &fam : families)
                if (fam.field == f)
                    opt.chosen[f].push_back(&fam);

    hunt s{opt, hunter{std::mt19937_64(opt.seed)}, {}, {}};
    std::vector<legacy_record> earlier;
    if (!opt.start.empty() && !read_entries(opt.start, earlier)) {
        std::fprintf(stderr, "search_hunt: cannot read %s\n", opt.start.c_str());
        return 1;
    }
    for (const legacy_record &r : earlier)  // timed once: they were retimed when found
        keep(s, {r, time_of(r), "start"});
    // The sweep and the climb get twice the random stage's share.
    const double weight[3] = {2, 1, 2};
    double total_weight = 0;
    for (int i = 0; i < 3; i++)
        total_weight += opt.stage[i] ? weight[i] : 0;
    clock_type::time_point end = clock_type::now();
    void (*const stages[3])(hunt &, clock_type::time_point) = {sweep, random_stage, climb};
    for (int i = 0; i < 3; i++)
        if (opt.stage[i]) {
            end += std::chrono::duration_cast<clock_type::duration>(
                std::chrono::duration<double>(opt.seconds * weight[i] / total_weight));
            stages[i](s, end);
        }

    std::printf("%lu entries tried (sweep %lu, random %lu, climb %lu), seed %llu\n",
                s.tried[0] + s.tried[1] + s.tried[2], s.tried[0], s.tried[1], s.tried[2],
                static_cast<unsigned long long>(opt.seed));
    for (const timed &t : s.top) {
        print_entry("", t);
        std::printf("\n");
    }
    return 0;
}
