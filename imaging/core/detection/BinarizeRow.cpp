#include "imaging/core/detection/BinarizeRow.h"

#include <bit>
#include <cstring>

#include <immintrin.h>

static_assert(std::endian::native == std::endian::little,
    "two-level rows are little-endian words; the packing below relies on it");

namespace qel {

namespace {

// The rows are byte buffers; memcpy keeps the word store free of aliasing doubts and compiles
// to one move.
inline void storeWord(std::uint8_t* packed, std::int32_t index, std::uint64_t word)
{
    std::memcpy(packed + 8 * std::size_t(index), &word, sizeof word);
}

// a >= t for unsigned bytes is max(a, t) == a; movemask then turns the byte masks into one
// bit per pixel, in pixel order, which is exactly the packed layout.
std::uint64_t packSse2(const std::uint8_t* grey, __m128i threshold)
{
    std::uint64_t word = 0;
    for (int part = 0; part < 4; ++part) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey + 16 * part));
        const __m128i atOrAbove = _mm_cmpeq_epi8(_mm_max_epu8(v, threshold), v);
        word |= std::uint64_t(std::uint32_t(_mm_movemask_epi8(atOrAbove)) & 0xFFFFu) << (16 * part);
    }
    return word;
}

} // namespace

void binarizeRowSse2(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold)
{
    const __m128i t = _mm_set1_epi8(char(threshold));
    const std::int32_t wholeWords = width / 64;
    for (std::int32_t k = 0; k < wholeWords; ++k)
        storeWord(packed, k, packSse2(grey + 64 * k, t));
    if (const std::int32_t rest = width % 64) {
        // The tail goes through a zero-padded copy so that no load reads past the row.
        alignas(16) std::uint8_t tail[64] = {};
        std::memcpy(tail, grey + 64 * wholeWords, std::size_t(rest));
        storeWord(packed, wholeWords, packSse2(tail, t) & ((std::uint64_t(1) << rest) - 1));
    }
}

namespace {

__attribute__((target("avx2"))) std::uint64_t packAvx2(const std::uint8_t* grey, __m256i threshold)
{
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(grey + 32));
    const __m256i lowMask = _mm256_cmpeq_epi8(_mm256_max_epu8(low, threshold), low);
    const __m256i highMask = _mm256_cmpeq_epi8(_mm256_max_epu8(high, threshold), high);
    return std::uint64_t(std::uint32_t(_mm256_movemask_epi8(lowMask)))
        | (std::uint64_t(std::uint32_t(_mm256_movemask_epi8(highMask))) << 32);
}

} // namespace

__attribute__((target("avx2"))) void binarizeRowAvx2(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold)
{
    const __m256i t = _mm256_set1_epi8(char(threshold));
    const std::int32_t wholeWords = width / 64;
    for (std::int32_t k = 0; k < wholeWords; ++k)
        storeWord(packed, k, packAvx2(grey + 64 * k, t));
    if (const std::int32_t rest = width % 64) {
        alignas(32) std::uint8_t tail[64] = {};
        std::memcpy(tail, grey + 64 * wholeWords, std::size_t(rest));
        storeWord(packed, wholeWords, packAvx2(tail, t) & ((std::uint64_t(1) << rest) - 1));
    }
}

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

namespace {

using RowFunction = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t, std::uint8_t);

RowFunction bestRowFunction()
{
    return cpuHasAvx2() ? binarizeRowAvx2 : binarizeRowSse2;
}

} // namespace

void binarizeRow(
    const std::uint8_t* grey, std::uint8_t* packed, std::int32_t width, std::uint8_t threshold)
{
    // Chosen once; the function-local static is initialised thread-safely and never changes.
    static const RowFunction rowFunction = bestRowFunction();
    rowFunction(grey, packed, width, threshold);
}

} // namespace qel
