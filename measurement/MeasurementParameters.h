#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qel {

// A message of the measurement, as the operator sees it: a prompt, an icon and a title. The
// texts are UTF-8 (they are plain ASCII).
struct MeasurementMessage {
    std::string prompt;
    bool exclamation = true; // false: no icon
    std::string title;
    friend bool operator==(const MeasurementMessage&, const MeasurementMessage&) = default;
};

// The parameter checks. Each gives the message that stops the measurement, or nothing when
// the value is accepted.
std::optional<MeasurementMessage> checkDivisions(std::int32_t divisions);
// Both limits are read before either is tested; the minimum is tested first.
std::optional<MeasurementMessage> checkAreaLimits(
    std::int32_t minimumArea, std::int32_t maximumArea);

// The image message, for an original image that is neither 8 bits deep nor two-level.
MeasurementMessage imageDepthMessage();
// The analyser's error code as the operator sees it: "Error:" and the code, no blank.
MeasurementMessage analyserErrorMessage(std::int32_t code);

// The binarization threshold, clamped to 0..255. When clamping changed the value, the text to
// write back into the threshold box (the value with one leading blank); otherwise the box keeps
// its text.
struct ClampedThreshold {
    std::int32_t value = 0;
    std::optional<std::string> textWrittenBack;
};
ClampedThreshold clampThreshold(std::int32_t threshold);

} // namespace qel
