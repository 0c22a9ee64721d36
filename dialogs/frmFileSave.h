#pragma once

#include "common/Operator.h"
#include "dialogs/DialogWindowSlot.h"
#include "dialogs/FileDialogPlatform.h"
#include "dialogs/PathDialogs.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qel {

class DriveList;
class FileList;
class FolderList;

// The file save dialog: the operator names a file to be written, in the open folder of a
// drive and folder list, picking a name from the file list or typing one. OK hands back the
// folder joined with the typed name, with "." and the default extension appended when the
// whole path holds no dot; Cancel and the window's close box hand back the empty string. The
// dialog only composes the path: it neither creates nor checks the file, and the typed name
// is taken unaltered (separators and all).
//
// One object serves the whole run. Its window is created (loaded, which runs the load
// handler) when a control is first touched, by strPattern, controls() or showModal, and
// destroyed when the dialog closes; the pattern, the default extension and the result path
// live in the object. Every showing opens in the application's folder with an empty name and
// the focus on Cancel.
//
// Messages go to the Operator given at construction, which must outlive the dialog.
class frmFileSave final : public FileSaveDialog {
public:
    // The controls of the loaded window, by the names the handlers use. The window owns them.
    struct Controls {
        QLabel* Label2 = nullptr;
        DriveList* drvFile = nullptr;
        QLabel* Label3 = nullptr;
        FolderList* dirFile = nullptr;
        QLabel* Label1 = nullptr;
        QLineEdit* txtFilename = nullptr;
        FileList* filFile = nullptr;
        QPushButton* cmdOK = nullptr;
        QPushButton* cmdCancel = nullptr;
    };

    explicit frmFileSave(
        Operator& messages, FileDialogPlatform platform = FileDialogPlatform::standard());
    ~frmFileSave() override;

    // Stores the pattern ("*.*" until set), then applies it to the file list, loading the
    // window first when it is not loaded.
    void strPattern(const QString& pattern) override;
    // Stores the default extension (without the dot; empty until set). Loads nothing.
    void strDefaultExtension(const QString& extension) override { m_defaultExtension = extension; }
    // Shows the window modally (loading it when needed); returns when it has closed.
    void showModal() override;
    // The result path; reading it does not load the window.
    QString strFilePath() const override { return m_filePath; }

    bool isLoaded() const { return m_window.isLoaded(); }
    // The loaded window, or null; does not load it.
    PathDialogWindow* window() const { return m_window.window(); }
    // Touches the window's controls: loads the window when it is not loaded.
    const Controls& controls();

    // The handlers, as the controls call them.
    void filFile_Click();
    void cmdOK_Click();
    void cmdCancel_Click();

private:
    void load();
    void Form_Load();
    void unload();

    Operator& m_messages;
    FileDialogPlatform m_platform;
    QString m_pattern = QStringLiteral("*.*");
    QString m_defaultExtension;
    QString m_filePath;
    DialogWindowSlot m_window;
    Controls m_controls;
};

} // namespace qel
