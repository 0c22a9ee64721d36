#pragma once

#include "imaging/core/QelRect.h"

#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
    "two-level rows are little-endian words; the run cutting relies on it");

namespace qel {

// The two-level words of a window row, object pixels set, outside the window clear. The
// window must not be empty (its bounds give the masks).
class WindowRowWords {
public:
    // invert: all ones when the object pixels are the clear bits, else zero.
    WindowRowWords(const PixelWindow& window, std::uint64_t invert)
        : firstWord(window.left / 64)
        , lastWord(window.right / 64)
        , right(window.right)
        , m_firstMask(~std::uint64_t(0) << (window.left % 64))
        , m_lastMask(~std::uint64_t(0) >> (63 - window.right % 64))
        , m_invert(invert)
    {
    }

    std::uint64_t word(const std::uint8_t* row, std::int32_t k) const
    {
        std::uint64_t word = load(row, k);
        if (k == firstWord)
            word &= m_firstMask;
        if (k == lastWord)
            word &= m_lastMask;
        return word;
    }

    // Calls visit(k, word(row, k)) for the row's words, left to right; the masks are applied
    // to the first and the last word only, outside the loop.
    template <typename Visit>
    [[gnu::always_inline]] void forEachWord(const std::uint8_t* row, Visit&& visit) const
    {
        if (firstWord == lastWord) {
            visit(firstWord, load(row, firstWord) & m_firstMask & m_lastMask);
            return;
        }
        visit(firstWord, load(row, firstWord) & m_firstMask);
        for (std::int32_t k = firstWord + 1; k < lastWord; ++k)
            visit(k, load(row, k));
        visit(lastWord, load(row, lastWord) & m_lastMask);
    }

    // The last column of the run of object pixels that starts at `first` (inside the window).
    // The two words from `first` on cover the runs of up to 64 pixels without a branch that
    // depends on where the run ends.
    std::int32_t lastOfRunFrom(const std::uint8_t* row, std::int32_t first) const
    {
        const std::int32_t k = first / 64;
        const std::int32_t shift = first % 64;
        const std::uint64_t next = k < lastWord ? word(row, k + 1) : 0;
        const std::uint64_t object = (word(row, k) >> shift) | ((next << 1) << (63 - shift));
        if (~object != 0)
            return first + std::countr_zero(~object) - 1;
        // A run that starts on the last word's first bit and fills it ends with the window:
        // there is no word k + 1 to read.
        if (k == lastWord)
            return right;
        // Longer runs: on from the 64th pixel (in word k + 1, inside the window), a word at a
        // time.
        std::int32_t j = k + 1;
        std::int32_t at = first + 64;
        std::uint64_t clear = ~word(row, j) >> shift;
        while (clear == 0) {
            if (++j > lastWord)
                return right;
            at = 64 * j;
            clear = ~word(row, j);
        }
        return at + std::countr_zero(clear) - 1;
    }

    // A run starts where a pixel is set and its left neighbour is not, and ends before the next
    // pixel that is clear; both are the set bits of word ^ (word << 1 | carry), which alternate
    // start, end, start, ... carry is the last pixel of the word before.
    static std::uint64_t edges(std::uint64_t word, std::uint64_t& carry)
    {
        const std::uint64_t edges = word ^ ((word << 1) | carry);
        carry = word >> 63;
        return edges;
    }

    const std::int32_t firstWord;
    const std::int32_t lastWord;
    const std::int32_t right; // the window's last column, which closes a run still open
private:
    std::uint64_t load(const std::uint8_t* row, std::int32_t k) const
    {
        std::uint64_t word;
        std::memcpy(&word, row + 8 * std::size_t(k), sizeof word);
        return word ^ m_invert;
    }

    std::uint64_t m_firstMask;
    std::uint64_t m_lastMask;
    std::uint64_t m_invert;
};

// Calls emit(first, last) for each run of the row's object pixels inside the window, left to
// right (image columns, inclusive). Count-trailing-zeros walks the edges of each word without
// looking at single pixels.
template <typename Emit>
[[gnu::always_inline]] inline void forEachRunOfRow(
    const std::uint8_t* row, const WindowRowWords& words, Emit&& emit)
{
    std::uint64_t carry = 0;
    bool inRun = false;
    std::int32_t start = 0;
    words.forEachWord(row, [&](std::int32_t k, std::uint64_t word) {
        std::uint64_t edges = WindowRowWords::edges(word, carry);
        const std::int32_t base = 64 * k;
        while (edges != 0) {
            const std::int32_t at = base + std::countr_zero(edges);
            edges &= edges - 1;
            if (!inRun)
                start = at;
            else
                emit(start, at - 1);
            inRun = !inRun;
        }
    });
    if (inRun)
        emit(start, words.right);
}

} // namespace qel
