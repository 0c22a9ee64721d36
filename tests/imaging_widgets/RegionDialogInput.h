#pragma once

// The operator's pointer and buttons in the region editor's window, as the platform delivers
// them. The window itself is driven with tests/support/ModalWindowDriver.h.

#include "imaging/widgets/RegionCanvas.h"
#include "imaging/widgets/RegionDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

namespace qel::test {

// One mouse event as the platform would deliver it. QTest's own mouse functions take the point
// (0, 0) to mean the widget's centre and move the platform cursor for a move without a button,
// which the offscreen platform does not turn into events; the corner pixels matter here.
inline void sendMouse(
    QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A left-button drag between two widget points, through one step in between as a real pointer
// would go.
inline void dragWidgetPoints(QWidget& widget, QPoint start, QPoint end)
{
    sendMouse(widget, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, (start + end) / 2, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

// A drag from the widget pixel showing image pixel `from` to the one showing `to`.
inline void dragPixels(RegionCanvas& canvas, QPoint from, QPoint to)
{
    dragWidgetPoints(canvas, canvas.pointOf(from.x(), from.y()), canvas.pointOf(to.x(), to.y()));
}

// The pointer resting over a widget point with no button held.
inline void hover(QWidget& widget, QPoint at)
{
    sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
}

// Clicks a button of the dialog's button box (OK or Cancel).
inline void clickButton(RegionDialog& dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(dialog.findChild<QDialogButtonBox*>()->button(which), Qt::LeftButton);
}

} // namespace qel::test
