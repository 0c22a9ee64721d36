/*
 * Checks and clamps the numbers entered for a measurement and words the messages shown to the
 * operator. A check returns the message that stops the run, or nothing; clampThreshold refuses no
 * value but moves it into range.
 */
#include "measurement/MeasurementParameters.h"

#include <string>

namespace qel {

namespace {

MeasurementMessage error(std::string prompt)
{
    return {std::move(prompt), true, "Error"};
}

} // namespace

std::optional<MeasurementMessage> checkDivisions(std::int32_t divisions)
{
    if (divisions < 2)
        return error("Number of division should specify two or more numerical values.");
    return std::nullopt;
}

std::optional<MeasurementMessage> checkAreaLimits(
    std::int32_t minimumArea, std::int32_t maximumArea)
{
    if (minimumArea < 1)
        return error("The minimum area should set up one or more numerical values.");
    // Equal limits are refused too: 5 and 5 stop here, 5 and 6 pass.
    if (minimumArea >= maximumArea)
        return error("Please set up to become the minimum area < maximum area.");
    return std::nullopt;
}

MeasurementMessage imageDepthMessage()
{
    return {"Image BPP=1 / other than eight were inputted.", false, "Input image error"};
}

MeasurementMessage analyserErrorMessage(std::int32_t code)
{
    return error("Error:" + std::to_string(code));
}

// -3 gives 0 with " 0", 300 gives 255 with " 255"; 255 itself passes unchanged, without a text.
ClampedThreshold clampThreshold(std::int32_t threshold)
{
    // A written-back number that is not negative carries one leading blank.
    if (threshold < 0)
        return {0, " 0"};
    if (threshold > 255)
        return {255, " 255"};
    return {threshold, std::nullopt};
}

} // namespace qel
