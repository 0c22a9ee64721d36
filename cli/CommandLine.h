#pragma once

#include "cli/BatchOptions.h"
#include "cli/SizeOptions.h"
#include "imaging/core/QelRect.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace qel::cli {

// What one run of qelmeasure measures, with the workstation's defaults.
struct MeasureOptions {
    std::string imagePath;
    std::int32_t threshold = 128;
    std::int32_t divisions = 20;
    std::int32_t minimumArea = 5;
    std::int32_t maximumArea = 300;
    bool whiteObjects = false;
    std::int32_t arrange = 0;
    bool windowTouch = false;
    QelRect processArea; // all -1 unless --process-area is given
    std::optional<std::string> particlesPath;
    std::optional<std::string> overlayPath;
    // --camera: frames of the camera of this video configuration file instead of an image
    // file; --frames (default 1) and --interval (ms between two frames, default 0) go with it.
    std::optional<std::string> cameraConfigPath;
    std::optional<std::int32_t> frames;
    std::optional<std::int32_t> intervalMs;
    std::uint64_t memoryLimit = 0; // bytes the analysis may hold; 0: what the machine has free
    SizeOptions sizes; // --json, --scale, --calibration and the other size options
    BatchOptions batch; // the batch's inputs and outputs, the recipe (BatchOptions.h)
    std::set<std::string> given; // the options given, which a recipe does not override

    MeasureOptions();
};

struct ShowHelp { };
struct ShowVersion { };
struct UsageError {
    std::string text; // names the option at fault
};

using ParsedCommandLine = std::variant<MeasureOptions, ShowHelp, ShowVersion, UsageError>;

// Reads the arguments after the program name. Options take their value as the next argument
// or after "="; "--" ends the options. Numbers are whole decimal numbers that fit 32 bits; a
// size is a whole number of bytes above 0 with an optional K, M or G (times 1024, 1024^2, 1024^3).
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string helpText();

// A usage error as the program prints it: "qelmeasure: TEXT", then how to get help.
std::string usageMessage(const std::string& text);

} // namespace qel::cli
