#pragma once

#include "measurement/Calibration.h"
#include "measurement/SizeDistribution.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// The settings of a measurement as the JSON document reports them.
struct MeasurementSettings {
    std::int32_t threshold = 0; // after the clamp to 0..255
    std::int32_t divisions = 0;
    std::int32_t minimumArea = 0;
    std::int32_t maximumArea = 0;
    std::string objectColor; // as given ("BLACK", "WHITE")
    std::int32_t arrange = 0; // the numbering order
    bool windowTouch = false;
    std::optional<std::array<double, 4>> processArea; // X1, Y1, X2, Y2; nothing: the whole image
    bool fillHoles = false;
    bool edgeCorrection = false;
};

// The particles the analyser left out, by reason.
struct RejectedParticles {
    std::int64_t belowMinimum = 0;
    std::int64_t aboveMaximum = 0;
    std::int64_t touching = 0; // touching the window's edge, with Window touch
};

// Everything one measurement's JSON document reports.
struct MeasurementDocument {
    std::string file; // the image's path, as bytes (UTF-8 when it can be)
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::string version;
    MeasurementSettings settings;
    std::optional<Calibration> scale;
    std::int64_t count = 0; // the particles kept
    std::vector<std::int32_t> classes; // the class counts C(0) to C(N-1)
    RejectedParticles rejected;
    SizeDistribution distribution; // over the kept particles, in um with a scale
};

// The JSON document of a measurement, one line ending in "\n":
//   {"file", ["file_hex",] "width", "height", "version",
//    "settings": {"threshold", "divisions", "min_area", "max_area", "object_color", "arrange",
//                 "window_touch", "process_area": null | [x1, y1, x2, y2], "fill_holes",
//                 "edge_correction"},
//    "scale": null | {"um_per_px", "method", "reference", "date"},
//    "count", "classes": [C(0), ...], "rejected": {"below_min", "above_max", "touching"},
//    "distribution": {"unit": "um" | "px",
//                     "number": {"d10", "d50", "d90", "mean", "span"},
//                     "volume": {"d10", "d50", "d90", "d43", "d32", "span"},
//                     "geometric_classes": [{"lower", "upper", "count", "volume_share"}, ...]},
//    "note": the sample-size note or null}
// A statistic that cannot be computed is null. When the path is not valid UTF-8, "file" has
// each invalid byte as the four characters \xHH (see jsonString) and "file_hex" follows with
// the path's exact bytes in hex. An empty date or reference is written as "".
std::string measurementJson(const MeasurementDocument& document);

} // namespace qel
