#pragma once

#include "imaging/core/QelRect.h"
#include "measurement/ImageMeasurement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qel {

// A measurement recipe: the settings of a measurement kept in an INI file, so that a batch can
// be measured again the same way. Its section [Measurement] holds, each optional:
//   Threshold=, Divisions=, MinArea=, MaxArea=   decimal integers that fit 32 bits
//   ObjectColor=BLACK|WHITE                       (any case)
//   Arrange=0..7
//   WindowTouch=0|1
//   ProcessArea=X1,Y1,X2,Y2                       decimal integers, or empty for the whole image
//   Scale=                                        micrometres per pixel (a finite decimal number
//                                                 above 0), or empty for sizes in pixels
// Other sections are left alone; a key of [Measurement] that is none of these is an error (a
// misspelt key would silently measure with the default).
struct Recipe {
    std::optional<std::int32_t> threshold;
    std::optional<std::int32_t> divisions;
    std::optional<std::int32_t> minimumArea;
    std::optional<std::int32_t> maximumArea;
    std::optional<bool> whiteObjects;
    std::optional<std::int32_t> arrange;
    std::optional<bool> windowTouch;
    std::optional<QelRect> processArea; // all -1: the whole image
    std::optional<std::optional<double>> scale; // set and empty: no scale
};

struct RecipeReading {
    std::optional<Recipe> recipe;
    // Why the file gave no recipe, naming the line where there is one ("line 3: ..."), as the
    // INI reader names it.
    std::string failure;
};

RecipeReading parseRecipe(std::string_view text);
// Reads the file with the INI reader's checks (a regular file of at most 1 MiB).
RecipeReading readRecipe(const std::string& path);

// Every setting of the recipe in `options` (a measurement's settings before the command line's
// own are applied over them).
void applyRecipe(const Recipe& recipe, ImageMeasurementOptions& options);

// The recipe file of the settings in force, every key written, LF line ends; parseRecipe
// reads it back to the same settings.
std::string recipeText(const ImageMeasurementOptions& options);

// The comment line that may open a batch summary, so that its result can be reproduced:
// "# PROGRAM VERSION, DATE, threshold=... divisions=... min_area=... max_area=...
// object_color=black|white arrange=N window_touch=0|1 process_area=X1,Y1,X2,Y2|whole
// scale=UM_PER_PX|none", CR LF at its end as the rest of the summary.
std::string summaryCommentLine(std::string_view program, std::string_view version,
    std::string_view date, const ImageMeasurementOptions& options);

// Now in UTC as YYYY-MM-DDTHH:MM:SSZ.
std::string utcTimestamp();

} // namespace qel
