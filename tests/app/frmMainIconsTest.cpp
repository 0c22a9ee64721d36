// The icons of the eight labelling orders, checked pixel by pixel where the design puts the
// strokes: the first and the last scan line, the diagonal between them, the arrowhead.

#include "app/ArrangeIcons.h"
#include "tests/app/frmMainTesting.h"

#include <QGroupBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>
#include <set>
#include <utility>

namespace qel {
namespace {

constexpr QRgb black = 0xff000000;
constexpr QRgb silver = 0xffc0c0c0;

struct Point {
    int x, y;
};

// One order, described in the icon's own pixels: where its first scan line starts and which
// way it runs, where its last one starts, and which way the scan steps from line to line.
struct OrderShape {
    const char* name;
    int order;
    Point firstStart; // the first pixel of the first scan line
    Point along; // the direction each line runs
    Point lastStart; // the first pixel of the last scan line
};

void PrintTo(const OrderShape& shape, std::ostream* out)
{
    *out << shape.name;
}

// Each line is 14 pixels long (1 to 14), the two lines 11 apart (2 and 13).
const OrderShape shapes[] {
    {"RowsDownEachRightwards", 0, {1, 2}, {1, 0}, {1, 13}},
    {"RowsDownEachLeftwards", 1, {14, 2}, {-1, 0}, {14, 13}},
    {"RowsUpEachRightwards", 2, {1, 13}, {1, 0}, {1, 2}},
    {"RowsUpEachLeftwards", 3, {14, 13}, {-1, 0}, {14, 2}},
    {"ColumnsRightEachDownwards", 4, {2, 1}, {0, 1}, {13, 1}},
    {"ColumnsRightEachUpwards", 5, {2, 14}, {0, -1}, {13, 14}},
    {"ColumnsLeftEachDownwards", 6, {13, 1}, {0, 1}, {2, 1}},
    {"ColumnsLeftEachUpwards", 7, {13, 14}, {0, -1}, {2, 14}},
};

constexpr int lineLength = 14;

Point step(Point from, Point direction, int count)
{
    return {from.x + direction.x * count, from.y + direction.y * count};
}

class frmMainArrangeIcon : public ::testing::TestWithParam<OrderShape> {
protected:
    QRgb at(Point p) const { return icon.pixel(p.x, p.y); }
    QImage icon = arrangeIcon(GetParam().order);
};

TEST_P(frmMainArrangeIcon, IsSixteenColoursBlackOnSilver)
{
    ASSERT_EQ(icon.size(), QSize(16, 16));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 16);
    std::set<QRgb> used;
    int silverCount = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            used.insert(icon.pixel(x, y));
            silverCount += icon.pixel(x, y) == silver;
        }
    EXPECT_EQ(used, (std::set<QRgb> {black, silver}));
    EXPECT_GT(silverCount, 256 / 2); // a ground, not a fill
    for (const Point corner : {Point {0, 0}, Point {15, 0}, Point {0, 15}, Point {15, 15}})
        EXPECT_EQ(at(corner), silver);
}

TEST_P(frmMainArrangeIcon, DrawsTheFirstAndLastScanLinesInParallel)
{
    const OrderShape& shape = GetParam();
    for (int i = 0; i < lineLength; ++i) {
        EXPECT_EQ(at(step(shape.firstStart, shape.along, i)), black) << "first line " << i;
        EXPECT_EQ(at(step(shape.lastStart, shape.along, i)), black) << "last line " << i;
    }
    // Nothing between the lines halfway along but the diagonal's one pixel.
    const Point across {
        shape.lastStart.x - shape.firstStart.x, shape.lastStart.y - shape.firstStart.y};
    int between = 0;
    const Point quarter = step(shape.firstStart, shape.along, 3);
    const Point unit {
        across.x > 0 ? 1 : (across.x < 0 ? -1 : 0), across.y > 0 ? 1 : (across.y < 0 ? -1 : 0)};
    for (int k = 1; k < 11; ++k)
        between += at(step(quarter, unit, k)) == black;
    EXPECT_EQ(between, 1);
}

TEST_P(frmMainArrangeIcon, JoinsTheEndOfTheFirstLineToTheStartOfTheLast)
{
    const OrderShape& shape = GetParam();
    const Point from = step(shape.firstStart, shape.along, lineLength - 1);
    const Point to = shape.lastStart;
    // Every pixel on the straight segment between the two, to within half a pixel.
    for (int k = 0; k <= 10; ++k) {
        const double t = k / 10.0;
        const double x = from.x + (to.x - from.x) * t;
        const double y = from.y + (to.y - from.y) * t;
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int px = int(std::lround(x)) + dx;
                const int py = int(std::lround(y)) + dy;
                if (std::abs(px - x) <= 1.0 && std::abs(py - y) <= 1.0 && px >= 0 && py >= 0
                    && px < 16 && py < 16 && icon.pixel(px, py) == black)
                    near = true;
            }
        EXPECT_TRUE(near) << "at " << x << ", " << y;
    }
}

TEST_P(frmMainArrangeIcon, PointsTheArrowheadTheWayTheLastLineRuns)
{
    const OrderShape& shape = GetParam();
    const Point side {shape.along.y, shape.along.x}; // across the line
    const Point tip = step(shape.lastStart, shape.along, lineLength - 1);
    const Point behindTip = step(tip, shape.along, -2);
    // The barbs stand out on both sides just behind the tip ...
    EXPECT_EQ(at(step(behindTip, side, 2)), black);
    EXPECT_EQ(at(step(behindTip, side, -2)), black);
    // ... and nowhere at the start of the line, nor past the tip.
    const Point nearStart = step(shape.lastStart, shape.along, 1);
    EXPECT_EQ(at(step(nearStart, side, 2)), silver);
    EXPECT_EQ(at(step(nearStart, side, -2)), silver);
    const Point beyond = step(tip, shape.along, 1);
    EXPECT_EQ(at(beyond), silver);
    // The first line carries no arrowhead.
    const Point firstTip = step(shape.firstStart, shape.along, lineLength - 3);
    const Point outside {-(shape.lastStart.x - shape.firstStart.x) / 11,
        -(shape.lastStart.y - shape.firstStart.y) / 11};
    EXPECT_EQ(at(step(firstTip, outside, 1)), silver);
}

INSTANTIATE_TEST_SUITE_P(EachOrder, frmMainArrangeIcon, ::testing::ValuesIn(shapes),
    [](const auto& info) { return std::string(info.param.name); });

TEST(frmMainArrangeIcons, OutsideTheEightOrdersThereIsNone)
{
    EXPECT_TRUE(arrangeIcon(-1).isNull());
    EXPECT_TRUE(arrangeIcon(8).isNull());
}

TEST(frmMainArrangeIcons, ThePicturesShowThemOnTheirBackgrounds)
{
    test::RecordingWorkstation station;
    for (int order = 0; order < arrangeOrderCount; ++order) {
        SCOPED_TRACE(order);
        QLabel& picture = *station.window->ui.Picture1[std::size_t(order)];
        EXPECT_EQ(picture.pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            arrangeIcon(order).convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(picture.frameShape(), QFrame::NoFrame);
        EXPECT_TRUE(picture.text().isEmpty());
        if (order < 4) {
            EXPECT_TRUE(picture.autoFillBackground());
            EXPECT_EQ(picture.palette().color(QPalette::Window), QColor(224, 224, 224));
        } else {
            EXPECT_FALSE(picture.autoFillBackground());
            EXPECT_EQ(picture.palette().color(QPalette::Window),
                station.window->ui.Frame3->palette().color(QPalette::Window));
        }
    }
}

} // namespace
} // namespace qel
