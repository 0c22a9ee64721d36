#include "cli/ParticleTable.h"

#include "support/Guards.h"

#include <array>
#include <charconv>

namespace qel::cli {

namespace {

template <typename Number> void append(std::string& text, Number value)
{
    std::array<char, 32> buffer {};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    text.append(buffer.data(), error == std::errc() ? end : buffer.data());
}

} // namespace

std::string particleTable(
    const QelBlobResults& results, std::string_view headerEnd, std::span<const std::string> rowEnds)
{
    std::string text = "number,area,left,top,right,bottom,centroid_x,centroid_y";
    text += headerEnd;
    text += "\r\n";
    std::int32_t count = 0;
    if (!resumeOnError([&] { count = results.Count(); }))
        return text;
    // A row that cannot be made is left out; the rows after it are still written.
    for (std::int32_t i = 0; i < count; ++i) {
        resumeOnError([&] {
            const BlobResult& result = results.Item(i);
            std::string row;
            append(row, i + 1);
            auto field = [&row](auto value) {
                row += ',';
                append(row, value);
            };
            field(result.area);
            field(result.left);
            field(result.top);
            field(result.right);
            field(result.bottom);
            field(result.centroidX);
            field(result.centroidY);
            if (std::size_t(i) < rowEnds.size())
                row += rowEnds[std::size_t(i)];
            text += row;
            text += "\r\n";
        });
    }
    return text;
}

} // namespace qel::cli
