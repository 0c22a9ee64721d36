#include "app/frmMain.h"

#include "support/Guards.h"

namespace qel {

namespace {

using Coordinate = double (QelRect::*)() const;
using SetCoordinate = void (QelRect::*)(double);

// Puts one axis's pair of corners in order. Each coordinate is read from the rectangle when it
// is needed and only the exchanged value is held aside; equal values stay as they are.
void putInOrder(QelRect& rect, Coordinate first, SetCoordinate setFirst, Coordinate second,
    SetCoordinate setSecond)
{
    const double firstValue = (rect.*first)(); // X1 (Y1) is read before X2 (Y2)
    const double secondValue = (rect.*second)();
    if (firstValue > secondValue) {
        const double kept = (rect.*first)();
        (rect.*setFirst)((rect.*second)());
        (rect.*setSecond)(kept);
    }
}

} // namespace

// Select Process Area. The editor's calls are not expected to fail; where one does, the
// command ends with a message and the process area stays as the failure left it.
void frmMain::cmdExeRegion_Click()
{
    const bool ranToItsEnd = stopAtFirstFailure([&] {
        if (!rectProcessArea)
            rectProcessArea = std::make_unique<QelRect>();
        QelRect& area = *rectProcessArea;
        QelROI1.SetRect(area);
        QelROI1.EditMode(false);
        std::int32_t editResult = 0;
        QelROI1.Edit(QelImageOrg, editResult);
        const std::int32_t regionState = QelROI1.RegionState();
        if (regionState != 1 || editResult != 1)
            return;
        QelROI1.GetRect(area);
        putInOrder(area, &QelRect::X1, &QelRect::X1, &QelRect::X2, &QelRect::X2);
        putInOrder(area, &QelRect::Y1, &QelRect::Y1, &QelRect::Y2, &QelRect::Y2);
    });
    if (!ranToItsEnd) {
        // Where even the message fails, nothing is left to tell the operator with.
        resumeOnError([&] {
            m_surroundings.messages->message(
                QStringLiteral("The process area could not be selected."), MessageIcon::Exclamation,
                QStringLiteral("Error"));
        });
    }
}

} // namespace qel
