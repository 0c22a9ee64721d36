#include "app/frmMain.h"

#include "sizewindow/OtsuThreshold.h"

#include <QLineEdit>
#include <QMenu>

namespace qel {

namespace {

using namespace Qt::StringLiterals;

} // namespace

// The threshold box's own menu gains "Automatic (Otsu)": it writes the threshold that Otsu's
// method finds in the original image into the box, for Trial and Execute to use as any typed
// value. Offered only while the original is an 8-bit grey image.
void frmMain::connectAutomaticThreshold()
{
    QLineEdit* box = ui.txtBinLevel;
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(box, &QWidget::customContextMenuRequested, this, [this, box](QPoint at) {
        QMenu* menu = box->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        std::optional<int> otsu;
        try {
            if (const auto histogram = greyHistogramOf(QelImageOrg.data()))
                otsu = otsuThreshold(*histogram);
        } catch (...) {
        }
        QAction* automatic = menu->addAction(u"Automatic (Otsu)"_s, box, [box, otsu] {
            if (otsu)
                box->setText(QString::number(thresholdBoxValueOfOtsu(*otsu)));
        });
        automatic->setEnabled(otsu.has_value());
        menu->popup(box->mapToGlobal(at));
    });
}

} // namespace qel
