#include "common/CaptionFit.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace qel {

namespace {

constexpr int narrowestStretch = 85; // beyond this, the caption would no longer read as the font
constexpr int spareEachSide = 1;

// The width the style leaves the caption inside the button's frame.
int captionRoom(const QPushButton& button)
{
    QStyleOptionButton option;
    option.initFrom(&button);
    option.text = button.text();
    option.features = QStyleOptionButton::None;
    if (button.isFlat())
        option.features |= QStyleOptionButton::Flat;
    if (button.autoDefault() || button.isDefault())
        option.features |= QStyleOptionButton::AutoDefaultButton;
    return button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width()
        - 2 * spareEachSide;
}

} // namespace

void narrowCaptionToFit(QPushButton& button)
{
    const int room = captionRoom(button);
    QFont font = button.font();
    const int designedStretch = font.stretch() == QFont::AnyStretch ? 100 : font.stretch();
    for (int stretch = designedStretch; stretch >= narrowestStretch; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(button.text()) <= room)
            break;
    }
    if (font.stretch() != designedStretch)
        button.setFont(font);
}

} // namespace qel
