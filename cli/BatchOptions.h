#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel::cli {

// The options of a batch and of a recipe, beside the measurement's own (MeasureOptions).
struct BatchOptions {
    std::vector<std::string> inputs; // files, folders and "-" (a list on standard input)
    bool isBatch = false; // more than one input, a folder, "-", or --summary
    bool recursive = false; // --recursive: the folders' subfolders too
    bool pool = false; // --pool: a last row (and JSON document) over all particles
    std::optional<std::string> summaryPath; // --summary; in a batch "-" when not given
    std::optional<std::string> overlayFolder; // --overlay-dir: one PNG per image
    std::optional<std::int32_t> jobs; // --jobs: images measured at once (the hardware threads)
    std::optional<std::string> recipePath; // --recipe: the settings to start from
    std::optional<std::string> saveRecipePath; // --save-recipe: where the settings in force go
};

// --recursive and --pool, the batch's options without a value.
bool isBatchFlag(const std::string& option);
void setBatchFlag(BatchOptions& options, const std::string& option);

// The batch's options that take a value.
bool isBatchValuedOption(const std::string& option);
// Sets one of them; the usage error, naming the option, when the value is not one it takes.
std::optional<std::string> setBatchOption(
    BatchOptions& options, const std::string& option, const std::string& value);

// Decides isBatch from the inputs and --summary (a folder is looked at on disk), then the usage
// error of options that do not go with the run's mode: the batch's outputs without a batch,
// --overlay in a batch, two outputs on standard output. `camera`: --camera was given, whose
// frames make a batch with --summary. `jsonPath` (--json, a size option) is JSON Lines in a
// batch, one document per image.
std::optional<std::string> settleBatchMode(BatchOptions& options, bool camera, bool overlay,
    const std::optional<std::string>& particlesPath, const std::optional<std::string>& jsonPath);

// The help text of these options.
std::string batchHelpText();

} // namespace qel::cli
