#include "common/ControlFont.h"

#include <QStringList>

namespace qel {

QFont controlFont()
{
    // "MS Sans Serif" is rarely installed; Liberation Sans keeps Arial's metrics, close enough
    // that the captions fit their controls, where the default sans serif would be cut off. A
    // caption that is still too wide for its button is narrowed there (narrowCaptionToFit).
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});
        return true;
    }();
    Q_UNUSED(substituted);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    return font;
}

} // namespace qel
