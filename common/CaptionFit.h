#pragma once

class QPushButton;

namespace qel {

// Makes a button's caption fit between the margins its style keeps, with a pixel to spare on
// either side, where the designed size and the font that stands in for the designed one leave
// it too wide: the font is narrowed (its stretch, in steps of 1 %, no further than 85 %),
// family, size and weight kept. A caption that fits is left as it is. The button must have its
// final size and font.
void narrowCaptionToFit(QPushButton& button);

} // namespace qel
