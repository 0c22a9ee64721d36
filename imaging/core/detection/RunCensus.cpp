#include "imaging/core/detection/RunCensus.h"

#include <algorithm>

namespace qel {

namespace {

// The runs of `below` that touch a pixel of `above` (8-connected), over a whole row.
//
// The pixels of `below` that touch `above` are seeds = below & (above dilated by one pixel to
// each side). Seen as one long number, below + seeds carries out of exactly the runs of below
// that hold a seed: a run of ones from bit a to bit b plus seeds inside it is at least 2^(b+1)
// and below 2^(b+2), so it sets bit b+1, which is clear in below (the run ends there), and the
// carry stops. A run without a seed stays as it is. So the touching runs are the bits of
// (below + seeds) & ~below, plus the carry out of the last word when a run ends at the row's
// last bit. The addition runs over the words with their carries.
class TouchingRuns {
public:
    void add(std::uint64_t below, std::uint64_t seeds)
    {
        const std::uint64_t sum = below + seeds;
        const std::uint64_t withCarry = sum + m_carry;
        m_carry = std::uint64_t(sum < below) | std::uint64_t(withCarry < sum);
        m_count += std::size_t(__builtin_popcountll(withCarry & ~below));
    }
    std::size_t count() const { return m_count + std::size_t(m_carry); }

private:
    std::uint64_t m_carry = 0;
    std::size_t m_count = 0;
};

// Inlined into both versions below, so that the population count becomes the POPCNT
// instruction where the processor has one.
[[gnu::always_inline]] inline RunCensus countRuns(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    RunCensus census;
    const std::uint8_t* above = nullptr;
    for (std::int32_t y = top; y < top + rows; ++y) {
        const std::uint8_t* row = image.row(y);
        std::uint64_t carry = 0;
        std::size_t edges = 0;
        TouchingRuns touching;
        std::uint64_t aboveLeft = 0; // the word of the row above left of the current one
        std::uint64_t aboveHere = above ? words.word(above, words.firstWord) : 0;
        for (std::int32_t k = words.firstWord; k <= words.lastWord; ++k) {
            const std::uint64_t word = words.word(row, k);
            edges += std::size_t(__builtin_popcountll(WindowRowWords::edges(word, carry)));
            if (above) {
                const std::uint64_t aboveRight = k < words.lastWord ? words.word(above, k + 1) : 0;
                const std::uint64_t dilated = aboveHere | (aboveHere << 1) | (aboveLeft >> 63)
                    | (aboveHere >> 1) | (aboveRight << 63);
                touching.add(word, word & dilated);
                aboveLeft = aboveHere;
                aboveHere = aboveRight;
            }
        }
        const std::size_t runs = (edges + 1) / 2; // the last run may be closed by the window
        census.runs += runs;
        census.newLabels += runs - touching.count();
        census.widestRow = std::max(census.widestRow, runs);
        above = row;
    }
    return census;
}

__attribute__((target("popcnt"))) RunCensus countRunsWithPopcnt(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    return countRuns(image, top, rows, words);
}

RunCensus countRunsPortably(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    return countRuns(image, top, rows, words);
}

} // namespace

RunCensus runCensusOf(
    const ImageData& image, std::int32_t top, std::int32_t rows, const WindowRowWords& words)
{
    static const bool hasPopcnt = __builtin_cpu_supports("popcnt");
    return hasPopcnt ? countRunsWithPopcnt(image, top, rows, words)
                     : countRunsPortably(image, top, rows, words);
}

} // namespace qel
