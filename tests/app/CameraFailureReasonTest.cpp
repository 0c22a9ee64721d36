// The camera start-up's messages carry the camera's reason for the failure under their text:
// with recording stand-ins for each message, and with the real camera for a misspelt setting.
#include "tests/support/Recording.h"

#include "app/Components.h"
#include "dialogs/frmSelectVideoConfFile.h"
#include "imaging/core/camera/GstVideo.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qel::test {
namespace {

const QString openFailed = QStringLiteral("Opening of a video device went wrong.\r\n"
                                          "It becomes use of only a picture file.");
const QString firstImageFailed = QStringLiteral("Taking in of video went wrong.\r\n"
                                                "It becomes use of only a image file.");

struct ReasonCase {
    const char* name;
    std::deque<std::int32_t> errorCodes; // GetLastError's answers in turn
    std::deque<std::string> reasons; // the camera's reasons behind them
    QString prompt; // the one message's text, as it always was
    QString informativeText; // what stands under it
};

class CameraFailureReason : public ::testing::TestWithParam<ReasonCase> { };

TEST_P(CameraFailureReason, StandsUnderTheUnchangedMessage)
{
    const ReasonCase& row = GetParam();
    RecordingWorkstation workstation;
    workstation.videoConf->result = QStringLiteral("/cameras/camera.ini");
    workstation.video->errorCodes = row.errorCodes;
    workstation.video->reasons = row.reasons;

    workstation.window->Form_Load();

    ASSERT_EQ(workstation.messages->messages.size(), 1u);
    const Message& shown = workstation.messages->messages.front();
    EXPECT_EQ(shown.prompt, row.prompt);
    EXPECT_EQ(shown.icon, MessageIcon::Exclamation);
    EXPECT_EQ(shown.title, QStringLiteral("Error"));
    EXPECT_EQ(shown.informativeText, row.informativeText);
    EXPECT_FALSE(workstation.window->ui.cmdGrab->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Cases, CameraFailureReason,
    ::testing::Values(ReasonCase {"OpenWithoutTheDevice", {-11},
                          {"v4l2src: Cannot identify device '/dev/video7'."}, openFailed,
                          QStringLiteral("v4l2src: Cannot identify device '/dev/video7'.")},
        ReasonCase {"OpenWithAMissingElement", {-5},
            {"no GStreamer element \"aravissrc\" is installed"}, openFailed,
            QStringLiteral("no GStreamer element \"aravissrc\" is installed")},
        // The reason of the failed first image, not a stale one from before.
        ReasonCase {"FirstImage", {0, -12}, {"", "no frame within 2000 ms"}, firstImageFailed,
            QStringLiteral("no frame within 2000 ms")},
        ReasonCase {"WithoutAReasonTheMessageAlone", {-11}, {}, openFailed, QString()}),
    [](const auto& info) { return std::string(info.param.name); });

// The real camera, given a configuration file with a misspelt setting: the reason names the
// file's line, and the operator reads it in the message box.
TEST(CameraFailureReasonOfTheRealCamera, NamesTheMisspeltSettingAndItsLine)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString iniPath = folder.filePath(QStringLiteral("camera.ini"));
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Video]\nSource=videotestsrc\nWidht=640\n");
    ini.close();

    CallLog log;
    Components components = Components::standard();
    components.QelVideo1 = std::make_unique<GstVideo>();
    Surroundings surroundings;
    auto recorder = std::make_unique<RecordingOperator>(log);
    RecordingOperator* messages = recorder.get();
    surroundings.messages = std::move(recorder);
    auto dialog = std::make_unique<RecordingVideoConfDialog>(log);
    dialog->result = iniPath;
    surroundings.videoConf = std::move(dialog);
    surroundings.sleep = [](std::chrono::milliseconds) {};
    frmMain window(std::move(components), std::move(surroundings));

    window.Form_Load();

    ASSERT_EQ(messages->messages.size(), 1u);
    EXPECT_EQ(messages->messages[0].prompt, openFailed);
    const QString reason = messages->messages[0].informativeText;
    EXPECT_TRUE(reason.contains(QStringLiteral("line 3"))) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QStringLiteral("Widht"))) << reason.toStdString();
}

} // namespace
} // namespace qel::test
