/*
 * Encodes a drawn canvas as PNG in memory, so that a batch can hold its overlays until everything
 * is written, and picks file names for them.
 */
#include "cli/BatchOverlays.h"

#include <QBuffer>
#include <QByteArray>

#include <filesystem>
#include <set>

namespace qel::cli {

std::optional<std::string> overlayPngOf(const OverlayCanvas& canvas)
{
    const QImage overlay = canvas.composedImage();
    QByteArray png;
    QBuffer buffer(&png);
    if (overlay.isNull() || !buffer.open(QIODevice::WriteOnly) || !overlay.save(&buffer, "PNG"))
        return std::nullopt;
    return png.toStdString();
}

std::vector<std::string> overlayNames(
    const std::string& folder, const std::vector<std::string>& images)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    for (const std::string& image : images) {
        const std::string stem = std::filesystem::path(image).stem().string();
        std::string name = stem + ".png";
        // Numbered names are looked up too: a/b.bmp, c/b.bmp and b-2.bmp give b.png, b-2.png and
        // b-2-2.png, in the order of the images.
        for (int copy = 2; taken.count(name); ++copy)
            name = stem + "-" + std::to_string(copy) + ".png";
        taken.insert(name);
        names.push_back((std::filesystem::path(folder) / name).string());
    }
    return names;
}

} // namespace qel::cli
