#include "dialogs/PathDialogWindow.h"

#include "common/ControlFont.h"

#include "dialogs/Twips.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace qel {

PathDialogWindow::PathDialogWindow(
    const QString& caption, double clientWidthTwips, double clientHeightTwips)
    : QDialog(nullptr,
        Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
            | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    setFont(controlFont());
    setSizeGripEnabled(false);
    resize(pixelsOfTwips(clientWidthTwips), pixelsOfTwips(clientHeightTwips));
}

void PathDialogWindow::setVisible(bool visible)
{
    if (!visible || testAttribute(Qt::WA_Moved)) {
        QDialog::setVisible(visible);
        return;
    }
    // QDialog would centre a window without a parent on the screen and pin it there as a
    // position the user chose, which overrides the window system's placement. The native
    // window is made first, while its position is still left to the window system; QDialog is
    // then told that the position is settled, so it leaves it alone.
    create();
    setAttribute(Qt::WA_Moved);
    QDialog::setVisible(true);
    setAttribute(Qt::WA_Moved, false);
}

void PathDialogWindow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // QDialog would reject on Escape and press a default button on Enter.
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void PathDialogWindow::closeEvent(QCloseEvent* event)
{
    // QDialog::closeEvent would reject(); the dialog object unloads the window instead.
    event->accept();
    Q_EMIT closeBoxPressed();
}

} // namespace qel
