/*
 * Stores drawings as one flat list of inclusive pixel spans, divided into colour layers that
 * record only where their spans end. The adding methods push spans first and then call closeLayer,
 * without which the new spans would belong to no layer. Painting walks the layers in order, so
 * later spans overwrite earlier ones.
 */
#include "imaging/rendering/DisplayDrawings.h"

#include <algorithm>

namespace qel {

// Gives the spans pushed since the last layer's end their colour. If that layer already has the
// same opaque colour, only its end moves: a layer ending at 4 ends at 7 after three more spans.
// Otherwise a new layer starts.
void DisplayDrawings::closeLayer(QRgb colour)
{
    const std::size_t previousEnd = m_layers.empty() ? 0 : m_layers.back().end;
    if (m_spans.size() == previousEnd)
        return;
    const QRgb opaque = colour | 0xff000000u;
    if (!m_layers.empty() && m_layers.back().colour == opaque)
        m_layers.back().end = m_spans.size();
    else
        m_layers.push_back({opaque, m_spans.size()});
}

void DisplayDrawings::addOutline(const PixelWindow& window, QRgb colour)
{
    if (window.isEmpty())
        return;
    const auto& [left, top, right, bottom] = window;
    m_spans.push_back({left, top, right, top});
    if (bottom > top)
        m_spans.push_back({left, bottom, right, bottom});
    // The rows already hold the corners, so the columns run between them: top 2 and bottom 5 give
    // columns from 3 to 4.
    if (bottom - top >= 2) {
        m_spans.push_back({left, top + 1, left, bottom - 1});
        if (right > left)
            m_spans.push_back({right, top + 1, right, bottom - 1});
    }
    closeLayer(colour);
}

void DisplayDrawings::addParticles(const QelBlobResults& results, QRgb colour)
{
    const std::size_t before = m_spans.size();
    try {
        const std::int32_t count = results.Count();
        // Grown once to hold them all: a large image's runs grown by doubling were copied and
        // faulted in twice. Never to less than double, so that many small collections in a row
        // still cost their runs alone.
        std::size_t runs = 0;
        for (std::int32_t index = 0; index < count; ++index)
            runs += results.Item(index).runCount;
        // With 90 spans held, capacity 100 and 20 runs to add, 110 are needed and 200 are
        // reserved.
        if (m_spans.capacity() < before + runs)
            m_spans.reserve(std::max(before + runs, 2 * m_spans.capacity()));
        for (std::int32_t index = 0; index < count; ++index) {
            for (const BlobRun& run : results.runsOf(results.Item(index)))
                m_spans.push_back({run.first, run.y, run.last, run.y});
        }
    } catch (...) {
        // No layer has been closed yet, so dropping the new spans restores the earlier state.
        m_spans.resize(before);
        throw;
    }
    closeLayer(colour);
}

void DisplayDrawings::append(const DisplayDrawings& other)
{
    std::size_t begin = 0;
    for (const Layer& layer : other.m_layers) {
        m_spans.insert(m_spans.end(), other.m_spans.begin() + std::ptrdiff_t(begin),
            other.m_spans.begin() + std::ptrdiff_t(layer.end));
        closeLayer(layer.colour);
        begin = layer.end;
    }
}

void DisplayDrawings::clear()
{
    m_spans.clear();
    m_layers.clear();
}

void DisplayDrawings::paint(const AxisMap& xs, const AxisMap& ys, QImage& target, QPoint at) const
{
    uchar* const bits = target.bits();
    const qsizetype bytesPerLine = target.bytesPerLine();
    std::size_t begin = 0;
    for (const Layer& layer : m_layers) {
        for (std::size_t index = begin; index < layer.end; ++index) {
            const PixelSpan& span = m_spans[index];
            const AxisMap::Range columns = xs.drawnRange(span.left, span.right);
            const AxisMap::Range rows = ys.drawnRange(span.top, span.bottom);
            if (columns.begin == columns.end || rows.begin == rows.end)
                continue;
            for (int row = rows.begin; row < rows.end; ++row) {
                // Nothing is clipped to the target here: `at` plus the lengths of both axis maps
                // must fit inside it.
                auto* line = reinterpret_cast<QRgb*>(bits + (at.y() + row) * bytesPerLine) + at.x();
                std::fill(line + columns.begin, line + columns.end, layer.colour);
            }
        }
        begin = layer.end;
    }
}

} // namespace qel
