// The display never shows drawings over an image they were not made on: after an Execute,
// every command that gives the display a new image shows it bare. Every component is real,
// the camera included (GStreamer's test pattern); the dialogs answer from the test.
#include "tests/measurement/ExpectedOverlay.h"
#include "tests/support/ParticleImage.h"
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include "imaging/widgets/DisplayWidget.h"

#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Where a picture is not grey: the first pixel whose red, green and blue differ ("" when
// all are grey). The images shown here are grey or two-level, so any colour is a drawing.
std::string firstColouredPixel(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qRed(pixel) != qGreen(pixel) || qGreen(pixel) != qBlue(pixel))
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is coloured";
        }
    return {};
}

struct CommandCase {
    const char* name;
    bool needsCamera;
    std::function<void(frmMain&)> run;
    // The image the command gives the display.
    std::function<const QelImage&(frmMain&)> shown;
};

void PrintTo(const CommandCase& row, std::ostream* out)
{
    *out << row.name;
}

class DisplayAfterCommand : public ::testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override
    {
        Surroundings surroundings;
        surroundings.messages = std::make_unique<RecordingOperator>(log);
        auto load = std::make_unique<RecordingFileLoadDialog>(log);
        load->result
            = QCoreApplication::applicationDirPath() + QStringLiteral("/powder_light_on_dark.bmp");
        surroundings.fileLoad = std::move(load);
        if (GetParam().needsCamera) {
            auto videoConf = std::make_unique<RecordingVideoConfDialog>(log);
            videoConf->result = QStringLiteral(QEL_SOURCE_DIR "/samples/video/test-pattern.ini");
            surroundings.videoConf = std::move(videoConf);
            surroundings.sleep
                = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
        }
        window = std::make_unique<frmMain>(Components::standard(), std::move(surroundings));
        window->Form_Load();
        display = dynamic_cast<DisplayWidget*>(&test::frmMainProbe(*window).QelDisplayEx1());
    }
    void TearDown() override { window.reset(); }

    // Execute on a 200 x 60 image with known particles, over the whole image.
    void executeOnKnownParticles()
    {
        test::frmMainProbe(*window).QelImageOrg().data() = greyImageWith(200, 60, particles);
        window->cmdExecute_Click();
    }
    QImage expectedAfterExecute() const
    {
        const std::vector<DrawnParticle> kept(particles.begin() + 1, particles.begin() + 7);
        return expectedOverlay(200, 60, particles, {0, 0, 199, 59}, kept);
    }

    // Areas 4 and 301 lie outside the default limits 5 to 300 and are not drawn.
    const std::vector<int> areas {4, 5, 19, 20, 150, 299, 300, 301};
    const std::vector<DrawnParticle> particles = particlesOnGrid(200, 24, areas);

    CallLog log;
    std::unique_ptr<frmMain> window;
    DisplayWidget* display = nullptr;
};

TEST_P(DisplayAfterCommand, ShowsTheNewImageWithoutTheMeasurementsDrawings)
{
    ASSERT_NE(display, nullptr);
    if (GetParam().needsCamera) {
        ASSERT_TRUE(test::frmMainProbe(*window).blnVideoActive())
            << "the test pattern camera did not start";
    }
    executeOnKnownParticles();
    ASSERT_EQ(firstDifference(display->composedImage(), expectedAfterExecute()), "");

    GetParam().run(*window);

    const QelImage& shown = GetParam().shown(*window);
    const QImage picture = display->composedImage();
    EXPECT_EQ(picture.size(), QSize(shown.Width(), shown.Height()));
    EXPECT_EQ(firstColouredPixel(picture), "");
    EXPECT_EQ(firstColouredPixel(picture.copy(0, 0, 200, 60)), "") << "where Execute drew";

    // Execute draws after it gives the display its image: its drawings are all there again.
    executeOnKnownParticles();
    EXPECT_EQ(firstDifference(display->composedImage(), expectedAfterExecute()), "");
}

const QelImage& originalImage(frmMain& window)
{
    return test::frmMainProbe(window).QelImageOrg();
}

INSTANTIATE_TEST_SUITE_P(Commands, DisplayAfterCommand,
    ::testing::Values(CommandCase {"Trial", false,
                          [](frmMain& window) {
                              window.ui.txtBinLevel->setText(u"100"_s);
                              window.cmdApplyBinLevel_Click();
                          },
                          [](frmMain& window) -> const QelImage& {
                              return test::frmMainProbe(window).QelImageBin();
                          }},
        CommandCase {"LoadImage", false,
            [](frmMain& window) {
                window.cmdLoadImage_Click();
                ASSERT_EQ(test::frmMainProbe(window).QelImageOrg().Width(), 512)
                    << "the sample was not loaded";
            },
            originalImage},
        CommandCase {"Grab", true,
            [](frmMain& window) {
                window.cmdGrab_Click();
                ASSERT_EQ(test::frmMainProbe(window).QelImageOrg().Width(), 512) << "no frame came";
            },
            originalImage}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
