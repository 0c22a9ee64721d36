/*
 * Builds the measurement options from the keyword arguments of a Python call, checking the values
 * that need a form or range of their own and copying the others as they come. A bad value leaves
 * as a ValueError whose text begins with the argument's name, and then no options are returned.
 * Where None is accepted, it selects the whole image for the area and leaves the options' own
 * default for the scale and the geometric classes.
 */
#include "MeasurementSettings.h"

#include "measurement/GeometricClasses.h"

#include <pybind11/stl.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace qel::python {

namespace py = pybind11;

namespace {

std::string lowercase(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for bytes above 127, hence the unsigned char.
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

QelRect processAreaFrom(const py::object& value)
{
    if (value.is_none())
        return ImageMeasurementOptions::wholeImage();
    std::vector<double> corners;
    // A value that does not convert leaves `corners` empty, so a wrong type and a wrong length
    // both end in the one message below: (0, 0, 10) has size 3, a single number has size 0.
    try {
        corners = value.cast<std::vector<double>>();
    } catch (const py::cast_error&) {
    }
    if (corners.size() != 4)
        throw py::value_error("process_area: four numbers (x1, y1, x2, y2), or None");
    QelRect area;
    area.X1(corners[0]);
    area.Y1(corners[1]);
    area.X2(corners[2]);
    area.Y2(corners[3]);
    return area;
}

} // namespace

ImageMeasurementOptions settingsFrom(std::int32_t threshold, std::int32_t divisions,
    std::int32_t minArea, std::int32_t maxArea, const std::string& objectColor,
    std::int32_t arrange, bool windowTouch, const py::object& processArea,
    const py::object& scaleUmPerPx, bool fillHoles, bool edgeCorrection,
    const py::object& geometricClasses)
{
    ImageMeasurementOptions options;
    options.threshold = threshold;
    options.divisions = divisions;
    options.minimumArea = minArea;
    options.maximumArea = maxArea;
    // Compared in lower case, while the message below quotes the text as the caller wrote it.
    const std::string colour = lowercase(objectColor);
    if (colour != "black" && colour != "white")
        throw py::value_error("object_color: \"black\" or \"white\", not \"" + objectColor + "\"");
    options.whiteObjects = colour == "white";
    if (arrange < 0 || arrange > 7)
        throw py::value_error("arrange: 0 to 7, not " + std::to_string(arrange));
    options.arrange = arrange;
    options.windowTouch = windowTouch;
    options.processArea = processAreaFrom(processArea);
    if (!scaleUmPerPx.is_none()) {
        const double scale = scaleUmPerPx.cast<double>();
        // NaN <= 0 is false, so the isfinite test is what stops NaN, as well as infinity.
        if (!std::isfinite(scale) || scale <= 0)
            throw py::value_error("scale_um_per_px: a finite number of micrometres per pixel "
                                  "above 0, or None");
        options.scale = Calibration {scale, CalibrationMethod::Entered, "", ""};
    }
    options.fillHoles = fillHoles;
    options.edgeCorrection = edgeCorrection;
    if (!geometricClasses.is_none()) {
        const ParsedGeometricClasses parsed
            = parseGeometricClasses(geometricClasses.cast<std::string>());
        // A parse that fails has no layout; its reason is passed on behind the argument's name.
        if (!parsed.layout)
            throw py::value_error("geometric_classes: " + parsed.error);
        options.geometricClasses = *parsed.layout;
    }
    return options;
}

} // namespace qel::python
