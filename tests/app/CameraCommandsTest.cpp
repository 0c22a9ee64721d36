// The camera start-up, Grab and the camera close, against recording stand-ins.
#include "tests/support/Recording.h"
#include "tests/support/frmMainProbe.h"

#include <QPushButton>

#include <gtest/gtest.h>

namespace qel::test {
namespace {

// The same path twice, as the dialog returns it and as the camera call must log it. The u-umlaut
// (U+00FC) has to arrive as the UTF-8 bytes C3 BC, so a conversion through another encoding shows
// up as a mismatch.
const QString confFile = QStringLiteral("/cameras/kamera-\u00fc.ini");
const std::string confFileUtf8 = "/cameras/kamera-\xc3\xbc.ini";

const std::string openFailed = "message(Opening of a video device went wrong.\r\n"
                               "It becomes use of only a picture file.|exclamation|Error)";
const std::string firstImageFailed = "message(Taking in of video went wrong.\r\n"
                                     "It becomes use of only a image file.|exclamation|Error)";

// The calls that belong to the camera's part of the start-up and to the display's.
std::vector<std::string> cameraAndDisplayCalls(const CallLog& log)
{
    // Keeps the order of the log, so the expected lists also check how camera, wait, message and
    // display calls interleave. Calls with other prefixes are dropped and cannot fail these tests.
    std::vector<std::string> found;
    for (const auto& call : log.calls) {
        for (const char* prefix : {"QelVideo1.", "sleep(", "message(", "QelDisplayEx1."}) {
            if (call.rfind(prefix, 0) == 0) {
                found.push_back(call);
                break;
            }
        }
    }
    return found;
}

// Built from confFileUtf8, so it must stay below it: constants in one file are initialised from
// top to bottom.
const std::vector<std::string> openCalls
    = {"QelVideo1.ConfigFile=" + confFileUtf8, "QelVideo1.Open()", "QelVideo1.GetLastError()"};
// The wait belongs before the first image. These calls are expected only when the check after Open
// did not report a failure.
const std::vector<std::string> firstImageCalls
    = {"sleep(350)", "QelVideo1.PrepareImage(QelImageOrg)", "QelVideo1.Grab(QelImageOrg)",
        "QelVideo1.GetLastError()"};
const std::vector<std::string> displayCalls
    = {"QelDisplayEx1.Initialize()", "QelDisplayEx1.SetImage(QelImageOrg)"};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct StartUpCase {
    const char* name;
    // The first answer goes to the check after Open, the second to the one after the first Grab:
    // {0, -12} opens well and then fails on the first image.
    std::deque<std::int32_t> errorCodes; // GetLastError's answers in turn
    // Given as bare names without arguments, such as "QelVideo1.Open", while the log holds the
    // full "QelVideo1.Open()". A call that throws is still logged, so it stays in the expected
    // list.
    std::set<std::string> failing; // calls that throw
    std::vector<std::string> expected; // camera, message and display calls in order
    bool active; // blnVideoActive and cmdGrab enabled afterwards
};

class CameraStartUp : public ::testing::TestWithParam<StartUpCase> { };

TEST_P(CameraStartUp, CallsMessagesAndState)
{
    const auto& row = GetParam();
    RecordingWorkstation workstation;
    workstation.videoConf->result = confFile;
    // The answers and failures must be in place before Form_Load, which runs the whole camera
    // start-up.
    workstation.video->errorCodes = row.errorCodes;
    workstation.log.failing = row.failing;

    workstation.window->Form_Load();

    EXPECT_EQ(cameraAndDisplayCalls(workstation.log), row.expected);
    EXPECT_EQ(test::frmMainProbe(*workstation.window).blnVideoActive(), row.active);
    EXPECT_EQ(workstation.window->ui.cmdGrab->isEnabled(), row.active);
    EXPECT_EQ(test::frmMainProbe(*workstation.window).strVideoConfFile(), confFile);
    // The window has to come up in the failing cases too, since work with picture files goes on
    // without a camera.
    EXPECT_TRUE(workstation.window->isVisible());

    // Cleared so that the comparison below sees only what closing does. Close is expected only for
    // an active camera; after a failed start-up the window closes without a camera call.
    workstation.log.calls.clear();
    workstation.window->close();
    EXPECT_EQ(workstation.log.callsStartingWith("QelVideo1."),
        row.active ? std::vector<std::string> {"QelVideo1.Close()"} : std::vector<std::string> {});
}

// The error code decides, not the exception: OpenThrows ends active because its checks answer 0,
// while GrabThrowsButReportsFailure ends inactive because its second check answers -12. With
// OpenFails the first answer, -11, leads straight to the message, with no wait and no grab. The
// display calls come last in all rows, even when the message itself throws.
INSTANTIATE_TEST_SUITE_P(Cases, CameraStartUp,
    ::testing::Values(StartUpCase {"Succeeds", {0, 0}, {},
                          joined({openCalls, firstImageCalls, displayCalls}), true},
        StartUpCase {
            "OpenFails", {-11}, {}, joined({openCalls, {openFailed}, displayCalls}), false},
        StartUpCase {"FirstImageFails", {0, -12}, {},
            joined({openCalls, firstImageCalls, {firstImageFailed}, displayCalls}), false},
        // A step that throws is skipped and the code keeps its value, 0 before the first check.
        StartUpCase {"OpenThrows", {0, 0}, {"QelVideo1.Open"},
            joined({openCalls, firstImageCalls, displayCalls}), true},
        StartUpCase {"ChecksThrow", {}, {"QelVideo1.GetLastError"},
            joined({openCalls, firstImageCalls, displayCalls}), true},
        StartUpCase {"GrabThrowsButReportsFailure", {0, -12}, {"QelVideo1.Grab"},
            joined({openCalls, firstImageCalls, {firstImageFailed}, displayCalls}), false},
        StartUpCase {"MessageThrows", {-11}, {"message"},
            joined({openCalls, {openFailed}, displayCalls}), false},
        StartUpCase {"WaitThrows", {0, 0}, {"sleep"},
            joined({openCalls, firstImageCalls, displayCalls}), true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty path is no error: the display is still set up, but the Grab button stays disabled and
// closing has no camera to close.
TEST(CameraStartUpWithoutFile, AnEmptyPathMakesNoCameraCallAndNoMessage)
{
    RecordingWorkstation workstation;
    workstation.videoConf->result = QString();
    workstation.window->Form_Load();

    EXPECT_EQ(cameraAndDisplayCalls(workstation.log), displayCalls);
    EXPECT_FALSE(test::frmMainProbe(*workstation.window).blnVideoActive());
    EXPECT_FALSE(workstation.window->ui.cmdGrab->isEnabled());

    workstation.window->close();
    EXPECT_TRUE(workstation.log.callsStartingWith("QelVideo1.").empty());
}

// A camera that starts and puts the number of its frame into every pixel.
struct RunningCamera : ::testing::Test {
    void SetUp() override
    {
        workstation.videoConf->result = confFile;
        // Must be set before loadAndClearLog, because the start-up already grabs once and that
        // image takes number 1.
        workstation.video->onGrab = [this](QelImage& image) {
            ++frame;
            ImageData data(8, 6, 8);
            std::fill(data.bytes(), data.bytes() + data.byteCount(), std::uint8_t(frame));
            // Swapping hands the filled buffer to the image and leaves the old one in the local,
            // which frees it on return.
            image.data().swap(data);
        };
        workstation.loadAndClearLog();
        // A click on a disabled button does nothing, so without this check the tests would fail
        // later and less clearly. A fatal failure here keeps the test body from running.
        ASSERT_TRUE(workstation.window->ui.cmdGrab->isEnabled());
    }

    RecordingWorkstation workstation;
    int frame = 0;
};

TEST_F(RunningCamera, EachGrabShowsANewImage)
{
    EXPECT_EQ(workstation.display->shown.bytes()[0], 1) << "start-up shows the first image";
    // Clicks count from 2 because the start-up took frame 1, so the click number equals the pixel
    // value expected on the display.
    for (int click = 2; click <= 3; ++click) {
        workstation.log.calls.clear();
        workstation.window->ui.cmdGrab->click();
        // Compares the whole log, not a filtered one: a click neither waits nor asks for
        // GetLastError, unlike the start-up.
        EXPECT_EQ(workstation.log.calls,
            (std::vector<std::string> {"QelVideo1.PrepareImage(QelImageOrg)",
                "QelVideo1.Grab(QelImageOrg)", "QelDisplayEx1.SetImage(QelImageOrg)"}));
        EXPECT_EQ(workstation.display->shown.bytes()[0], click);
    }
}

TEST_F(RunningCamera, AThrowingCameraEndsTheGrabButNotTheProgram)
{
    for (const char* failing : {"QelVideo1.PrepareImage", "QelVideo1.Grab"}) {
        workstation.log.calls.clear();
        // Assigning replaces the set, so PrepareImage works again in the round where Grab throws.
        workstation.log.failing = {failing};
        EXPECT_NO_THROW(workstation.window->ui.cmdGrab->click());
        // The display call still comes after the exception, and it shows the start-up's image
        // again, with pixel value 1.
        EXPECT_EQ(workstation.log.calls.back(), "QelDisplayEx1.SetImage(QelImageOrg)") << failing;
        EXPECT_EQ(workstation.display->shown.bytes()[0], 1) << "the image stays as it was";
        EXPECT_TRUE(workstation.log.callsStartingWith("QelVideo1.GetLastError").empty());
    }
    // Close is logged once although it throws: the exception neither escapes from closing the
    // window nor causes a second attempt.
    workstation.log.failing = {"QelVideo1.Close"};
    workstation.window->close();
    EXPECT_EQ(workstation.log.callsStartingWith("QelVideo1.Close"),
        std::vector<std::string> {"QelVideo1.Close()"});
}

} // namespace
} // namespace qel::test
