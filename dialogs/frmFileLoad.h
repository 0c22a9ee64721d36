#pragma once

#include "dialogs/FileDialogBase.h"
#include "dialogs/PathDialogs.h"

namespace qel {

// The file open dialog: the operator picks an existing file from a drive, folder and file
// list. OK hands back the full path of the selected file, Cancel and the window's close box
// the empty string. The dialog only composes the path; it never opens the file.
//
// One object serves the whole run. Its window is created (loaded, which runs the load
// handler) when a control is first touched, by strPattern, controls() or showModal, and
// destroyed when the dialog closes; the pattern and the result path live in the object.
// Every showing opens in the application's folder.
//
// Messages go to the Operator given at construction, which must outlive the dialog.
class frmFileLoad final : public FileDialogBase<FileLoadDialog, FileDialogControls> {
public:
    using Controls = FileDialogControls;

    explicit frmFileLoad(
        Operator& messages, FileDialogPlatform platform = FileDialogPlatform::standard());
    ~frmFileLoad() override;

    void cmdOK_Click() override;

private:
    void load() override;
    QWidget* firstFocus(const Controls& controls) const override { return controls.drvFile; }
};

} // namespace qel
