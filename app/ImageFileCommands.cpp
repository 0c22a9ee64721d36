#include "app/frmMain.h"

#include "app/SizeWindowLink.h"

#include "support/Guards.h"

#include <cstdint>

namespace qel {

namespace {

// A message that fails to show is skipped like any other failing step.
void tell(Operator& messages, const QString& prompt, MessageIcon icon, const QString& title)
{
    resumeOnError([&] { messages.message(prompt, icon, title); });
}

// The component's last error code; 0 when the query itself fails.
std::int32_t lastErrorOf(QelFileAccess& fileAccess)
{
    std::int32_t errorCode = 0;
    resumeOnError([&] {
        std::int32_t code = 0;
        fileAccess.GetLastError(code);
        errorCode = code;
    });
    return errorCode;
}

} // namespace

void frmMain::cmdLoadImage_Click()
{
    FileLoadDialog* dialog = m_surroundings.fileLoad.get();
    if (!dialog)
        return;
    Operator& messages = *m_surroundings.messages;

    QString path;
    resumeOnError([&] { dialog->strPattern(QStringLiteral("*.bmp")); });
    resumeOnError([&] { dialog->showModal(); });
    resumeOnError([&] { path = dialog->strFilePath(); });
    if (path.isEmpty())
        return; // nothing chosen

    resumeOnError([&] { QelFileAccess1.FilePath(path.toStdString()); });
    resumeOnError([&] { QelFileAccess1.LoadImage(QelImageOrg); });
    const std::int32_t errorCode = lastErrorOf(QelFileAccess1);
    if (errorCode != 0)
        tell(messages,
            QStringLiteral("Reading went wrong.(ErrCode=") + QString::number(errorCode) + u')',
            MessageIcon::Exclamation, QStringLiteral("Reading failure"));

    // Both properties are read, whatever the first one says; a failing read counts as "not
    // grey", so the buffer is always left as an image the rest of the workstation can use.
    bool isGrey = false;
    resumeOnError([&] {
        const std::int32_t bitsPerPixel = QelImageOrg.BitsPerPixel();
        const std::int32_t colorType = QelImageOrg.ColorType();
        isGrey = bitsPerPixel == 8 && colorType == 0;
    });
    if (!isGrey) {
        tell(messages, QStringLiteral("It is not the image of a 8-bit gray."), MessageIcon::None,
            QStringLiteral("error"));
        resumeOnError([&] { QelImageOrg.BitsPerPixel(8); });
        resumeOnError([&] { QelImageOrg.ColorType(0); });
        resumeOnError([&] { QelImageOrg.Width(512); });
        resumeOnError([&] { QelImageOrg.Height(480); });
    }
    resumeOnError([&] { QelDisplayEx1.SetImage(QelImageOrg); });
    resumeOnError([&] { m_sizeWindow->imageReplaced(path.toStdString()); });
}

void frmMain::cmdSaveImage_Click()
{
    FileSaveDialog* dialog = m_surroundings.fileSave.get();
    if (!dialog)
        return;

    QString path;
    resumeOnError([&] { dialog->strPattern(QStringLiteral("*.bmp")); });
    resumeOnError([&] { dialog->strDefaultExtension(QStringLiteral("bmp")); });
    resumeOnError([&] { dialog->showModal(); });
    resumeOnError([&] { path = dialog->strFilePath(); });
    if (path.isEmpty())
        return; // nothing chosen

    resumeOnError([&] { QelFileAccess1.FilePath(path.toStdString()); });
    // The original image: never the binary one, never the drawings on the display.
    resumeOnError([&] { QelFileAccess1.SaveImage(QelImageOrg); });
    const std::int32_t errorCode = lastErrorOf(QelFileAccess1);
    if (errorCode != 0)
        tell(*m_surroundings.messages,
            QStringLiteral("Preservation went wrong.(ErrCode=") + QString::number(errorCode) + u')',
            MessageIcon::Exclamation, QStringLiteral("Preservation failure"));
}

} // namespace qel
