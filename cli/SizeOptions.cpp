/*
 * Turns the text of the size options into settings and settles which calibration a run uses. The
 * setters and flags fill a SizeOptions, and scaleInForce later weighs its scale and calibration
 * file against the camera's configuration. Both kinds of file go through one reader, which checks
 * the file before opening it, and then through the calibration parser. Setters report a problem as
 * text, while the scale functions return it as a ScaleError.
 */
#include "cli/SizeOptions.h"

#include "measurement/NumberText.h"
#include "support/IniFile.h"
#include "support/VisibleText.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qel::cli {

namespace {

// An empty value is refused before `target` is touched, so a name set earlier stays.
std::optional<std::string> fileName(
    std::optional<std::string>& target, const std::string& option, const std::string& value)
{
    if (value.empty())
        return option + ": a file name is needed";
    target = value;
    return std::nullopt;
}

struct FileText {
    std::optional<std::string> text;
    std::string failure;
};

// A configuration file is a few lines: only a regular file of a sensible size is read.
FileText readConfiguration(const std::string& path)
{
    const std::string shown = "\"" + visibleText(path) + "\"";
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return {std::nullopt, shown + ": " + std::strerror(errno)};
    // Checked before opening, because opening a FIFO that has no writer would block.
    if (!S_ISREG(info.st_mode))
        return {std::nullopt, shown + " is not a regular file"};
    if (std::uint64_t(info.st_size) > IniFile::maxFileBytes)
        return {std::nullopt, shown + " is too large for a configuration file"};
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A file that could not be opened has failed without reaching its end. An empty file passes:
    // the insertion marks its failure on `text`, not on `file`, and the result is empty text.
    if (!file && !file.eof())
        return {std::nullopt, shown + " cannot be read"};
    return {std::move(text).str(), {}};
}

ScaleError scaleError(const std::string& text)
{
    return {"qelmeasure: " + text};
}

// The calibration of a file's [Calibration] section; `required`: a file without the section
// is an error (a calibration file), else it gives no scale (a camera's configuration).
std::variant<ScaleInForce, ScaleError> calibrationOf(const std::string& path, bool required)
{
    const FileText file = readConfiguration(path);
    if (!file.text)
        return scaleError(file.failure);
    const CalibrationReading reading = readCalibration(*file.text);
    // A malformed section is an error whether or not the section is required; only its absence
    // depends on `required`.
    if (reading.error)
        return scaleError(reading.error->describe(visibleText(path)));
    if (!reading.calibration && required)
        return scaleError("\"" + visibleText(path) + "\" has no [Calibration] section");
    return ScaleInForce {reading.calibration};
}

} // namespace

std::map<std::string, OptionSetter> sizeValueOptions(SizeOptions& options)
{
    return {
        {"--json",
            [&options](const std::string& option, const std::string& value) {
                return fileName(options.jsonPath, option, value);
            }},
        {"--calibration",
            [&options](const std::string& option, const std::string& value) {
                return fileName(options.calibrationPath, option, value);
            }},
        {"--scale",
            [&options](
                const std::string& option, const std::string& value) -> std::optional<std::string> {
                // Assigned before the check, so a refused text leaves no scale, not even one set
                // earlier.
                options.scale = positiveNumberOfText(value);
                if (!options.scale)
                    return option + ": micrometres per pixel, a number above 0 with a point, not '"
                        + value + "'";
                return std::nullopt;
            }},
        {"--geometric-classes",
            [&options](
                const std::string& option, const std::string& value) -> std::optional<std::string> {
                const ParsedGeometricClasses parsed = parseGeometricClasses(value);
                if (!parsed.layout)
                    return option + ": " + parsed.error;
                options.geometricClasses = parsed.layout;
                return std::nullopt;
            }},
    };
}

// Has to name the same flags as setSizeFlag; a flag added to one belongs in the other as well.
bool isSizeFlag(std::string_view option)
{
    return option == "--fill-holes" || option == "--edge-correction" || option == "--scale-bar";
}

bool setSizeFlag(std::string_view argument, SizeOptions& options)
{
    if (argument == "--fill-holes")
        options.fillHoles = true;
    else if (argument == "--edge-correction")
        options.edgeCorrection = true;
    else if (argument == "--scale-bar")
        options.scaleBar = true;
    else
        return false;
    return true;
}

std::variant<ScaleInForce, ScaleError> scaleInForce(
    const SizeOptions& options, const std::optional<std::string>& cameraConfigPath)
{
    std::optional<Calibration> chosen;
    if (options.calibrationPath) {
        // `required` is true, so a result that is not an error holds a calibration.
        auto fromFile = calibrationOf(*options.calibrationPath, true);
        if (std::holds_alternative<ScaleError>(fromFile))
            return fromFile;
        chosen = std::get<ScaleInForce>(fromFile).calibration;
    } else if (cameraConfigPath && !options.scale) {
        // Reached only when neither --calibration nor --scale is given; with either of them the
        // camera's section is not read here, and a mistake in it goes unreported.
        return calibrationOf(*cameraConfigPath, false);
    }
    // Comes last so that it replaces what the file gave: 0.5 from the file and --scale 0.65 leave
    // 0.65, with the method Entered.
    if (options.scale)
        chosen = Calibration {*options.scale, CalibrationMethod::Entered, {}, {}};
    return ScaleInForce {chosen};
}

} // namespace qel::cli
