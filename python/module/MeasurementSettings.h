#pragma once

#include "measurement/ImageMeasurement.h"

#include <pybind11/pybind11.h>

#include <cstdint>
#include <tuple>

namespace qel::python {

// The keyword arguments every measuring call of the module takes, with the workstation's
// defaults, in the order of settingsFrom's parameters.
inline auto settingArguments()
{
    namespace py = pybind11;
    using namespace pybind11::literals;
    return std::make_tuple("threshold"_a = 128, "divisions"_a = 20, "min_area"_a = 5,
        "max_area"_a = 300, "object_color"_a = "black", "arrange"_a = 0, "window_touch"_a = false,
        "process_area"_a = py::none(), "scale_um_per_px"_a = py::none(), "fill_holes"_a = false,
        "edge_correction"_a = false, "geometric_classes"_a = py::none());
}

// The options of those arguments. object_color is "black" or "white" (any case), arrange
// 0..7, process_area None or four numbers (x1, y1, x2, y2), scale_um_per_px None or a finite
// number > 0, geometric_classes None or "RATIO,LOWER,UPPER". Throws ValueError (or TypeError)
// naming the argument otherwise; the thresholds and limits are the measurement's to check.
ImageMeasurementOptions settingsFrom(std::int32_t threshold, std::int32_t divisions,
    std::int32_t minArea, std::int32_t maxArea, const std::string& objectColor,
    std::int32_t arrange, bool windowTouch, const pybind11::object& processArea,
    const pybind11::object& scaleUmPerPx, bool fillHoles, bool edgeCorrection,
    const pybind11::object& geometricClasses);

} // namespace qel::python
