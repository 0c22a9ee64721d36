// The frames of the main window draw their border where the design has it: at half the
// caption's height from the frame's top, broken behind the caption, above every control the
// frame holds. Probed in the rendered pixels.
#include "tests/app/frmMainTesting.h"

#include "common/FrameBox.h"

#include <QGroupBox>
#include <QImage>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace qel::test {
namespace {

struct FrameCase {
    const char* name;
    QGroupBox* frmMainControls::*frame;
};

void PrintTo(const FrameCase& row, std::ostream* out)
{
    *out << row.name;
}

// The first row of a column whose colour differs from the frame's background; -1 if none.
int firstDrawnRow(const QImage& image, int column, QRgb background)
{
    for (int row = 0; row < image.height(); ++row)
        if (image.pixel(column, row) != background)
            return row;
    return -1;
}

class frmMainFrame : public ::testing::TestWithParam<FrameCase> { };

TEST_P(frmMainFrame, DrawsItsBorderAtHalfTheCaptionsHeight)
{
    StartedWorkstation station;
    QGroupBox& frame = *(station.ui().*GetParam().frame);
    const QImage image = frame.grab().toImage();
    ASSERT_EQ(image.size(), frame.size());
    const QRgb background = frame.palette().color(QPalette::Window).rgb();
    const int halfCaption = frame.fontMetrics().height() / 2;

    // A column right of the caption, clear of the rounded corner.
    const int border = firstDrawnRow(image, frame.width() - 8, background);
    EXPECT_EQ(border, halfCaption);
    for (const QWidget* control : frame.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        EXPECT_GT(control->y(), border + 1)
            << "a control on the border line at row " << control->y();

    // Broken where the caption stands: the gap before its first letter stays clear.
    const auto* drawn = qobject_cast<const FrameBox*>(&frame);
    ASSERT_NE(drawn, nullptr);
    const QRect caption = drawn->captionRect();
    ASSERT_FALSE(caption.isEmpty());
    EXPECT_EQ(image.pixel(caption.left() + 1, halfCaption), background);
    EXPECT_NE(image.pixel(caption.left() - 2, halfCaption), background) << "the border before it";
    EXPECT_LE(caption.right(), frame.width() - 8);
}

INSTANTIATE_TEST_SUITE_P(EveryFrame, frmMainFrame,
    ::testing::Values(FrameCase {"Frame1", &frmMainControls::Frame1},
        FrameCase {"Frame2", &frmMainControls::Frame2},
        FrameCase {"Frame3", &frmMainControls::Frame3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
