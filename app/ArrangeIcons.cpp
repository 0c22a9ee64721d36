#include "app/ArrangeIcons.h"

#include <QList>

#include <cstdlib>
#include <utility>

namespace qel {

namespace {

constexpr int iconSize = 16;

// The classic 16-colour palette; the icons use only black and silver of it.
const QList<QRgb>& sixteenColours()
{
    static const QList<QRgb> palette {
        qRgb(0, 0, 0),
        qRgb(128, 0, 0),
        qRgb(0, 128, 0),
        qRgb(128, 128, 0),
        qRgb(0, 0, 128),
        qRgb(128, 0, 128),
        qRgb(0, 128, 128),
        qRgb(192, 192, 192),
        qRgb(128, 128, 128),
        qRgb(255, 0, 0),
        qRgb(0, 255, 0),
        qRgb(255, 255, 0),
        qRgb(0, 0, 255),
        qRgb(255, 0, 255),
        qRgb(0, 255, 255),
        qRgb(255, 255, 255),
    };
    return palette;
}

constexpr int black = 0;
constexpr int silver = 7;

// The art is drawn once for order 0 (rows top to bottom, each left to right) and carried to
// the other orders by mirroring and transposing, so the eight icons cannot drift apart:
// the first scan line is the top row, the last one the bottom row, both running rightwards.
constexpr int firstRow = 2;
constexpr int lastRow = 13;
constexpr int lineStart = 1;
constexpr int lineEnd = 14;

struct Orientation {
    bool transposed; // the scan lines are columns
    bool reverseLines; // each line runs backwards: right to left, or bottom to top
    bool reverseSteps; // the scan steps backwards: upwards, or leftwards
};

// Orders 0 to 3 scan rows, 4 to 7 columns; within each four, odd orders run the lines
// backwards and the last two step backwards.
Orientation orientationOf(int order)
{
    const int within = order % 4;
    return {order >= 4, within % 2 == 1, within >= 2};
}

class Canvas {
public:
    Canvas(QImage& image, Orientation orientation)
        : m_image(image)
        , m_orientation(orientation)
    {
    }

    // Sets pixel (x, y) of the order-0 drawing, carried to this icon's orientation.
    void set(int x, int y)
    {
        if (m_orientation.reverseLines)
            x = iconSize - 1 - x;
        if (m_orientation.reverseSteps)
            y = iconSize - 1 - y;
        if (m_orientation.transposed)
            std::swap(x, y);
        if (x >= 0 && x < iconSize && y >= 0 && y < iconSize)
            m_image.setPixel(x, y, black);
    }

    void horizontal(int y, int fromX, int toX)
    {
        for (int x = fromX; x <= toX; ++x)
            set(x, y);
    }

    // Bresenham's line, both ends included.
    void line(int x0, int y0, int x1, int y1)
    {
        const int dx = std::abs(x1 - x0);
        const int dy = -std::abs(y1 - y0);
        const int stepX = x0 < x1 ? 1 : -1;
        const int stepY = y0 < y1 ? 1 : -1;
        int error = dx + dy;
        while (true) {
            set(x0, y0);
            if (x0 == x1 && y0 == y1)
                return;
            const int doubled = 2 * error;
            if (doubled >= dy) {
                error += dy;
                x0 += stepX;
            }
            if (doubled <= dx) {
                error += dx;
                y0 += stepY;
            }
        }
    }

private:
    QImage& m_image;
    Orientation m_orientation;
};

} // namespace

QImage arrangeIcon(int order)
{
    if (order < 0 || order >= arrangeOrderCount)
        return {};
    QImage icon(iconSize, iconSize, QImage::Format_Indexed8);
    icon.setColorTable(sixteenColours());
    icon.fill(silver);

    Canvas canvas(icon, orientationOf(order));
    canvas.horizontal(firstRow, lineStart, lineEnd);
    canvas.line(lineEnd, firstRow, lineStart, lastRow);
    canvas.horizontal(lastRow, lineStart, lineEnd);
    // A solid arrowhead whose tip is the end of the last line: a column of three, then five.
    canvas.horizontal(lastRow - 1, lineEnd - 1, lineEnd - 1);
    canvas.horizontal(lastRow + 1, lineEnd - 1, lineEnd - 1);
    for (int y = lastRow - 2; y <= lastRow + 2; ++y)
        canvas.set(lineEnd - 2, y);
    return icon;
}

} // namespace qel
