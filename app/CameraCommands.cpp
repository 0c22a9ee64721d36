#include "app/frmMain.h"

#include "app/SizeWindowLink.h"

#include "support/Guards.h"

#include <QPushButton>

#include <chrono>
#include <cstdint>

namespace qel {

namespace {

QString openFailedMessage()
{
    return QStringLiteral("Opening of a video device went wrong.\r\n"
                          "It becomes use of only a picture file.");
}

QString firstImageFailedMessage()
{
    return QStringLiteral("Taking in of video went wrong.\r\n"
                          "It becomes use of only a image file.");
}

constexpr std::chrono::milliseconds cameraSettleTime {350};

// The camera's reason for the failure that the next GetLastError reports: read first, since
// GetLastError starts afresh. Empty when the camera gives none, or when asking fails.
QString reasonOf(const QelVideo& camera)
{
    QString reason;
    resumeOnError([&] { reason = QString::fromStdString(camera.lastReason()); });
    return reason;
}

} // namespace

// Runs inside the start-up sequence, so each step is skipped on failure and the next one runs;
// a skipped GetLastError leaves the code as it was (0 before the first check). Each message
// carries the camera's reason under its text, for an operator who never sees standard error.
void frmMain::startCamera()
{
    std::int32_t errorCode = 0;
    QString reason;
    auto tellFailure = [&](const QString& prompt) {
        resumeOnError([&] {
            m_surroundings.messages->message(
                prompt, MessageIcon::Exclamation, QStringLiteral("Error"), reason);
        });
    };
    resumeOnError([&] { QelVideo1.ConfigFile(strVideoConfFile.toStdString()); });
    resumeOnError([&] { QelVideo1.Open(); });
    reason = reasonOf(QelVideo1);
    resumeOnError([&] { QelVideo1.GetLastError(errorCode); });
    if (errorCode != 0) {
        tellFailure(openFailedMessage());
        return;
    }
    resumeOnError([&] { m_surroundings.sleep(cameraSettleTime); });
    resumeOnError([&] { QelVideo1.PrepareImage(QelImageOrg); });
    resumeOnError([&] { QelVideo1.Grab(QelImageOrg); });
    reason = reasonOf(QelVideo1);
    resumeOnError([&] { QelVideo1.GetLastError(errorCode); });
    if (errorCode != 0) {
        tellFailure(firstImageFailedMessage());
        return;
    }
    resumeOnError([&] { blnVideoActive = true; });
    resumeOnError([&] { ui.cmdGrab->setEnabled(true); });
}

// Checks no error code: a camera that stopped delivering (unplugged) leaves the image as it
// was. A camera call that throws ends the capture, never the program, and the display is
// still given the buffer so that it shows what the measurement would work on.
void frmMain::cmdGrab_Click()
{
    resumeOnError([&] {
        QelVideo1.PrepareImage(QelImageOrg);
        QelVideo1.Grab(QelImageOrg);
    });
    resumeOnError([&] { QelDisplayEx1.SetImage(QelImageOrg); });
    resumeOnError([&] { m_sizeWindow->imageReplaced("camera image"); });
}

// The Unload handler's only work; it never refuses the close.
void frmMain::closeCamera()
{
    if (blnVideoActive)
        resumeOnError([&] { QelVideo1.Close(); });
}

} // namespace qel
