// Measurement recipes: what is written reads back to the same settings, a recipe sets only
// what it holds, and a file with CR LF line ends and comments reads as the same recipe.
#include "measurement/Recipe.h"

#include <gtest/gtest.h>

namespace qel {
namespace {

// Serves both as settings to write and as the state that reading has to overwrite, so a key that
// is not written or not applied shows up as a difference from the defaults. The comment line test
// spells these values out in its expected text, so a change here needs one there.
ImageMeasurementOptions unusualSettings()
{
    ImageMeasurementOptions options;
    options.threshold = 77;
    options.divisions = 9;
    options.minimumArea = 3;
    options.maximumArea = 4000;
    options.whiteObjects = true;
    options.arrange = 6;
    options.windowTouch = true;
    options.processArea.X1(10);
    // A negative edge checks that the sign survives the text.
    options.processArea.Y1(-20);
    options.processArea.X2(300);
    options.processArea.Y2(400);
    // The sum is 0.30000000000000004 as a double. Text cut to fewer than 17 digits would read back
    // as another value.
    options.scale = Calibration {0.1 + 0.2, CalibrationMethod::Entered, "", ""};
    return options;
}

void expectSameSettings(const ImageMeasurementOptions& a, const ImageMeasurementOptions& b)
{
    EXPECT_EQ(a.threshold, b.threshold);
    EXPECT_EQ(a.divisions, b.divisions);
    EXPECT_EQ(a.minimumArea, b.minimumArea);
    EXPECT_EQ(a.maximumArea, b.maximumArea);
    EXPECT_EQ(a.whiteObjects, b.whiteObjects);
    EXPECT_EQ(a.arrange, b.arrange);
    EXPECT_EQ(a.windowTouch, b.windowTouch);
    EXPECT_EQ(a.processArea.X1(), b.processArea.X1());
    EXPECT_EQ(a.processArea.Y1(), b.processArea.Y1());
    EXPECT_EQ(a.processArea.X2(), b.processArea.X2());
    EXPECT_EQ(a.processArea.Y2(), b.processArea.Y2());
    // The check must stop here if only one side has a scale, because the next block reads both.
    // ASSERT leaves just this helper; the calling test goes on. Of the scale, only its number is
    // compared, not its method or texts.
    ASSERT_EQ(a.scale.has_value(), b.scale.has_value());
    if (a.scale) {
        EXPECT_EQ(a.scale->micrometresPerPixel, b.scale->micrometresPerPixel); // exactly
    }
}

TEST(Recipe, WhatIsWrittenReadsBackToTheSameSettings)
{
    for (const ImageMeasurementOptions& written : {ImageMeasurementOptions {}, unusualSettings()}) {
        const RecipeReading reading = parseRecipe(recipeText(written));
        ASSERT_TRUE(reading.recipe) << reading.failure;
        ImageMeasurementOptions read = unusualSettings(); // every key must overwrite these
        // Without a written scale, this pass starts with none, and the block below repeats the
        // reading from settings that have one, to show that it is removed.
        if (!written.scale)
            read.scale.reset();
        applyRecipe(*reading.recipe, read);
        expectSameSettings(read, written);
        if (!written.scale) {
            read = unusualSettings();
            applyRecipe(*reading.recipe, read);
            EXPECT_FALSE(read.scale) << "an empty Scale= clears the scale";
        }
    }
}

TEST(Recipe, ASmallScaleWrittenInExponentFormReadsBack)
{
    ImageMeasurementOptions written;
    // The shortest text for this value has an exponent, so a reader that takes only digits and a
    // point would reject its own recipe.
    written.scale = Calibration {1e-5, CalibrationMethod::Entered, "", ""};
    const RecipeReading reading = parseRecipe(recipeText(written));
    ASSERT_TRUE(reading.recipe) << reading.failure;
    ImageMeasurementOptions read;
    applyRecipe(*reading.recipe, read);
    expectSameSettings(read, written);
}

TEST(Recipe, SetsOnlyWhatItHoldsAndReadsCrLfAndComments)
{
    // The text mixes what a hand-edited file may hold: a foreign section, a section name and a key
    // in other letter case, blanks around the equals sign, and a plus sign before a number.
    const RecipeReading reading = parseRecipe(
        "; site recipe\r\n[Other]\r\nKey=kept apart\r\n[MEASUREMENT]\r\n# coarse powder\r\n"
        "objectcolor = White\r\nMinArea=+12\r\n");
    ASSERT_TRUE(reading.recipe) << reading.failure;
    ImageMeasurementOptions options = unusualSettings();
    // The starting colour is turned to the opposite of the recipe's, otherwise the key could be
    // ignored unnoticed.
    options.whiteObjects = false;
    // Copied before the recipe is applied, so each compared setting that the recipe does not name,
    // such as the threshold of 77 and the scale, has to stay as it was.
    ImageMeasurementOptions expected = options;
    expected.whiteObjects = true;
    expected.minimumArea = 12;
    applyRecipe(*reading.recipe, options);
    expectSameSettings(options, expected);
}

TEST(Recipe, AKeyGivenTwiceIsTheReadersLineNumberedError)
{
    // The two keys differ only in case and still count as the same. The repeat is on the third
    // line, so the message must contain a 3.
    const RecipeReading reading = parseRecipe("[Measurement]\nThreshold=1\nthreshold=2\n");
    EXPECT_FALSE(reading.recipe);
    EXPECT_NE(reading.failure.find("3"), std::string::npos) << reading.failure;
}

TEST(Recipe, TheCommentLineNamesEverySetting)
{
    // The whole line is compared, so the order of the settings, the full digits of the scale and
    // the closing CR LF are all fixed.
    EXPECT_EQ(summaryCommentLine("qelmeasure", "1.2", "2026-01-02T03:04:05Z", unusualSettings()),
        "# qelmeasure 1.2, 2026-01-02T03:04:05Z, threshold=77 divisions=9 min_area=3 "
        "max_area=4000 object_color=white arrange=6 window_touch=1 process_area=10,-20,300,400 "
        "scale=0.30000000000000004\r\n");
}

} // namespace
} // namespace qel
