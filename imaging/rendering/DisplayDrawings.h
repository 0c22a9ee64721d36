#pragma once

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/QelRect.h"
#include "imaging/rendering/DisplayGeometry.h"

#include <QImage>
#include <QPoint>
#include <QSize>

#include <algorithm>

#include <cstddef>
#include <vector>

namespace qel {

// The overlay drawings of the display, kept as data in image pixel coordinates so that they
// are painted afresh at whatever size the view has. A drawing is a set of filled pixel
// rectangles in one colour; later drawings cover earlier ones. Parts that lie outside the
// image being shown are not painted (the image may change size while the drawings stay).
class DisplayDrawings {
public:
    // Inclusive image pixel bounds.
    struct PixelSpan {
        int left = 0;
        int top = 0;
        int right = 0;
        int bottom = 0;
    };

    // The one-pixel outline of a window: its first and last row and column. An empty window
    // adds nothing.
    void addOutline(const PixelWindow& window, QRgb colour);
    // Every pixel of every particle of the collection. Reads the collection through Count,
    // Item and runsOf; if a read throws, the exception propagates and nothing is added.
    void addParticles(const QelBlobResults& results, QRgb colour);
    // The other drawings after these, covering them.
    void append(const DisplayDrawings& other);
    void clear();
    bool isEmpty() const { return m_spans.empty(); }

    // Paints the drawings into target (Format_RGB32), the image's pixel (0, 0) being mapped to
    // target pixel `at` by the two axis maps.
    void paint(const AxisMap& xs, const AxisMap& ys, QImage& target, QPoint at) const;
    // Calls fill(row, columnBegin, columnEnd, colour) for every drawn row piece at image
    // resolution (rows and columns of the image, columnEnd exclusive, clipped to a picture of
    // `size`), earlier drawings first, so that a painter that fills them in turn gets what
    // paint gives.
    template <typename Fill> void forEachPiece(QSize size, Fill&& fill) const
    {
        std::size_t begin = 0;
        for (const Layer& layer : m_layers) {
            for (std::size_t index = begin; index < layer.end; ++index) {
                const PixelSpan& span = m_spans[index];
                const int left = std::max(span.left, 0);
                const int right = std::min(span.right, size.width() - 1);
                for (int row = std::max(span.top, 0);
                     row <= std::min(span.bottom, size.height() - 1) && left <= right; ++row)
                    fill(row, left, right + 1, layer.colour);
            }
            begin = layer.end;
        }
    }

private:
    struct Layer {
        QRgb colour = 0;
        std::size_t end = 0; // the layer's spans end here; they begin where the previous end
    };
    void closeLayer(QRgb colour);

    std::vector<PixelSpan> m_spans;
    std::vector<Layer> m_layers;
};

} // namespace qel
