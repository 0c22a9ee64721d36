#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qel {

// Boundary k of the area classes, by the boundary formula: B(k) = P(k) / N + minimum, where
// P(k) = (maximum - minimum) * k is a signed 32-bit product, the division and the addition
// are done in double precision and the sum is rounded to the nearest integer, an exact half
// going to the even neighbour. Nothing when the product (or the rounded sum) does not fit a
// signed 32-bit integer: such a boundary is not computed. Needs divisions > 0.
std::optional<std::int32_t> classBoundary(
    std::int64_t k, std::int32_t divisions, std::int32_t minimumArea, std::int32_t maximumArea);

// B(0) to B(N). A boundary the formula cannot compute stays 0; since the product grows with k,
// every boundary after the first such one stays 0 too. Needs divisions > 0; throws
// std::bad_alloc when N + 1 boundaries do not fit in memory.
std::vector<std::int32_t> classBoundaries(
    std::int32_t divisions, std::int32_t minimumArea, std::int32_t maximumArea);

// The class counts C(0) to C(N-1) for boundaries B(0) to B(N): class k counts the areas a with
// B(k) <= a < B(k + 1). The result is exactly that of testing every area against every
// class, for any boundaries, sorted or not (NaN areas fall in no class); the work is a binary
// search per area and per run of non-decreasing boundaries, instead of one test per class.
// Throws std::bad_alloc when the counts do not fit in memory.
std::vector<std::int32_t> countByClass(
    std::span<const std::int32_t> boundaries, std::span<const double> areas);

} // namespace qel
