#pragma once

#include "measurement/Calibration.h"
#include "measurement/GeometricClasses.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qel::cli {

// The options of the size outputs: the per-particle measures and the size distribution in
// micrometres (or pixels), beside the workstation's report, which they never change.
struct SizeOptions {
    std::optional<std::string> jsonPath; // --json FILE (or "-")
    std::optional<double> scale; // --scale UM_PER_PX
    std::optional<std::string> calibrationPath; // --calibration FILE.ini
    std::optional<GeometricClassLayout> geometricClasses; // --geometric-classes RATIO,LOWER,UPPER
    bool fillHoles = false; // --fill-holes
    bool edgeCorrection = false; // --edge-correction (needs --window-touch)
    bool scaleBar = false; // --scale-bar (needs --overlay): a scale bar on the overlay
};

// Sets a valued option from its text; the reason, naming the option, when the text is wrong.
using OptionSetter = std::function<std::optional<std::string>(
    const std::string& option, const std::string& value)>;

// The valued size options (--json, --scale, --calibration, --geometric-classes) and their
// setters into `options`, which must outlive the map. --scale takes a finite number above 0
// written with a point.
std::map<std::string, OptionSetter> sizeValueOptions(SizeOptions& options);

// Sets the size flag `argument` names (--fill-holes, --edge-correction); false when it names
// none.
bool setSizeFlag(std::string_view argument, SizeOptions& options);
bool isSizeFlag(std::string_view option);

// The scale of a run, or the reason it cannot be had.
struct ScaleInForce {
    std::optional<Calibration> calibration; // nothing: sizes in pixels
};
struct ScaleError {
    std::string message; // "qelmeasure: \"FILE\", line N: reason", for standard error
};

// The scale in force: --scale wins over --calibration, which wins over the [Calibration]
// section of the camera's configuration file (`cameraConfigPath`, with --camera). --scale
// gives an entered calibration with no reference and no date. A calibration file named with
// --calibration is read and checked even when --scale wins, so that a mistake in it is never
// passed over in silence. A file that cannot be read, that has no [Calibration] section (a
// calibration file) or whose section is malformed is an error naming the file (and the line);
// a camera's configuration without the section gives no scale.
std::variant<ScaleInForce, ScaleError> scaleInForce(
    const SizeOptions& options, const std::optional<std::string>& cameraConfigPath);

} // namespace qel::cli
