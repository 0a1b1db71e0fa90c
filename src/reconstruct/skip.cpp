// The skip over durations: stretches of durations whose runs hold no group
// that can pass.
//
// Every count from c on has its first duration within the rate at the
// first run reaching c or later in the runs' order (no earlier run reaches
// it). A count succeeds only at its first duration D, where its group must
// have a chosen total, the floor must allow it at D, and the run of D must
// serve the count. Where the runs of successive durations move on by about
// p groups of equal floats each, the groups the run of the i-th duration
// can touch are p i + j for j in a short range (each count lies within half
// a unit of its float; the ranges are widened by 0.01 of a group and a
// count either way for the doubles), so along a stretch of durations the
// pairs (D, group) to look at are a few progressions of groups. A pair is
// passed over only where estimate_stretch finds no scanned total that can
// meet the acceptable quotients (for positive words with the floor's need
// at D as a third bound), first_floor_pass finds the chosen total refused
// at D, may_be_served or below_run_for_sure finds the run of D serving
// none of the group's counts, or group_may_have_total finds no chosen
// total. The first duration of the stretch where some pair may pass is the
// answer; the counts before its run's start have their first durations
// earlier, at pairs passed over, and fail (pass_durations_in_step).
//
// One ask (next_duration_candidate) takes stretch after stretch: its
// binade, stride and length (stretch_at, choose_stride), its progressions
// listed and asked for their first candidates (list_progressions,
// first_candidate), their stops taken in the runs' order until one may
// pass (first_passing_stop, first_maybe_served), and what that settled
// (settled_through).
#include "reconstruct/ruleouts.h"


namespace recon {

// Whether counts in [a, b] (in the run of d as far as the walk can tell)
// may be served at all, by two to four divisions: for positive words x / d
// falls as d grows, so if b's quotient by d is below the window, every count
// there is served by shorter durations only (settled before) or by none; and
// if a's is above it while b's by d + 1 is below, no duration serves them.
// For negative words x / d rises towards 0 as d grows: where b's quotient by
// d' is still below the window and a's by d' + 1 already above it, for d' =
// d - 1 or d, no duration serves them either. d is a duration, 1 or more.
bool may_be_served(const entry_search &s, const low_word_region &r, std::uint64_t a, std::uint64_t b, std::uint64_t d,
                   bool negative)
{
    const float xa = low_word_float_in(r, a);
    const float xb = low_word_float_in(r, b);
    const float fd = duration_as_float(d), fd_next = duration_as_float(d + 1);
    if (negative) {
        if (d > 1 && xb / duration_as_float(d - 1) < s.win_lo && xa / fd > s.win_hi)
            return false;
        return !(xb / fd < s.win_lo && xa / fd_next > s.win_hi);
    }
    if (xb / fd < s.win_lo)
        return false;
    return !(xa / fd > s.win_hi && xb / fd_next < s.win_lo);
}

// Whether every count of the group m = p t + j (positive low words) lies
// below the run of its duration D = d + sr + b t by more than the rounding
// can make up for: a low word x has a float of at most x (1 + 2^-24), and a
// quotient below rate_below (the midpoint under win_lo) rounds below the
// window, so may_be_served fails. Each side is affine in t and exact in
// double but for two roundings each (a product and the slack's product),
// which the factors 1 -+ 2^-50 cover twice over.
bool below_run_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                        std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t)
{
    constexpr double u = 1.0 / (1 << 24), slack = u / (1 << 26);  // 2^-24, 2^-50
    const double top = static_cast<double>((g.p * t + g.j) * ue + ue / 2) - static_cast<double>(r.offset);
    const double duration = static_cast<double>(d + sr + b * t);
    return s.rate_below > 0 && top > 0 && top * (1 + u) * (1 + slack) < s.rate_below * duration * (1 - slack);
}

// Whether every count of the group m = p t + j (positive low words) lies in
// the gap after the run of its duration D = d + sr + b t for sure: above
// the run of D and below the run of D + 1, so that no duration serves it
// (x / d only falls as d grows). In the first region the low word is the
// count, whose float is the group's, m ue: its quotients by D and D + 1
// are taken as the rules take them, each monotone in t (a ratio of affine
// functions, rounded). Elsewhere a low word x has a float of at least
// x (1 - 2^-24) and at most x (1 + 2^-24), and a quotient above
// rate_above rounds above the window (below rate_below, below it): each
// side affine in t, exact in double but for a few roundings each, which
// the factors 1 -+ 2^-50 cover. Either way the t where this holds are one
// stretch about any of them.
bool in_gap_for_sure(const entry_search &s, const low_word_region &r, std::uint64_t ue, const group_progression &g,
                     std::uint64_t d, std::uint64_t b, std::uint64_t sr, std::uint64_t t)
{
    constexpr double u = 1.0 / (1 << 24), slack = u / (1 << 26);  // 2^-24, 2^-50
    if (r.offset == 0) {
        const float x = static_cast<float>((g.p * t + g.j) * ue);
        const std::uint64_t duration = d + sr + b * t;
        return x / duration_as_float(duration) > s.win_hi && x / duration_as_float(duration + 1) < s.win_lo;
    }
    const double centre = static_cast<double>((g.p * t + g.j) * ue) - static_cast<double>(r.offset);
    const double bottom = centre - static_cast<double>(ue / 2), top = centre + static_cast<double>(ue / 2);
    const double duration = static_cast<double>(d + sr + b * t);
    return s.rate_below > 0 && bottom > 0 && bottom * (1 - u) * (1 - slack) > s.rate_above * duration * (1 + slack) &&
           top * (1 + u) * (1 + slack) < s.rate_below * (duration + 1) * (1 - slack);
}

// Whether the counts of the float e = centre may have a chosen total: the
// window test, then the scan itself, for a group wholly on one side of the
// words value from which the ratio holds (a failing scan settles the group
// for every duration, as in the walk).
bool group_may_have_total(search_state &st, const entry_search &s, std::uint64_t centre, std::uint64_t ue)
{
    const std::uint64_t ratio_at = static_cast<std::uint64_t>(s.score) + s.ratio_from;
    const std::uint64_t first = centre - ue / 2, last = centre + ue / 2;  // at most the group's counts
    if (first < ratio_at && last >= ratio_at)
        return true;
    const float e = static_cast<float>(centre);
    return window_may_hold(s, e) && chosen_total(st, s, e, first >= ratio_at);
}

// A progression of a stretch of the skip: the groups p t + j of the
// durations sr + b t, from t to t_end, and where it stops.
struct skip_candidate {
    std::uint64_t sr, j, t, t_end, unserved;
    bool passes;  // may pass at t
};
struct skip_stop {
    std::uint64_t index;  // sr + b t
    std::size_t i;
};
// Their room. Most stretches list a few progressions, which the ask's own
// small room on the stack holds; a stretch that lists more moves to the
// entry's room for as many as any stretch may list (skip_room, kept in the
// entry's state from its first such stretch on). Left uninitialized: a
// stretch counts its progressions from the start and reads only those.
constexpr std::size_t few_progressions = 32;
struct skip_room {
    skip_candidate cands[progression_storage];
    skip_stop order[progression_storage];
};

void skip_room_free::operator()(skip_room *room) const
{
    delete room;
}

namespace
{

struct progression_room {
    skip_candidate *cands;
    skip_stop *order;
    std::size_t size;
    std::unique_ptr<skip_room, skip_room_free> &entry_room;
};

// Room for more than the stretch's first n progressions, which fill the
// ask's own: the entry's, with those n moved there.
void make_room(progression_room &room, std::size_t n)
{
    if (!room.entry_room)
        room.entry_room.reset(new skip_room);
    skip_room &r = *room.entry_room;
    std::copy(room.cands, room.cands + n, r.cands);
    room.cands = r.cands;
    room.order = r.order;
    room.size = progression_storage;
}

// One ask of the skip: what each of its stretches works with. The runs'
// ends lie at d from_per_d - 2 and d to_per_d + 2, plus the region's offset.
struct skip_ask {
    search_state &st;
    const entry_search &s;
    const low_word_region &r;
    bool negative;
    double from_per_d, to_per_d;
    const budget &spend;
    const pacing &pace;
    progression_room &room;
};

// A stretch of the skip, from the duration d on in the runs' order: the
// durations sr + b t on from d for the residues sr < b and t in [0, len],
// whose runs touch the groups of unit ue (the counts' binade) p t + j for j
// between base_lo + sr rho_lo - t fall and base_hi + sr rho_hi + t rise,
// the runs' ends moving on by rho_lo and rho_hi groups a duration and by p
// give or take fall and rise a stride. Each residue's durations are settled
// up to sr + b last[sr] (the estimates' unit changes past it).
struct skip_stretch {
    std::uint64_t d, ue, b, p, len;
    double rho_lo, rho_hi, fall, rise, base_lo, base_hi;
    std::uint64_t last[stride_storage];
};

// The durations on from the stretch's d by index i = sr + b t, in the runs'
// order.
std::uint64_t duration_at(const skip_ask &k, const skip_stretch &x, std::uint64_t i)
{
    return k.negative ? x.d - i : x.d + i;
}

// Where first_maybe_served stopped: the first t that may be served, or the
// t it reached when its budget ran out.
struct served_from {
    std::uint64_t t;
    bool spent_out;
};

// The first t in [t0, t1] from which the group p t + j may be served by any
// duration (t1 + 1 when none is), for the duration sr + b t on from d in the
// runs' order; once the budget is spent, the t it reached. Along the edge
// of the runs a progression can pass the percentage and the floor for
// thousands of durations while its group lies in the runs' rounding margin
// and no duration serves it: may_be_served settles each t by a few
// divisions, as the walk would for the same group, and a stretch of t where
// the group lies below the runs by more than the rounding is passed over at
// once, on past t1 up to t_far.
served_from first_maybe_served(const skip_ask &k, const skip_stretch &x, const group_progression &g, std::uint64_t sr,
                               std::uint64_t t0, std::uint64_t t1, std::uint64_t t_far, const budget &spend)
{
    // Taken out of the ask and the stretch for the loop, which may count on
    // them staying put only so (the counts it stores might reach them, as
    // far as the compiler can tell).
    const entry_search &s = k.s;
    const low_word_region &r = k.r;
    const std::uint64_t ue = x.ue, d = x.d, b = x.b;
    const bool negative = k.negative;
    // Takes *t to the last t up to t_far where a test that holds at *t holds
    // on (each of below_run_for_sure and in_gap_for_sure holds on one
    // stretch of t about any t where it holds, which the gallop finds the
    // end of), and says whether that reaches t1.
    auto passed_to_end = [&](std::uint64_t *t, auto holds) {
        *t = first_true_near(k.st, *t + 1, t_far, [&](std::uint64_t y) { return !holds(y); }) - 1;
        return *t >= t1;
    };
    for (std::uint64_t t = t0; t <= t1; t++) {
        if (spend.spent_out())
            return {t, true};
        probe_step(k.st);
        auto below = [&](std::uint64_t y) { return below_run_for_sure(s, r, ue, g, d, b, sr, y); };
        if (!negative && below(t)) {
            if (passed_to_end(&t, below))
                return {t + 1, false};
            continue;
        }
        // The counts of the float m ue lie within half a unit of it, the
        // ends only for m even (ties go to the even neighbour).
        const std::uint64_t m = g.p * t + g.j, centre = m * ue, i = sr + b * t, half = ue / 2 - m % 2;
        if (!may_be_served(s, r, centre - half, centre + half, negative ? d - i : d + i, negative)) {
            auto in_gap = [&](std::uint64_t y) { return in_gap_for_sure(s, r, ue, g, d, b, sr, y); };
            if (!negative && in_gap(t) && passed_to_end(&t, in_gap))
                return {t + 1, false};
            continue;
        }
        if (group_may_have_total(k.st, s, centre, ue))
            return {t, false};
    }
    return {t1 + 1, false};
}

// The stride b: the fewest durations (up to max_stride) over which the runs
// move on by a whole p groups give or take 1 / 32 of a group (a progression
// widens by one group over 32 strides at most); false where none does.
bool choose_stride(double rho_lo, double rho_hi, std::uint64_t max_stride, skip_stretch *x)
{
    for (std::uint64_t stride = 1; stride <= max_stride; stride++) {
        const double w = static_cast<double>(stride), p_near = std::round(w * (rho_lo + rho_hi) / 2);
        const double f = std::max(0.0, p_near - w * rho_lo), g = std::max(0.0, w * rho_hi - p_near);
        if (p_near >= 1 && p_near < 1 << 23 && (f + g) * 32 <= 1) {
            x->b = stride;
            x->p = whole_in(p_near, 1, 1 << 23);
            x->fall = f;
            x->rise = g;
            return true;
        }
    }
    return false;
}

// The stretch of the skip from duration d, up to c_hi: at most grow
// progressions more than the runs' own width needs over a stride, in one
// binade of counts from 2^24 on; false where the skip does not apply there
// or the stretch would be too short to pay (under 32 durations).
bool stretch_at(const skip_ask &k, std::uint64_t d, std::uint64_t c_hi, double grow, skip_stretch *x)
{
    const entry_search &s = k.s;
    const double offset = static_cast<double>(k.r.offset);
    // Along the walk the ends of the runs move by these per duration.
    const double step_from = k.negative ? -k.from_per_d : k.from_per_d, step_to = k.negative ? -k.to_per_d : k.to_per_d;
    const double dd = static_cast<double>(d), from = dd * k.from_per_d - 2 + offset, to = dd * k.to_per_d + 2 + offset;
    if (from > static_cast<double>(c_hi) || !(from >= static_cast<double>(exact_below)))
        return false;
    const std::uint64_t c_first = whole_in(from, 0, c_hi);
    const int e_log2 = floor_log2(c_first);
    const std::uint64_t ue = 1ull << (e_log2 - 23);
    // Four units off either end of the binade, more than the run's 2
    // counts, half a unit and 0.51 need: every touched group has unit ue.
    if (c_first - 4 * ue < 1ull << e_log2 || e_log2 >= 40)
        return false;
    const double top = static_cast<double>(1ull << (e_log2 + 1)) - 4 * static_cast<double>(ue);
    const double unit = static_cast<double>(ue);
    x->rho_lo = step_from / unit;
    x->rho_hi = step_to / unit;
    if (!choose_stride(x->rho_lo, x->rho_hi, std::min(k.pace.max_stride, stride_storage), x))
        return false;
    const double stride = static_cast<double>(x->b), p_near = static_cast<double>(x->p);
    // A count's float is within half a unit of it; 0.01 more covers the
    // double errors of from / unit and of len fall and len rise (under
    // 2^-12 of a group).
    x->base_lo = from / unit - 0.51;
    x->base_hi = to / unit + 0.51;
    // The last duration, the last count and the binade's top end the
    // stretch (span counts durations).
    double span = grow * stride / (x->fall + x->rise);
    span = std::min(span, k.negative ? dd - 1 : static_cast<double>(s.duration_bound) - dd);
    span = std::min(span, (static_cast<double>(c_hi) - from) / step_from + 1);
    span = std::min(span, (top - to) / step_to);
    const double top_hi = x->base_hi + (stride - 1) * x->rho_hi;
    span = std::min(span, (static_cast<double>(1ull << 24) - 1 - top_hi) / ((x->rise + p_near) / stride) - stride);
    if (!(span >= 32))
        return false;
    // Duration i on from d (in the walk's order) is sr + b t for sr < b.
    x->len = whole_in((span - (stride - 1)) / stride, 0, s.duration_bound);
    x->d = d;
    x->ue = ue;
    for (std::uint64_t &l : x->last)
        l = x->len;
    return true;
}

// Each progression's first t from which its group may pass the percentage
// and the floor: estimate_stretch and first_floor_pass take turns (up to
// turns_per_progression) until they agree. Where estimate_stretch does not
// apply it sets *gave_up; where the estimates' unit changes it cuts
// x.last[sr]. For positive words the duration sr + b t on from d is the
// first of the counts not settled before it, for the floor's need.
std::uint64_t first_candidate(const skip_ask &k, skip_stretch &x, const group_progression &g, std::uint64_t sr,
                              std::uint64_t t, std::uint64_t t_end, bool *gave_up)
{
    const std::optional<floor_need> need = k.negative ? std::nullopt : floor_need_at(k.s.floor, x.d + sr - 1, x.b);
    for (int turns = 0; turns < k.pace.turns_per_progression; turns++) {
        const std::uint64_t upper = std::min(x.last[sr], t_end);
        if (t > upper)
            return t;
        std::uint64_t found, end;
        // Charged besides its own steps what setting up its bounds
        // costs: a stretch of thousands of progressions that each
        // settle at once must not be free to the budget.
        k.spend.charge(k.pace.progression_set_up);
        if (!estimate_stretch(k.st, k.s.factor, x.ue, g, t, upper, k.s.quotient_lo, k.s.quotient_hi, &found, &end,
                              need ? &*need : nullptr)) {
            *gave_up = true;
            return t;
        }
        if (end < upper)
            x.last[sr] = end;
        if (found > end)
            return end + 1;
        const std::uint64_t passes = first_floor_pass(k.st, k.s, k.r, k.negative, x.ue, g, found, end);
        if (passes == found)
            return found;
        t = passes;
    }
    return t;  // not settled further in its turns
}

// The t at which the progression j of residue sr lies between the runs'
// ends, [*first, *final]: j - lo_s >= t (b rho_lo - p) and j - hi_s <= t
// (b rho_hi - p), lo_s and hi_s the residue's ends at t = 0, one interval
// of t, widened by one on each side against the double rounding of room /
// slope. A slope of 0 bounds nothing: it is -fall or -rise exactly, so
// [j_lo, j_hi] is then bounded by ceil(lo_s) or floor(hi_s), and the room
// is not negative. The interval holds a t for every j from j_lo to j_hi:
// the ends lo_s + t (b rho_lo - p) <= hi_s + t (b rho_hi - p) move linearly
// and stay in order over [0, len] (every run of the stretch holds its
// counts), so the ranges between them make up the whole of [least lo, most
// hi], which j_lo and j_hi are. A j the doubles put a hair past an end
// (outside the runs: the ends are 0.01 of a group wider than they need be)
// may get *first past *final, or both at len: it is then asked at len or
// not at all (first_candidate answers past t_end at once, and it is never
// queued), and needs no test of its own.
void progression_reach(const skip_stretch &x, double j, double lo_s, double hi_s, std::uint64_t *first,
                       std::uint64_t *final)
{
    const double stride = static_cast<double>(x.b), p_near = static_cast<double>(x.p);
    double t_lo = 0, t_hi = static_cast<double>(x.len);
    auto at_most = [&](double slope, double room) {  // t slope <= room
        if (slope > 0)
            t_hi = std::min(t_hi, room / slope + 1);
        else if (slope < 0)
            t_lo = std::max(t_lo, room / slope - 1);
    };
    at_most(stride * x.rho_lo - p_near, j - lo_s);
    at_most(p_near - stride * x.rho_hi, hi_s - j);
    *first = whole_in(std::floor(t_lo), 0, x.len);
    *final = whole_in(std::ceil(t_hi), 0, x.len);
}

// The least progression of residue sr, over the stretch. base_lo is at
// least 2^23 - 0.51 (the runs start at 2^k or more, in units of 2^(k - 23))
// and len fall at most the span's growth, so only a span of 2^23 or more
// could take it below 0, which no pacing gives: list_progressions' test of
// it is kept as the guard of j's conversion.
double least_progression(const skip_stretch &x, std::uint64_t sr)
{
    return std::ceil(x.base_lo + static_cast<double>(sr) * x.rho_lo - static_cast<double>(x.len) * x.fall);
}

// How the listing of a stretch's progressions ended: every one listed; the
// skip declining at once (a progression below 0, or one that may pass
// within the nearest few durations); or given up for the storage, the
// budget or a progression whose percentage could not be asked.
enum class listing { listed, declined, given_up };

// The progressions of the stretch into the storage (*count of them), each
// asked as it is found (first_candidate), residue by residue: one that
// gives up or may pass within the nearest few durations ends the ask, and
// most asks that do not pay end at their first, before the rest are found.
listing list_progressions(const skip_ask &k, skip_stretch &x, std::size_t *count)
{
    std::size_t n = 0;
    bool gave_up = false;
    // None below 0, checked for every residue before any is asked.
    for (std::uint64_t sr = 0; sr < x.b; sr++)
        if (!(least_progression(x, sr) >= 0))
            return listing::declined;
    for (std::uint64_t sr = 0; sr < x.b; sr++) {
        const double lo_s = x.base_lo + static_cast<double>(sr) * x.rho_lo;
        const double hi_s = x.base_hi + static_cast<double>(sr) * x.rho_hi;
        const double j_lo = least_progression(x, sr);
        const double j_hi = std::floor(hi_s + static_cast<double>(x.len) * x.rise);
        const std::uint64_t j_last = j_hi >= j_lo ? whole_in(j_hi, 0, UINT64_MAX - 1) : 0;
        for (std::uint64_t j = whole_in(j_lo, 0, UINT64_MAX); j_hi >= j_lo && j <= j_last; j++) {
            std::uint64_t t, t_end;
            progression_reach(x, static_cast<double>(j), lo_s, hi_s, &t, &t_end);
            if (n == std::min(k.pace.max_progressions, progression_storage) || k.spend.spent_out())
                return listing::given_up;
            if (n == k.room.size)
                make_room(k.room, n);
            skip_candidate &c = k.room.cands[n++];
            c = {sr, j, first_candidate(k, x, {x.p, j}, sr, t, t_end, &gave_up), t_end, 0, false};
            if (gave_up)
                return listing::given_up;
            if (sr + x.b * c.t <= k.pace.nearest_stop && c.t <= std::min(x.last[sr], t_end) &&
                first_maybe_served(k, x, {x.p, j}, sr, c.t, c.t, c.t, budget(k.st, UINT64_MAX)).t == c.t)
                return listing::declined;
        }
    }
    *count = n;
    return listing::listed;
}

// Then whether the group is served at all, taking the progression that
// stops first each time (in the walk's order of durations) and testing its
// durations only up to where the next one stops; the percentage and the
// floor are asked again once a progression has gone some durations
// unserved (two in the runs' margins would otherwise take turns, one
// duration each). Gives the index sr + b t of the first stop where some
// group may pass, or UINT64_MAX where none does up to the settled ends;
// once the budget `tests` is spent the stop reached stands.
std::uint64_t first_passing_stop(const skip_ask &k, skip_stretch &x, std::size_t n, const budget &tests)
{
    skip_candidate *const cands = k.room.cands;
    const std::uint64_t b = x.b, p = x.p;  // for the loop, as in first_maybe_served
    auto index_of = [&](const skip_candidate &c) { return c.sr + b * c.t; };
    auto open = [&](const skip_candidate &c) { return c.t <= std::min(x.last[c.sr], c.t_end); };
    // The open progressions by where they stop, the first asked first (the
    // earlier one where two stop at the same duration): a heap, as the
    // progressions in the runs' margins take many short turns. A
    // progression is queued only while open, and stays so while queued: its
    // t moves only once it is taken off, and last[] is settled by now (see
    // first_candidate's asks below).
    skip_stop *const order = k.room.order;
    std::size_t queued = 0;
    const auto after = [](const skip_stop &u, const skip_stop &v) {
        return u.index > v.index || (u.index == v.index && u.i > v.i);
    };
    auto enqueue = [&](std::size_t i) {
        order[queued++] = {index_of(cands[i]), i};
        std::push_heap(order, order + queued, after);
    };
    for (std::size_t i = 0; i < n; i++)
        if (open(cands[i]))
            enqueue(i);
    while (queued > 0) {
        const std::size_t at = order[0].i;
        std::pop_heap(order, order + queued--, after);
        const std::uint64_t next = queued == 0 ? UINT64_MAX : order[0].index;
        skip_candidate &c = cands[at];
        // Every progression has gone past the stop of one that may pass.
        if (c.passes)
            return index_of(c);
        const group_progression g{p, c.j};
        // Each turn goes some durations of its own on, past the next stop
        // if need be: in the runs' margins the stops lie close, and a stop
        // found past the next is kept for its turn.
        const std::uint64_t t_next = next == UINT64_MAX ? x.len : std::max(c.t, (next - c.sr) / b);
        const std::uint64_t t1 = std::min({std::max(t_next, c.t + k.pace.durations_per_stop), x.last[c.sr], c.t_end});
        const served_from reached = first_maybe_served(k, x, g, c.sr, c.t, t1, std::min(x.last[c.sr], c.t_end), tests);
        const std::uint64_t served = reached.t;
        if (reached.spent_out || (served <= t1 && c.sr + b * served <= next))
            return std::min(c.sr + b * served, next);
        if (served <= t1) {
            c.t = served;
            c.passes = true;
            enqueue(at);
            continue;
        }
        c.unserved += served - c.t;
        c.t = served;
        // Asked again from a t within the stretch of equal estimate units
        // its first ask found, the progression's estimate_stretch keeps
        // that unit (the estimates only grow), and so its slopes and their
        // fit, and its estimates stay in [1, 2^64) (e below 2^40, and a
        // positive factor is at least 2^-24), and its window, which only
        // widens as t grows, stays as wide: it neither gives up nor cuts
        // last[] where its first ask did not.
        if (c.unserved >= k.pace.unserved_before_asking_again) {
            c.unserved = 0;
            bool gave_up = false;
            c.t = first_candidate(k, x, g, c.sr, served, c.t_end, &gave_up);
        }
        if (open(c))
            enqueue(at);
    }
    return UINT64_MAX;
}

// The last index settled: each residue's durations are settled up to
// sr + b last[sr], so the first one not settled is the least of
// sr + b (last[sr] + 1).
std::uint64_t settled_through(const skip_stretch &x)
{
    std::uint64_t settled = UINT64_MAX;
    for (std::uint64_t sr = 0; sr < x.b; sr++)
        settled = std::min(settled, sr + x.b * (x.last[sr] + 1) - 1);
    return settled;
}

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
//
// The quotients' rounding bounds are missing only for an error percent of
// minus infinity (every finite one has q_hi below the largest float). The
// pacer asks the skip only where the walk's passes hand back at the end of
// a run, and for minus infinity they decline at once (inv_factor is 0).
// Asked alone all the same, the stretch's first progression gives up, as
// estimate_stretch does for the infinite factor, and the answer is d.
//
// An ask that does not pay soon is given up, at the stretch it reached. A
// stretch that holds no candidate doubles the span of the next (up to
// most_span times the least) where asking the progressions took at least
// half its cost, and one that does halves it: where candidates are rare,
// longer stretches cost fewer asks of each progression. A stretch is begun
// only where the budget left may cover it, at the cost per span of the last
// one settled (its span cut down to fit, for an ask's first), and an ask
// given up before it settled one halves the span.
std::uint64_t next_duration_candidate(const skip_ask &k, std::uint64_t d, std::uint64_t c_hi, skip_memory &mem)
{
    const budget &spend = k.spend;
    for (int stretches = 0;
         stretches < k.pace.stretches_per_ask && d >= 1 && d <= k.s.duration_bound && !spend.spent_out(); stretches++) {
        const std::uint64_t stretch_from = spend.spent();
        const double left = static_cast<double>(spend.left());
        if (mem.cost * mem.span > left) {
            if (stretches > 0)
                break;
            mem.span = std::max(1.0, left / mem.cost);
        }
        const double grow = mem.span;
        turn_step(k.st);
        skip_stretch x;
        if (!stretch_at(k, d, c_hi, grow, &x))
            return d;
        std::size_t n = 0;
        const listing listed = list_progressions(k, x, &n);
        if (listed == listing::declined)
            return d;
        if (listed == listing::given_up) {
            if (stretches == 0)
                mem.span = std::max(1.0, mem.span / 2);
            return d;
        }
        const std::uint64_t set_up = spend.spent() - stretch_from;
        // The tests may spend as much as asking the progressions took, past
        // the budget if need be: what that bought is not thrown away.
        const budget tests(k.st, std::max(spend.left(), set_up));
        const std::uint64_t best = first_passing_stop(k, x, n, tests);
        const std::uint64_t settled = settled_through(x);
        if (best <= settled) {
            mem.span = std::max(1.0, grow / 2);
            return duration_at(k, x, best);
        }
        d = k.negative ? (d > settled + 1 ? d - settled - 1 : 0) : d + settled + 1;
        const std::uint64_t cost = spend.spent() - stretch_from;
        mem.cost = static_cast<double>(cost) / grow;
        if (2 * set_up >= cost)
            mem.span = std::min(grow * 2, k.pace.most_span);
    }
    return d;
}

}  // namespace

// Asked at c, from the first run reaching c (first_run_reaching): every
// count from c on has a first duration from there on in the runs' order,
// and next_duration_candidate answers the first duration from there whose
// run may hold a count that can pass. A count before that run's start lies
// outside it and every later run, so its first duration, if it has one,
// comes before that duration: it fails.
[[gnu::flatten]] std::uint64_t pass_durations_in_step(const rule_out_context &cx, std::uint64_t c, budget &spend)
{
    const duration_runs &w = cx.runs;
    if (!w.usable)
        return c;
    const std::uint64_t d = first_run_reaching(w, c);  // not 0 within the piece
    skip_candidate few_cands[few_progressions];
    skip_stop few_order[few_progressions];
    progression_room room{few_cands, few_order, few_progressions, cx.st.skip_progressions};
    const skip_ask ask{cx.st, cx.s, *cx.p.region, w.negative, w.from_per_d, w.to_per_d, spend, cx.pace, room};
    const std::uint64_t next = next_duration_candidate(ask, d, cx.p.last, cx.memory.skip);
    if (w.negative ? next >= d : next <= d)
        return c;
    if (w.negative ? next == 0 : next > w.bound)
        return cx.p.last + 1;
    return whole_in(std::ceil(w.from(next)), c, cx.p.last + 1);
}

}  // namespace recon
