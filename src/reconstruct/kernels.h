// Integer kernels: whole numbers between bounds that move with a parameter.
#ifndef SCORE_CONVERT_RECONSTRUCT_KERNELS_H
#define SCORE_CONVERT_RECONSTRUCT_KERNELS_H

#include "reconstruct/bits.h"

namespace recon {

// (slope m + offset) / den: a bound on whole numbers that moves with m.
struct affine_bound {
    std::uint64_t slope;
    std::int64_t offset;
    std::uint64_t den;
};

// The groups e = m ue looked at, m = p t + j for t in a stretch: t is m
// itself (p = 1, j = 0) or a duration whose run holds group p t + j.
struct group_progression {
    std::uint64_t p, j;
};

// f(m) as a bound on t, for m = p t + j; nothing where its slope or offset
// would leave 64 bits.
inline std::optional<affine_bound> along(const affine_bound &f, const group_progression &g)
{
    std::uint64_t slope, shift;
    std::int64_t offset;
    if (__builtin_mul_overflow(f.slope, g.p, &slope) || __builtin_mul_overflow(f.slope, g.j, &shift) ||
        shift >> 63 != 0 || __builtin_add_overflow(f.offset, static_cast<std::int64_t>(shift), &offset))
        return std::nullopt;
    return affine_bound{slope, offset, f.den};
}

// Whether f can be counted in 64-bit integers for every m in [m0, m_top]:
// the kernels below add slope m, offset and den - 1 in signed 64 bits, and
// sum floor((slope i + b) / den) over up to m_top - m0 + 1 terms with b
// below den, which needs den times one more term than that below 2^64.
bool fits_between(const affine_bound &f, std::uint64_t m0, std::uint64_t m_top);

std::uint64_t first_with_whole_between(search_state &st, std::uint64_t m0, std::uint64_t m1, std::uint64_t a,
                                       std::uint64_t b, std::uint64_t c, std::uint64_t d);
bool dyadic_ratio(search_state &st, double x, int scale_log2, std::uint64_t *p, std::uint64_t *q, int bits = 39);
std::uint64_t floor_sum(search_state &st, std::uint64_t n, std::uint64_t m, std::uint64_t a, std::uint64_t b);
std::uint64_t bound_sum(search_state &st, const affine_bound &f, std::uint64_t m0, std::uint64_t n, bool round_up);
std::uint64_t first_in_strip(search_state &st, std::uint64_t m0, std::uint64_t m1, const affine_bound &lo,
                             const affine_bound &hi, std::uint64_t max_steps = UINT64_MAX);
void linear_above(double slope, double offset, double threshold, std::uint64_t p0, std::uint64_t p1, std::uint64_t *lo,
                  std::uint64_t *hi);
std::uint64_t first_in_piece(search_state &st, std::uint64_t p0, std::uint64_t p1, const affine_bound &lower,
                             const affine_bound &upper, std::uint64_t max_steps = UINT64_MAX);

}  // namespace recon

#endif
