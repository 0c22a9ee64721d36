/*
 * Measures small drawn images and checks the CSV rows and documents made from the results. Most
 * tests follow one path: smallOptions and an image go into ImageMeasurer, the result and the same
 * options go into a row function, and fieldsOf splits the row back into fields that are checked by
 * index. The pooled tests first gather several results in a PooledSample. Expected sizes are
 * worked out from the pixel counts of the squares, so changing a drawing or the area limits
 * changes the numbers in several tests.
 */
#include "measurement/BatchSummary.h"

#include "measurement/BatchParticleTable.h"
#include "measurement/ImageMeasurementDocument.h"
#include "measurement/NumberText.h"

#include <gtest/gtest.h>

#include <tuple>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace qel {
namespace {

// The fields of one CSV line (RFC 4180 quoting), without its CR LF.
std::vector<std::string> fieldsOf(const std::string& line)
{
    EXPECT_TRUE(line.ends_with("\r\n")) << line;
    // A line without CR LF is reported above but still split whole, since EXPECT does not stop the
    // test.
    const std::string text = line.substr(0, line.size() - (line.ends_with("\r\n") ? 2 : 0));
    // Starting with one empty field makes n separating commas give n + 1 fields, so a trailing
    // comma yields an empty last field.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Has to come before the closing-quote branch: inside quotes a doubled quote stands
            // for one, and the extra ++i skips its second half. The text "x""y" thus gives x"y,
            // where the other order would end the quoting at the first of the pair.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// An image of two black squares (4 x 4 and 6 x 6) on white.
ImageData twoSquares()
{
    ImageData image(40, 30, 8, 0);
    // The upper bounds are exclusive: the small square covers columns and rows 3 to 6, the large
    // one columns 20 to 25 and rows 10 to 15. Neither reaches the border or the other square, so
    // two particles are expected and none touching.
    for (std::int32_t y = 0; y < 30; ++y)
        for (std::int32_t x = 0; x < 40; ++x)
            image.row(y)[x]
                = ((x >= 3 && x < 7 && y >= 3 && y < 7) || (x >= 20 && x < 26 && y >= 10 && y < 16))
                ? 0
                : 255;
    return image;
}

// The limits of 1 and 60 take in both squares of twoSquares, and three divisions make every
// summary row 22 fields long. Tests that need other limits or a scale change their own copy.
ImageMeasurementOptions smallOptions()
{
    ImageMeasurementOptions options;
    options.divisions = 3;
    options.minimumArea = 1;
    options.maximumArea = 60;
    return options;
}

TEST(BatchSummary, HeaderNamesEveryColumnAndClass)
{
    // This order gives the indexes used by the row tests: 6 is count, 7 to 9 the particles left
    // out, 10 to 18 the statistics and 19 the first class.
    EXPECT_EQ(batchSummaryHeader(3),
        "file,width,height,status,message,unit,count,below_min,above_max,touching,d10,d50,d90,"
        "dv10,dv50,dv90,mean_ecd,d43,d32,class_1,class_2,class_3\r\n");
}

// text is the raw value and field the exact characters expected in the file, surrounding quotes
// included.
struct QuotingCase {
    const char* name;
    std::string text;
    std::string field;
};

class CsvQuoting : public ::testing::TestWithParam<QuotingCase> { };

// A comma, quote, line feed or carriage return brings on the surrounding quotes. A blank does not,
// and an empty text stays empty instead of becoming a pair of quotes.
TEST_P(CsvQuoting, QuotesOnlyWhatNeedsIt)
{
    EXPECT_EQ(csvField(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Fields, CsvQuoting,
    ::testing::Values(QuotingCase {"Plain", "/data/a b.bmp", "/data/a b.bmp"},
        QuotingCase {"Comma", "a,b.bmp", "\"a,b.bmp\""},
        QuotingCase {"Quote", "say \"hi\".bmp", "\"say \"\"hi\"\".bmp\""},
        QuotingCase {"LineFeed", "a\nb", "\"a\nb\""},
        QuotingCase {"CarriageReturn", "a\rb", "\"a\rb\""}, QuotingCase {"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BatchSummary, RowOfAMeasuredImage)
{
    const ImageMeasurementOptions options = smallOptions();
    const ImageMeasurementResult result = ImageMeasurer(options).measure(twoSquares());
    ASSERT_FALSE(result.failure);
    const auto fields = fieldsOf(batchSummaryRow("dir/a,b.bmp", result, options));
    // Nineteen fixed columns and one for each class. It is an ASSERT because the lines below index
    // up to 21.
    ASSERT_EQ(fields.size(), 19u + 3u);
    EXPECT_EQ(fields[0], "dir/a,b.bmp");
    EXPECT_EQ(fields[1], "40");
    EXPECT_EQ(fields[2], "30");
    EXPECT_EQ(fields[3], "ok");
    EXPECT_EQ(fields[4], "");
    EXPECT_EQ(fields[5], "px");
    EXPECT_EQ(fields[6], "2");
    // The counts are joined as text, not added, so three zeros read "000".
    EXPECT_EQ(fields[7] + fields[8] + fields[9], "000"); // nothing left out
    // ECDs of 16 and 36 pixels; by number, D10 is the smaller and D90 the larger.
    EXPECT_EQ(fields[10], numberText(*result.distribution.number.d10));
    // The diameter of the circle with the same area: 16 pixels give about 4.51 and 36 give about
    // 6.77. Passing the expected value through numberText keeps the check independent of how many
    // digits are written.
    EXPECT_EQ(fields[10], numberText(std::sqrt(4 * 16 / std::numbers::pi)));
    EXPECT_EQ(fields[12], numberText(std::sqrt(4 * 36 / std::numbers::pi)));
    // From here to d32 the expected texts come from the result itself, so these lines check that
    // each value lands in its own column.
    EXPECT_EQ(fields[15], numberText(*result.distribution.volume.d90));
    EXPECT_EQ(fields[16], numberText(*result.distribution.number.mean));
    EXPECT_EQ(fields[17], numberText(*result.distribution.volume.d43));
    EXPECT_EQ(fields[18], numberText(*result.distribution.volume.d32));
    // Classes of 1..21, 21..41, 41..60: one particle in each of the first two.
    EXPECT_EQ(fields[19], "1");
    EXPECT_EQ(fields[20], "1");
    EXPECT_EQ(fields[21], "0");
}

TEST(BatchSummary, RowCountsTheParticlesLeftOutByReason)
{
    // The squares of 16 and 36 pixels: one below 20 pixels, one above 30.
    for (const auto& [minimum, maximum, below, above] :
        {std::tuple {20, 60, "1", "0"}, std::tuple {1, 30, "0", "1"}}) {
        // A fresh copy for each round, so the limits of the first do not carry over. Limits of 20
        // to 60 drop the 16-pixel square as too small, and 1 to 30 drop the 36-pixel one as too
        // large; count holds only the one that is kept.
        ImageMeasurementOptions options = smallOptions();
        options.minimumArea = minimum;
        options.maximumArea = maximum;
        const ImageMeasurementResult result = ImageMeasurer(options).measure(twoSquares());
        ASSERT_FALSE(result.failure);
        const auto fields = fieldsOf(batchSummaryRow("a.bmp", result, options));
        EXPECT_EQ(fields[6], "1");
        EXPECT_EQ(fields[7], below);
        EXPECT_EQ(fields[8], above);
        EXPECT_EQ(fields[9], "0");
    }
}

TEST(BatchSummary, UnitIsMicrometresWithAScale)
{
    ImageMeasurementOptions options = smallOptions();
    options.scale = Calibration {2.0, CalibrationMethod::Entered, "", ""};
    const ImageMeasurementResult result = ImageMeasurer(options).measure(twoSquares());
    const auto fields = fieldsOf(batchSummaryRow("a.bmp", result, options));
    EXPECT_EQ(fields[5], "um");
    // A diameter is a length, so the scale of 2 applies once: about 4.51 pixels become about 9.03
    // micrometres.
    EXPECT_EQ(fields[10], numberText(2 * std::sqrt(4 * 16 / std::numbers::pi)));
}

TEST(BatchSummary, EmptyImageLeavesTheStatisticsEmpty)
{
    const ImageMeasurementOptions options = smallOptions();
    ImageData blank(10, 10, 8, 0);
    for (std::int32_t y = 0; y < 10; ++y)
        for (std::int32_t x = 0; x < 10; ++x)
            blank.row(y)[x] = 255;
    const auto fields
        = fieldsOf(batchSummaryRow("b.bmp", ImageMeasurer(options).measure(blank), options));
    ASSERT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields[6], "0");
    // Without particles there is no diameter to state, so d10 to d32 are empty rather than 0,
    // while the count above is a true 0.
    for (std::size_t i = 10; i <= 18; ++i)
        EXPECT_EQ(fields[i], "") << i;
}

TEST(BatchSummary, ErrorRows)
{
    const ImageMeasurementOptions options = smallOptions();
    // A 24-bit image makes measure return a result with its failure set. Width and height are
    // still known and appear in the row.
    const ImageMeasurementResult colour = ImageMeasurer(options).measure(ImageData(5, 4, 24, 1));
    const auto failed = fieldsOf(batchSummaryRow("c.bmp", colour, options));
    ASSERT_EQ(failed.size(), 22u);
    EXPECT_EQ(failed[1], "5");
    EXPECT_EQ(failed[2], "4");
    EXPECT_EQ(failed[3], "error");
    EXPECT_EQ(failed[4], *colour.failure);
    for (std::size_t i = 5; i < failed.size(); ++i)
        EXPECT_EQ(failed[i], "") << i;

    // There is no result or options to take the classes from here, so their number is passed in to
    // keep the row as long as the others. The comma in the message has to be quoted, or the row
    // would split into 23 fields.
    const auto unread = fieldsOf(batchSummaryErrorRow("d.bmp", "Reading went wrong, badly", 3));
    ASSERT_EQ(unread.size(), 22u);
    EXPECT_EQ(unread[1] + unread[2], "");
    EXPECT_EQ(unread[3], "error");
    EXPECT_EQ(unread[4], "Reading went wrong, badly");
}

// The pooled row is the distribution over the particles of every image, not a mean of rows.
TEST(BatchSummary, PooledRowOverAllParticles)
{
    const ImageMeasurementOptions options = smallOptions();
    ImageMeasurer measurer(options);
    const ImageMeasurementResult first = measurer.measure(twoSquares());
    ImageData one(12, 12, 8, 0);
    // Columns and rows 2 to 8 are black, a square of 7 x 7 = 49 pixels that falls in the third
    // class.
    for (std::int32_t y = 0; y < 12; ++y)
        for (std::int32_t x = 0; x < 12; ++x)
            one.row(y)[x] = (x >= 2 && x < 9 && y >= 2 && y < 9) ? 0 : 255;
    const ImageMeasurementResult second = measurer.measure(one);
    PooledSample pooled(3);
    pooled.add(first);
    pooled.add(second);
    pooled.add(measurer.measure(ImageData(3, 3, 24, 1))); // a failed image adds nothing

    const auto fields = fieldsOf(pooledSummaryRow(pooled, options));
    ASSERT_EQ(fields.size(), 22u);
    EXPECT_EQ(fields[0], "POOLED");
    EXPECT_EQ(fields[1] + fields[2], "");
    EXPECT_EQ(fields[3], "ok");
    EXPECT_EQ(fields[6], "3");
    // Three particles of 16, 36 and 49 pixels: the number median is the 36-pixel one.
    EXPECT_EQ(fields[11], numberText(std::sqrt(4 * 36 / std::numbers::pi)));
    EXPECT_EQ(fields[19], "1");
    EXPECT_EQ(fields[20], "1");
    EXPECT_EQ(fields[21], "1");
}

TEST(BatchParticleTable, FileColumnThenTheParticleColumns)
{
    ImageMeasurementOptions options = smallOptions();
    EXPECT_EQ(batchParticleHeader(false),
        "file,number,area,left,top,right,bottom,centroid_x,centroid_y,ecd,feret_max,feret_min,"
        "feret_angle,perimeter,circularity,aspect_ratio\r\n");
    const ImageMeasurementResult result = ImageMeasurer(options).measure(twoSquares());
    const std::string rows = batchParticleRows("x\"y.bmp", result, options);
    const std::string firstLine = rows.substr(0, rows.find("\r\n") + 2);
    const auto fields = fieldsOf(firstLine);
    ASSERT_EQ(fields.size(), 16u);
    EXPECT_EQ(fields[0], "x\"y.bmp");
    EXPECT_EQ(fields[1], "1");
    EXPECT_EQ(fields[2], "16");
    // Right and bottom are the last pixels inside the square, 6, not one past them.
    EXPECT_EQ(fields[3] + "," + fields[4] + "," + fields[5] + "," + fields[6], "3,3,6,6");
    // The mean of the pixel indexes 3, 4, 5 and 6 is 18 / 4 = 4.5, so a pixel counts at its index
    // and not at index + 0.5.
    EXPECT_EQ(fields[7], "4.5");
    EXPECT_EQ(fields[8], "4.5");
    EXPECT_EQ(fields[9], numberText(std::sqrt(4 * 16 / std::numbers::pi)));
    // Twelve characters are just the quoted file name, the comma and the number 2, which shows
    // that the file is repeated on the second row.
    EXPECT_EQ(rows.substr(rows.find("\r\n") + 2, 12), "\"x\"\"y.bmp\",2");

    options.scale = Calibration {0.5, CalibrationMethod::Entered, "", ""};
    const std::string scaled
        = batchParticleRows("a.bmp", ImageMeasurer(options).measure(twoSquares()), options);
    EXPECT_EQ(fieldsOf(scaled.substr(0, scaled.find("\r\n") + 2)).size(), 21u);
}

TEST(ImageMeasurementDocument, CarriesTheSettingsAndTheResult)
{
    ImageMeasurementOptions options = smallOptions();
    options.threshold = 400;
    options.processArea = QelRect();
    // The area ends at 30 across and 20 down, beyond the large square's last column 25 and last
    // row 15, so both squares are still counted.
    options.processArea.X2(30);
    options.processArea.Y2(20);
    const ImageMeasurementResult result = ImageMeasurer(options).measure(twoSquares());
    const MeasurementDocument document = imageMeasurementDocument("a.bmp", result, options, "9.9");
    EXPECT_EQ(document.file, "a.bmp");
    EXPECT_EQ(document.width, 40);
    EXPECT_EQ(document.settings.threshold, 255); // as clamped
    ASSERT_TRUE(document.settings.processArea);
    EXPECT_EQ((*document.settings.processArea)[2], 30);
    EXPECT_EQ(document.count, 2);
    EXPECT_EQ(document.classes, result.classes);
    EXPECT_EQ(document.version, "9.9");

    PooledSample pooled(3);
    // Adding the same result twice doubles the counts: 2 particles become 4, and classes of 1, 1,
    // 0 become 2, 2, 0.
    pooled.add(result);
    pooled.add(result);
    const MeasurementDocument pooledDocument = pooledMeasurementDocument(pooled, options, "9.9");
    EXPECT_EQ(pooledDocument.file, "POOLED");
    EXPECT_EQ(pooledDocument.count, 4);
    EXPECT_EQ(pooledDocument.distribution.count, 4);
    EXPECT_EQ(pooledDocument.classes, (std::vector<std::int32_t> {2, 2, 0}));
}

} // namespace
} // namespace qel
