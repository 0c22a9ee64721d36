#pragma once

#include "dialogs/PathDialogs.h"
#include "dialogs/Volumes.h"

#include <QString>

#include <memory>

class QCheckBox;
class QDialog;
class QLabel;
class QPushButton;

namespace qel {

class DriveList;
class FileList;
class FolderList;
class Operator;

// The controls of the dialog's window, by the names the handlers use. They belong to the
// window through Qt parenting and live only while it is shown.
struct frmSelectVideoConfFileControls {
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    DriveList* drvConfFile = nullptr;
    FolderList* dirConfFile = nullptr;
    FileList* filConfFile = nullptr;
    QCheckBox* chkNotUseCamera = nullptr;
    QPushButton* cmdOK = nullptr;
};

// The video configuration dialog: the operator picks a "*.ini" file, or ticks that no camera
// is needed. It only composes a path; it never opens the file.
//
// One object lives for the whole run; its window is made by showModal and destroyed when it
// closes, while the result path survives. OK gives the chosen file's full path, or the empty
// string when the check box is ticked; the close box (or Escape, which the window treats the
// same) gives the empty string.
class frmSelectVideoConfFile final : public VideoConfDialog {
public:
    // Where the configuration files are kept by default: under the system volume's root.
    static QString standardDefaultFolder() { return QStringLiteral("/ZEMP_QEL/Video_IniFiles"); }

    // messages: where the dialog's messages go; it must outlive the dialog. defaultFolder: where
    // the lists open when that folder can be listed. volumes: what the drive and folder lists
    // offer.
    explicit frmSelectVideoConfFile(Operator& messages,
        QString defaultFolder = standardDefaultFolder(), VolumeSource volumes = mountedVolumes);
    ~frmSelectVideoConfFile() override;

    // Makes the window, runs its load handler and shows it modally until it closes.
    void showModal() override;
    QString strVideoConfFilePath() const override { return m_result; }
    void strVideoConfFilePath(const QString& path) override { m_result = path; }

    // The open window and its controls; null while the window is not shown (for tests).
    QDialog* window() const { return m_window.get(); }
    const frmSelectVideoConfFileControls* controls() const
    {
        return m_window ? &m_controls : nullptr;
    }

private:
    void buildWindow();
    void Form_Load();
    void chkNotUseCamera_Click();
    void dirConfFile_Change();
    void drvConfFile_Change();
    void cmdOK_Click();

    Operator& m_messages;
    QString m_defaultFolder;
    VolumeSource m_volumes;
    QString m_result;
    std::unique_ptr<QDialog> m_window;
    frmSelectVideoConfFileControls m_controls;
};

} // namespace qel
