#include "app/frmMain.h"

#include "common/Module1.h"
#include "measurement/MeasurementParameters.h"
#include "support/Guards.h"

#include <QLineEdit>

namespace qel {

void frmMain::cmdApplyBinLevel_Click()
{
    // Trial runs without resume on error: a failing call ends the command there, and what the
    // steps before it did stays done. No exception leaves the handler.
    stopAtFirstFailure([&] {
        const ClampedThreshold threshold = clampThreshold(numberOfText(ui.txtBinLevel->text()));
        if (threshold.textWrittenBack)
            ui.txtBinLevel->setText(QString::fromStdString(*threshold.textWrittenBack));

        if (QelImageOrg.BitsPerPixel() == 8) {
            QelChangeImage1.Binarize(QelImageOrg, QelImageBin, threshold.value);
        } else {
            m_surroundings.messages->message(QStringLiteral("It is not a 8-bit gray image."),
                MessageIcon::None, applicationTitle());
            QelImageOrg.CopyTo(QelImageBin);
        }
        QelDisplayEx1.SetImage(QelImageBin);
    });
}

} // namespace qel
