/*
 * Decides from a frame's format and its source element whether luma needs stretching, and supplies
 * the lookup table that does it.
 */
#include "imaging/core/camera/VideoLumaRange.h"

namespace qel {

bool carriesVideoRangeLuma(const GstVideoInfo& sourceFormat, bool greyInVideoRange)
{
    if (GST_VIDEO_INFO_IS_GRAY(&sourceFormat))
        return greyInVideoRange;
    // An unknown colour range counts as video range; RGB yields false.
    return GST_VIDEO_INFO_IS_YUV(&sourceFormat)
        && sourceFormat.colorimetry.range != GST_VIDEO_COLOR_RANGE_0_255;
}

bool paintsGreyInVideoRange(std::string_view sourceElement)
{
    return sourceElement == "videotestsrc";
}

const std::array<std::uint8_t, 256>& videoRangeToFullRange()
{
    // Built once, on the first call; the returned reference stays valid afterwards.
    static const auto table = [] {
        std::array<std::uint8_t, 256> levels {};
        for (int luma = 0; luma < 256; ++luma) {
            // (luma - 16) * 255 / 219, rounded half up in integers.
            const int stretched = ((luma - 16) * 255 * 2 + 219) / (219 * 2);
            // Clamping precedes the narrowing cast: luma 20 gives 2259 / 438 = 5, but 255 would
            // give 278 and wrap to 22.
            levels[std::size_t(luma)] = std::uint8_t(luma <= 16 ? 0
                    : luma >= 235                               ? 255
                                                                : stretched);
        }
        return levels;
    }();
    return table;
}

} // namespace qel
