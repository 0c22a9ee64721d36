#pragma once

#include <gst/video/video.h>

#include <array>
#include <cstdint>
#include <string_view>

namespace qel {

// Camera frames reach the image as full-range grey, 0 black to 255 white, so that a threshold
// set on bitmap files holds for camera images too.
//
// videoconvert takes the luma of a YUV frame as it is into GRAY8. YUV video keeps its luma in
// the video range (black 16, white 235) unless its colorimetry says full range (JPEG, for
// one); grey and RGB formats are full range already, as grey cameras deliver them. GStreamer's
// test pattern is the exception: it paints its grey formats in the video range too, which
// greyInVideoRange says.
bool carriesVideoRangeLuma(const GstVideoInfo& sourceFormat, bool greyInVideoRange);

// Whether a source element paints its grey formats in the video range (videotestsrc).
bool paintsGreyInVideoRange(std::string_view sourceElement);

// The table that stretches video-range luma to full range: 16..235 to 0..255, rounded to the
// nearest level, what lies outside clamped.
const std::array<std::uint8_t, 256>& videoRangeToFullRange();

} // namespace qel
