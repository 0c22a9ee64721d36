#pragma once

namespace qel {

// A rectangle of two opposite corners (X1, Y1) and (X2, Y2) in image pixel coordinates,
// pixel (c, r) being centred on (c, r). It covers the pixels whose centres lie inside it,
// clipped to the image. All four coordinates -1 means "no process area": the whole image.
class QelRect {
public:
    double X1() const { return m_x1; }
    void X1(double value) { m_x1 = value; }
    double Y1() const { return m_y1; }
    void Y1(double value) { m_y1 = value; }
    double X2() const { return m_x2; }
    void X2(double value) { m_x2 = value; }
    double Y2() const { return m_y2; }
    void Y2(double value) { m_y2 = value; }

    bool isWholeImage() const { return m_x1 == -1 && m_y1 == -1 && m_x2 == -1 && m_y2 == -1; }

private:
    double m_x1 = 0;
    double m_y1 = 0;
    double m_x2 = 0;
    double m_y2 = 0;
};

// The pixels a rectangle covers in an image of the given size, as inclusive bounds.
// Empty when the rectangle lies outside the image (or the image is empty).
struct PixelWindow {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
    bool isEmpty() const { return right < left || bottom < top; }
};

// Applies the coordinate rule: all -1 is the whole image; otherwise the pixels c, r with
// min(X1, X2) <= c <= max(X1, X2) and min(Y1, Y2) <= r <= max(Y1, Y2), clipped to the image.
// NaN coordinates cover nothing.
PixelWindow pixelWindowOf(const QelRect& rect, int imageWidth, int imageHeight);

} // namespace qel
