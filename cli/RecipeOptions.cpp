/*
 * Moves settings between the command line's options, a recipe file and the measurement. A recipe's
 * values are laid under the options not given on the command line, and the merged options can be
 * written out again as a recipe. main applies the recipe before it saves one, so the saved text
 * holds the merged values.
 */
#include "cli/RecipeOptions.h"

#include "cli/RunOutputs.h"
#include "measurement/Recipe.h"

namespace qel::cli {

ImageMeasurementOptions imageMeasurementOptionsOf(const MeasureOptions& options)
{
    ImageMeasurementOptions settings;
    settings.threshold = options.threshold;
    settings.divisions = options.divisions;
    settings.minimumArea = options.minimumArea;
    settings.maximumArea = options.maximumArea;
    settings.whiteObjects = options.whiteObjects;
    settings.arrange = options.arrange;
    settings.windowTouch = options.windowTouch;
    settings.processArea = options.processArea;
    settings.memoryLimit = options.memoryLimit;
    // Holds a scale given with --scale or taken from a recipe; the file named with --calibration
    // is not consulted here.
    if (options.sizes.scale)
        settings.scale = Calibration {*options.sizes.scale, CalibrationMethod::Entered, "", ""};
    return settings;
}

std::optional<std::string> applyRecipeFile(MeasureOptions& options)
{
    if (!options.batch.recipePath)
        return std::nullopt;
    const RecipeReading reading = readRecipe(*options.batch.recipePath);
    if (!reading.recipe)
        return "qelmeasure: " + *options.batch.recipePath + ": " + reading.failure;
    const Recipe& recipe = *reading.recipe;
    // The command line wins by name, not by value: with --threshold 90 given and 120 in the
    // recipe, 90 stays, even if 90 were the default.
    const auto unless = [&options](const char* option, const auto& value, auto& target) {
        if (value && !options.given.count(option))
            target = *value;
    };
    unless("--threshold", recipe.threshold, options.threshold);
    unless("--divisions", recipe.divisions, options.divisions);
    unless("--min-area", recipe.minimumArea, options.minimumArea);
    unless("--max-area", recipe.maximumArea, options.maximumArea);
    unless("--object-color", recipe.whiteObjects, options.whiteObjects);
    unless("--arrange", recipe.arrange, options.arrange);
    unless("--window-touch", recipe.windowTouch, options.windowTouch);
    unless("--process-area", recipe.processArea, options.processArea);
    // From here on the recipe's scale counts as an entered one, so scaleInForce puts it before a
    // --calibration file.
    unless("--scale", recipe.scale, options.sizes.scale);
    return std::nullopt;
}

std::optional<std::string> saveRecipeFile(const MeasureOptions& options, std::ostream& out)
{
    if (!options.batch.saveRecipePath)
        return std::nullopt;
    const OutputsWritten written = writeOutputs(
        {{*options.batch.saveRecipePath, recipeText(imageMeasurementOptionsOf(options))}}, out);
    return written.failure;
}

} // namespace qel::cli
