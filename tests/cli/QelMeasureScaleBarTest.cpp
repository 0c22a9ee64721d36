// qelmeasure's --scale-bar: a bar of a round length in the overlay's lower right corner, in
// pixels without a scale and in micrometres with one, and nothing else of the overlay changed.
#include "tests/cli/QelMeasureRun.h"

#include "imaging/rendering/ScaleBarPainter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qel::test {
namespace {

struct ScaleBarRow {
    const char* name;
    std::vector<std::string> scaleOptions;
    int barLength; // image pixels: the round length that fits a fifth of the 200-pixel width
};

void PrintTo(const ScaleBarRow& row, std::ostream* out)
{
    *out << row.name;
}

class QelMeasureScaleBarTest : public QelMeasureTest,
                               public ::testing::WithParamInterface<ScaleBarRow> { };

int longestRunOf(const QImage& image, QRgb colour)
{
    int longest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = image.pixel(x, y) == colour ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST_P(QelMeasureScaleBarTest, DrawsTheBarInTheCornerOnly)
{
    const ScaleBarRow& row = GetParam();
    std::vector<std::string> plain {"--overlay=-", "--process-area=1,1,120,58"};
    plain.insert(plain.end(), row.scaleOptions.begin(), row.scaleOptions.end());
    plain.push_back(bytesOf(greyFile));
    std::vector<std::string> withBar = plain;
    withBar.insert(withBar.begin(), "--scale-bar");

    const Outcome without = runWith(plain);
    const Outcome with = runWith(withBar);
    ASSERT_EQ(without.status, 0) << without.err.toStdString();
    ASSERT_EQ(with.status, 0) << with.err.toStdString();
    const QImage before
        = QImage::fromData(without.out, "PNG").convertToFormat(QImage::Format_RGB32);
    const QImage after = QImage::fromData(with.out, "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(after.size(), QSize(imageWidth, imageHeight));

    EXPECT_EQ(longestRunOf(before, scaleBarColour), 0);
    EXPECT_EQ(longestRunOf(after, scaleBarColour), row.barLength);
    // Every changed pixel lies in the lower right corner, inside the bar's box.
    QRect changed;
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                changed |= QRect(x, y, 1, 1);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_EQ(changed.right(), imageWidth - 1 - 4);
    EXPECT_EQ(changed.bottom(), imageHeight - 1 - 4);
    EXPECT_GE(changed.left(), imageWidth - 4 - row.barLength - 4 - 12 * 4);
    EXPECT_GE(changed.top(), imageHeight - 4 - 13);
}

INSTANTIATE_TEST_SUITE_P(QelMeasure, QelMeasureScaleBarTest,
    ::testing::Values(ScaleBarRow {"Pixels", {}, 20},
        ScaleBarRow {"HalfAMicrometrePerPixel", {"--scale", "0.5"}, 40},
        ScaleBarRow {"ThreeMicrometresPerPixel", {"--scale", "3"}, 33}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QelMeasureTest, ScaleBarNeedsAnOverlay)
{
    const Outcome outcome = runWith({"--scale-bar", bytesOf(greyFile)});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.toStdString().find("--scale-bar"), std::string::npos)
        << outcome.err.toStdString();
}

} // namespace
} // namespace qel::test
