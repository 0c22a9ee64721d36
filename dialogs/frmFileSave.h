#pragma once

#include "dialogs/FileDialogBase.h"
#include "dialogs/PathDialogs.h"

#include <QString>

class QLineEdit;

namespace qel {

// The controls of the save dialog's window: the shared ones and the typed file name.
struct FileSaveControls : FileDialogControls {
    QLineEdit* txtFilename = nullptr;
};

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
class frmFileSave final : public FileDialogBase<FileSaveDialog, FileSaveControls> {
public:
    using Controls = FileSaveControls;

    explicit frmFileSave(
        Operator& messages, FileDialogPlatform platform = FileDialogPlatform::standard());
    ~frmFileSave() override;

    // Stores the default extension (without the dot; empty until set). Loads nothing.
    void strDefaultExtension(const QString& extension) override { m_defaultExtension = extension; }

    // The handlers, as the controls call them.
    void filFile_Click();
    void cmdOK_Click() override;

private:
    void load() override;
    QWidget* firstFocus(const Controls& controls) const override { return controls.cmdCancel; }

    QString m_defaultExtension;
};

} // namespace qel
