// Execute and Clear with the real components on a generated image with known particles.
#include "tests/measurement/ExpectedOverlay.h"
#include "tests/support/ParticleImage.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "imaging/widgets/DisplayWidget.h"

#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Without its time line, which differs from run to run.
QString withoutTime(const QString& report)
{
    // The cut keeps the line break itself, which is why expectedAfterTime begins with one.
    return report.mid(report.indexOf(u"\r\n"_s));
}

// Runs the window on its standard components and replaces the operator with a recording one, so
// that a message lands in a list the tests can check.
class ExecuteEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Surroundings surroundings;
        auto messages = std::make_unique<RecordingOperator>(log);
        // The plain pointer has to be taken before ownership moves into the surroundings and on to
        // the window. It does not own the operator and is of use only while the window lives.
        operatorSeen = messages.get();
        surroundings.messages = std::move(messages);
        window = std::make_unique<frmMain>(Components::standard(), std::move(surroundings));
        window->Form_Load();
        // Written straight into the image component after loading, so the analysis runs on pixels
        // whose particles are known in advance.
        test::frmMainProbe(*window).QelImageOrg().data() = greyImageWith(200, 60, particles);
    }
    void TearDown() override { window.reset(); }

    QString report() const { return window->ui.txtResult->text(); }

    // 4 and 301 lie outside the area filter; 300, the maximum, passes it but no class holds it.
    const std::vector<int> areas {4, 5, 19, 20, 150, 299, 300, 301};
    // Initialised from areas, which therefore has to be declared first. Eight cells of 24 columns
    // need 192 of the 200, so the particles fit in one row.
    const std::vector<DrawnParticle> particles = particlesOnGrid(200, 24, areas);

    // Declared before window and so destroyed after it: the window's operator was built on this
    // log.
    CallLog log;
    RecordingOperator* operatorSeen = nullptr;
    std::unique_ptr<frmMain> window;
};

// 5 and 19 share the first class, then 20, 150 and 299 have one each. That makes 5, one less than
// the detection number, because 300 is detected but not classed.
const QString expectedAfterTime = u"\r\nDetection number : 6\r\n\r\nArea range           Number\r\n"
                                  "     5 -     20 :    2\r\n"
                                  "    20 -     34 :    1\r\n"
                                  "    34 -     49 :    0\r\n"
                                  "    49 -     64 :    0\r\n"
                                  "    64 -     79 :    0\r\n"
                                  "    79 -     94 :    0\r\n"
                                  "    94 -    108 :    0\r\n"
                                  "   108 -    123 :    0\r\n"
                                  "   123 -    138 :    0\r\n"
                                  "   138 -    152 :    1\r\n"
                                  "   152 -    167 :    0\r\n"
                                  "   167 -    182 :    0\r\n"
                                  "   182 -    197 :    0\r\n"
                                  "   197 -    212 :    0\r\n"
                                  "   212 -    226 :    0\r\n"
                                  "   226 -    241 :    0\r\n"
                                  "   241 -    256 :    0\r\n"
                                  "   256 -    270 :    0\r\n"
                                  "   270 -    285 :    0\r\n"
                                  "   285 -    300 :    1\r\n"_s;

TEST_F(ExecuteEndToEndTest, ReportsTheKnownParticles)
{
    window->cmdExecute_Click();
    // On a failure the prompt of the first message is printed, which tells why the run stopped.
    EXPECT_TRUE(operatorSeen->messages.empty())
        << (operatorSeen->messages.empty() ? std::string()
                                           : operatorSeen->messages[0].prompt.toStdString());
    EXPECT_TRUE(report().startsWith(u"Time : "_s)) << report().toStdString();
    EXPECT_EQ(withoutTime(report()), expectedAfterTime);
    EXPECT_EQ(test::frmMainProbe(*window).QelImageBin().BitsPerPixel(), 1);
}

// The second run meets the components as the first left them, so leftover results or counts would
// alter the report.
TEST_F(ExecuteEndToEndTest, TwoRunsGiveTheSameReportButForTheTime)
{
    window->cmdExecute_Click();
    const QString first = report();
    window->cmdExecute_Click();
    EXPECT_EQ(withoutTime(report()), withoutTime(first));
    EXPECT_EQ(withoutTime(report()), expectedAfterTime);
}

TEST_F(ExecuteEndToEndTest, DrawsTheAreaInRedAndTheParticlesInBlueThenClears)
{
    // The composed picture is offered by the widget, not by the type the probe returns. The test
    // cannot go on without it, hence the ASSERT.
    auto* display = dynamic_cast<DisplayWidget*>(&test::frmMainProbe(*window).QelDisplayEx1());
    ASSERT_NE(display, nullptr);
    // Columns 1 to 120 hold the particles of areas 4 to 150 whole; the others lie outside.
    test::frmMainProbe(*window).rectProcessArea()->X1(1);
    test::frmMainProbe(*window).rectProcessArea()->Y1(1);
    test::frmMainProbe(*window).rectProcessArea()->X2(120);
    test::frmMainProbe(*window).rectProcessArea()->Y2(58);
    window->cmdExecute_Click();
    EXPECT_TRUE(report().contains(u"Detection number : 4\r\n"_s)) << report().toStdString();
    // Positions 1 to 4 are the areas 5, 19, 20 and 150. Area 4 also lies inside the rectangle but
    // is below the minimum, so it is neither counted nor drawn.
    const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 5);
    // Equal pictures give an empty text; comparing with it lets a failure print where they differ.
    EXPECT_EQ(firstDifference(display->composedImage(),
                  expectedOverlay(200, 60, particles, {1, 1, 120, 58}, kept)),
        "");

    window->cmdClear_Click();
    // Clear has to bring back the grey original, not the two-level image that Execute put on the
    // display. Each grey value is repeated in red, green and blue to compare in the display's
    // format.
    QImage original(200, 60, QImage::Format_RGB32);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x) {
            const int grey = test::frmMainProbe(*window).QelImageOrg().data().row(y)[x];
            original.setPixel(x, y, qRgb(grey, grey, grey));
        }
    EXPECT_EQ(firstDifference(display->composedImage(), original), "");
    EXPECT_EQ(report(), QString());
}

} // namespace
} // namespace qel::test
