#pragma once

#include <QDialog>

namespace qel {

// The window of a path dialog: a sizable top-level window with minimise, maximise and close
// buttons, its client area given in twips, the dialogs' font, and no default or cancel button:
// Enter and Escape do nothing of their own accord (buttons made for it must also have
// autoDefault off). The close box does not close the window itself: it reports
// closeBoxPressed, and the dialog object decides. Like any new window, it goes where the window
// system places new windows; the program sets no position.
class PathDialogWindow final : public QDialog {
    Q_OBJECT
public:
    PathDialogWindow(const QString& caption, double clientWidthTwips, double clientHeightTwips);

    void setVisible(bool visible) override;

Q_SIGNALS:
    void closeBoxPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

} // namespace qel
