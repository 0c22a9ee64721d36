// Surroundings that were given no operator: every command that would show a message goes on
// as if it had been answered, and none of them crashes the workstation.
#include "tests/support/Recording.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qel::test {
namespace {

struct SilentCase {
    const char* name;
    // Sets up the failure that calls for a message, then runs the command.
    std::function<void(RecordingWorkstation&)> run;
    std::string callAfterTheMessage; // the step that comes after the message was shown
};

class WithoutAnOperator : public ::testing::TestWithParam<SilentCase> { };

TEST_P(WithoutAnOperator, TheCommandGoesOnPastItsMessage)
{
    RecordingWorkstation station(RecordingWorkstation::Options {.withOperator = false});
    ASSERT_EQ(station.messages, nullptr);
    GetParam().run(station);
    ASSERT_FALSE(station.log.calls.empty());
    EXPECT_EQ(station.log.calls.back(), GetParam().callAfterTheMessage);
}

INSTANTIATE_TEST_SUITE_P(Commands, WithoutAnOperator,
    ::testing::Values(SilentCase {"CameraOpenFails",
                          [](RecordingWorkstation& station) {
                              station.videoConf->result = QStringLiteral("/cameras/camera.ini");
                              station.video->errorCodes = {-11};
                              station.window->Form_Load();
                              EXPECT_FALSE(station.window->ui.cmdGrab->isEnabled());
                          },
                          "QelDisplayEx1.SetImage(QelImageOrg)"},
        SilentCase {"CameraFirstImageFails",
            [](RecordingWorkstation& station) {
                station.videoConf->result = QStringLiteral("/cameras/camera.ini");
                station.video->errorCodes = {0, -12};
                station.window->Form_Load();
            },
            "QelDisplayEx1.SetImage(QelImageOrg)"},
        // The editor fails: the command ends with its message, which no one sees.
        SilentCase {"SelectProcessAreaEditorFails",
            [](RecordingWorkstation& station) {
                station.loadAndClearLog();
                station.log.failing = {"QelROI1.Edit"};
                station.window->cmdExeRegion_Click();
                station.log.failing.clear();
                station.window->cmdExeRegion_Click(); // and the next selection works
            },
            "QelROI1.GetRect()"},
        SilentCase {"TrialOnANonGreyImage",
            [](RecordingWorkstation& station) {
                station.loadAndClearLog();
                station.imageOrg->BitsPerPixel(24);
                station.window->cmdApplyBinLevel_Click();
            },
            "QelDisplayEx1.SetImage(QelImageBin)"},
        SilentCase {"LoadImageFails",
            [](RecordingWorkstation& station) {
                station.loadAndClearLog();
                station.fileLoad->result = QStringLiteral("/images/a.bmp");
                station.fileAccess->errorCode = -4;
                station.window->cmdLoadImage_Click();
            },
            "QelDisplayEx1.SetImage(QelImageOrg)"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qel::test
