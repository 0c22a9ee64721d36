#pragma once

// A slow, obviously correct particle analysis for checking the fast analyser: pixel by pixel,
// a flood fill per particle, and the numbering taken from literally walking the scan of the
// Arrange order. Lives only in the test tree.

#include "imaging/core/QelRect.h"
#include "imaging/core/image/ImageData.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace qel::test::reference {

struct Pixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
    friend auto operator<=>(const Pixel&, const Pixel&) = default;
};

struct Particle {
    std::vector<Pixel> pixels; // sorted by (x, y)
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    double centroidX = 0;
    double centroidY = 0;
    Pixel seed; // the first pixel the scan met
    bool touchesWindow = false;
    int area() const { return int(pixels.size()); }
};

struct Settings {
    int objectColor = 0;
    int arrange = 0;
    int minArea = 1;
    int maxArea = 2147483647;
    int windowTouch = 0;
    QelRect window; // all -1 for the whole image
};

// Whether the centre of pixel (c, r) lies in the rectangle, by the coordinate rule.
inline bool insideRect(const QelRect& rect, int c, int r)
{
    if (rect.X1() == -1 && rect.Y1() == -1 && rect.X2() == -1 && rect.Y2() == -1)
        return true;
    return std::min(rect.X1(), rect.X2()) <= c && c <= std::max(rect.X1(), rect.X2())
        && std::min(rect.Y1(), rect.Y2()) <= r && r <= std::max(rect.Y1(), rect.Y2());
}

// The pixels of the image in the order the Arrange scan visits them.
inline std::vector<Pixel> scanOrder(int width, int height, int arrange)
{
    const bool columns = arrange >= 4;
    // For rows: is the row order bottom to top, is each row right to left. For columns: is the
    // column order right to left, is each column bottom to top.
    const bool outerBackward = columns ? arrange >= 6 : arrange >= 2;
    const bool innerBackward = (arrange & 1) != 0;
    const int outerCount = columns ? width : height;
    const int innerCount = columns ? height : width;
    std::vector<Pixel> order;
    for (int o = 0; o < outerCount; ++o) {
        const int outer = outerBackward ? outerCount - 1 - o : o;
        for (int i = 0; i < innerCount; ++i) {
            const int inner = innerBackward ? innerCount - 1 - i : i;
            order.push_back(columns ? Pixel {outer, inner} : Pixel {inner, outer});
        }
    }
    return order;
}

// The kept particles in numbering order.
inline std::vector<Particle> analyse(const ImageData& image, const Settings& s)
{
    const int w = image.width();
    const int h = image.height();
    auto isObject = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && insideRect(s.window, x, y)
            && image.bit(x, y) == (s.objectColor == 1);
    };
    // The window's clipped bounds, for WindowTouch.
    int winLeft = w, winTop = h, winRight = -1, winBottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (insideRect(s.window, x, y)) {
                winLeft = std::min(winLeft, x);
                winRight = std::max(winRight, x);
                winTop = std::min(winTop, y);
                winBottom = std::max(winBottom, y);
            }

    std::vector<int> labelOf(std::size_t(w) * std::size_t(h), -1);
    std::vector<Particle> found;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!isObject(x, y) || labelOf[std::size_t(y) * w + x] >= 0)
                continue;
            const int label = int(found.size());
            Particle p;
            std::vector<Pixel> stack {{x, y}};
            labelOf[std::size_t(y) * w + x] = label;
            while (!stack.empty()) {
                const Pixel q = stack.back();
                stack.pop_back();
                p.pixels.push_back(q);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = q.x + dx, ny = q.y + dy;
                        if (isObject(nx, ny) && labelOf[std::size_t(ny) * w + nx] < 0) {
                            labelOf[std::size_t(ny) * w + nx] = label;
                            stack.push_back({nx, ny});
                        }
                    }
            }
            std::sort(p.pixels.begin(), p.pixels.end());
            p.left = p.top = 1 << 30;
            p.right = p.bottom = -1;
            double sx = 0, sy = 0;
            for (const Pixel& q : p.pixels) {
                p.left = std::min(p.left, q.x);
                p.right = std::max(p.right, q.x);
                p.top = std::min(p.top, q.y);
                p.bottom = std::max(p.bottom, q.y);
                sx += q.x;
                sy += q.y;
                if (q.x == winLeft || q.x == winRight || q.y == winTop || q.y == winBottom)
                    p.touchesWindow = true;
            }
            p.centroidX = sx / p.area();
            p.centroidY = sy / p.area();
            found.push_back(std::move(p));
        }

    std::vector<Particle> numbered;
    std::vector<bool> met(found.size(), false);
    for (const Pixel& q : scanOrder(w, h, s.arrange)) {
        const int label = labelOf[std::size_t(q.y) * w + q.x];
        if (label < 0 || met[std::size_t(label)])
            continue;
        met[std::size_t(label)] = true;
        Particle& p = found[std::size_t(label)];
        p.seed = q;
        const bool areaKept = s.minArea <= p.area() && p.area() <= s.maxArea;
        if (areaKept && !(s.windowTouch == 1 && p.touchesWindow))
            numbered.push_back(std::move(p));
    }
    return numbered;
}

} // namespace qel::test::reference
