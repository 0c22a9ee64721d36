#include "cli/MeasureImageFile.h"

#include "cli/CommandLineMeasurement.h"
#include "cli/ImageFileInput.h"
#include "cli/OverlayCanvas.h"
#include "cli/PalettePng.h"
#include "cli/RunOutputs.h"
#include "cli/SizeOutputs.h"
#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"
#include "imaging/rendering/ScaleBarPainter.h"
#include "measurement/ImageFileRead.h"
#include "measurement/MeasurementParameters.h"

#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <variant>

namespace qel::cli {

namespace {

// The overlay with a palette when it has few colours (a two-level image with its two draw
// colours has four): the same pixels, written as PNG several times faster than RGB.
QImage withPaletteIfFew(const QImage& picture)
{
    if (picture.format() != QImage::Format_RGB32)
        return picture;
    QImage indexed(picture.size(), QImage::Format_Indexed8);
    if (indexed.isNull())
        return picture;
    QList<QRgb> colours;
    const int width = picture.width();
    const int height = picture.height();
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        uchar* target = indexed.scanLine(y);
        qsizetype index = -1;
        QRgb current = 0;
        for (int x = 0; x < width; ++x) {
            if (index < 0 || current != line[x]) {
                current = line[x];
                index = colours.indexOf(line[x]);
                if (index < 0) {
                    if (colours.size() == 256)
                        return picture;
                    index = colours.size();
                    colours.push_back(line[x]);
                }
            }
            target[x] = uchar(index);
        }
    }
    indexed.setColorTable(colours);
    return indexed;
}

// The scale bar that --scale-bar asks for: a round length up to a fifth of the image's width.
std::optional<ScaleBar> scaleBarOf(
    const MeasureOptions& options, const std::optional<Calibration>& calibration, int imageWidth)
{
    if (!options.sizes.scaleBar)
        return std::nullopt;
    std::optional<double> micrometresPerPixel;
    if (calibration)
        micrometresPerPixel = calibration->micrometresPerPixel;
    return scaleBarFor(1.0, micrometresPerPixel, imageWidth / 5.0);
}

// The overlay as PNG, or nothing when it could not be made (out of memory).
std::optional<std::string> overlayPng(
    const OverlayCanvas& canvas, const std::optional<ScaleBar>& bar)
{
    if (!bar) {
        if (auto png = canvas.composedPaletteImagePng())
            return png;
        return pngOf(withPaletteIfFew(canvas.composedImage()));
    }
    // The bar is painted in full colour; the palette is made again after it.
    QImage composed = canvas.composedImage();
    if (composed.format() != QImage::Format_RGB32)
        composed = composed.convertToFormat(QImage::Format_RGB32);
    paintScaleBar(composed, *bar);
    return pngOf(withPaletteIfFew(composed));
}

bool sameFile(const std::string& one, const std::string& other)
{
    struct stat first { };
    struct stat second { };
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool isCharacterDevice(const std::string& name)
{
    struct stat info { };
    return ::stat(name.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// The outputs asked for, with the option that names each.
std::vector<std::pair<const char*, std::string>> outputNames(const MeasureOptions& options)
{
    std::vector<std::pair<const char*, std::string>> names;
    if (options.particlesPath)
        names.emplace_back("--particles", *options.particlesPath);
    if (options.overlayPath)
        names.emplace_back("--overlay", *options.overlayPath);
    if (options.sizes.jsonPath)
        names.emplace_back("--json", *options.sizes.jsonPath);
    return names;
}

// An output that would overwrite the image being read, or the other output, is a mistake in
// the command: found before anything is read or written.
std::optional<std::string> clashingOutput(const MeasureOptions& options)
{
    const auto names = outputNames(options);
    for (const auto& [option, name] : names) {
        if (name != "-" && sameFile(name, options.imagePath))
            return std::string(option) + ": '" + name + "' is the input image";
    }
    // Two outputs into one device (/dev/null) take both; into one file, one would be lost.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j) {
            const auto& [first, one] = names[i];
            const auto& [second, other] = names[j];
            if (one != "-" && !isCharacterDevice(one) && (one == other || sameFile(one, other)))
                return std::string(first) + " and " + second + " name the same file '" + other
                    + "'";
        }
    return std::nullopt;
}

// A process area that covers no pixel of the image finds nothing: the report is right, but
// rarely what was meant.
std::optional<std::string> areaOutsideWarning(const QelRect& area, const QelImage& image)
{
    if (area.isWholeImage() || !pixelWindowOf(area, image.Width(), image.Height()).isEmpty())
        return std::nullopt;
    auto whole = [](double value) { return std::to_string(static_cast<long long>(value)); };
    return "warning: the process area (" + whole(area.X1()) + ", " + whole(area.Y1()) + ")-("
        + whole(area.X2()) + ", " + whole(area.Y2()) + ") lies wholly outside the "
        + std::to_string(image.Width()) + " x " + std::to_string(image.Height())
        + " image: nothing was measured";
}

// The report holds its four lines and one per class unless the classes could not be made.
bool hasEveryClass(const std::string& report, std::int32_t divisions)
{
    std::size_t lines = 0;
    for (std::size_t at = report.find("\r\n"); at != std::string::npos;
         at = report.find("\r\n", at + 2))
        ++lines;
    return lines == 4 + std::size_t(divisions);
}

} // namespace

int measureImageFile(const MeasureOptions& options, std::ostream& out, std::ostream& err,
    const std::function<void(int)>& finished)
{
    const auto done = [&finished](int status) {
        if (finished)
            finished(status);
        return status;
    };
    if (const auto clash = clashingOutput(options)) {
        err << usageMessage(*clash);
        return exitUsage;
    }
    const std::string failurePrefix = "qelmeasure: " + options.imagePath + ": ";
    // The scale is settled first: a malformed calibration measures nothing.
    std::optional<SizeMeasurement> sizes;
    std::optional<Calibration> calibration;
    if (SizeMeasurement::isWanted(options) || options.sizes.scaleBar) {
        const auto scale = scaleInForce(options.sizes, std::nullopt);
        if (const auto* error = std::get_if<ScaleError>(&scale)) {
            err << error->message << '\n';
            return exitFailure;
        }
        calibration = std::get<ScaleInForce>(scale).calibration;
    }
    if (SizeMeasurement::isWanted(options))
        sizes.emplace(options, calibration);

    // The measurement needs only the two-level image: a grey file is binarized as it is read
    // (at the threshold the measurement would clamp it to), so that the grey image is never held
    // whole, and the measurement takes it as a two-level original, which gives the same result.
    // The original is its own binary image too: copying a two-level original onto itself is
    // nothing, so the image is held once.
    MemoryImage original;
    std::optional<std::string> sixteenBitNote;
    if (isPngOrTiffFile(options.imagePath)) {
        if (const auto failure = loadImageFile(options, original, sixteenBitNote)) {
            err << failurePrefix << *failure << '\n';
            return exitFailure;
        }
        if (sixteenBitNote)
            err << failurePrefix << *sixteenBitNote << '\n';
    } else {
        BmpFileAccess fileAccess;
        std::int32_t code = 0;
        try {
            fileAccess.FilePath(options.imagePath);
            fileAccess.LoadImageBinarizingGrey(
                original, std::uint8_t(clampThreshold(options.threshold).value));
            fileAccess.GetLastError(code);
        } catch (const std::exception& failure) {
            err << failurePrefix << "Reading went wrong: " << failure.what() << '\n';
            return exitFailure;
        }
        if (code != 0) {
            err << failurePrefix << "Reading went wrong.(ErrCode=" << code << ")\n";
            return exitFailure;
        }
    }
    // The workstation lets only 8-bit grey images in (a bitmap's already binarized here); a
    // two-level file is measured as it is.
    if (!original.data().isGrey8() && original.BitsPerPixel() != 1) {
        err << failurePrefix << imageDepthMessage().prompt << '\n';
        return exitFailure;
    }

    // The report is kept until every file is written.
    // The two-level image the overlay shows (the original, or the measurement's own binary
    // image) lives, unchanged, until the overlay is written below.
    CommandLineMeasurement measurement(options, OverlayCanvas::TwoLevelPicture::Borrowed);
    auto measuredOrStopped = measurement.measure(
        original, sizes ? &*sizes : nullptr, original.BitsPerPixel() == 1 ? &original : nullptr);
    if (const auto* stopped = std::get_if<MeasurementStopped>(&measuredOrStopped)) {
        err << failurePrefix << stopped->message << '\n';
        return exitFailure;
    }
    Measured& measured = std::get<Measured>(measuredOrStopped);
    // The workstation shows such a report as it is; a script must not take it for a result.
    if (!hasEveryClass(measured.report, options.divisions)) {
        err << failurePrefix << "out of memory: the " << options.divisions
            << " area classes could not be made\n";
        return exitFailure;
    }
    if (const auto warning = areaOutsideWarning(options.processArea, original))
        err << failurePrefix << *warning << '\n';

    // Every output is made before any is written, so that a failure changes no file.
    std::vector<RunOutput> outputs;
    if (options.particlesPath)
        outputs.push_back({*options.particlesPath, std::move(measured.table)});
    if (options.overlayPath) {
        auto png
            = overlayPng(measurement.overlay(), scaleBarOf(options, calibration, original.Width()));
        if (!png) {
            err << "qelmeasure: " << *options.overlayPath
                << ": out of memory: the overlay could not be made\n";
            return exitFailure;
        }
        outputs.push_back({*options.overlayPath, std::move(*png)});
    }
    if (options.sizes.jsonPath)
        outputs.push_back({*options.sizes.jsonPath,
            sizes->json(
                options.imagePath, original.Width(), original.Height(), measurement.rejected())});
    const OutputsWritten written = writeOutputs(outputs, out);
    if (written.failure) {
        err << *written.failure << '\n';
        return exitFailure;
    }
    if (written.standardOutputUsed)
        return done(exitSuccess); // standard output carries that output alone

    out.write(measured.report.data(), std::streamsize(measured.report.size()));
    out.flush();
    if (!out) {
        err << "qelmeasure: writing the report to standard output went wrong\n";
        return exitFailure;
    }
    return done(exitSuccess);
}

} // namespace qel::cli
