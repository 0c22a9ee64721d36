#pragma once

#include "imaging/core/QelBlob.h"
#include "imaging/core/QelRect.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/SteadyClockCounter.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/ImageData.h"
#include "imaging/core/image/MemoryImage.h"
#include "measurement/Calibration.h"
#include "measurement/GeometricClasses.h"
#include "measurement/ParticleMeasures.h"
#include "measurement/ParticleSizeDistribution.h"
#include "measurement/SilentDisplay.h"
#include "measurement/SizeDistribution.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qel {

// The settings of one measurement without a window (the batch, the Python module), with the
// workstation's defaults.
struct ImageMeasurementOptions {
    // Grey level at or above which a pixel is white: 0..255 for 8-bit images (clamped as the
    // workstation clamps it), 0..65535 for 16-bit ones (clamped to that range).
    std::int32_t threshold = 128;
    std::int32_t divisions = 20;
    std::int32_t minimumArea = 5;
    std::int32_t maximumArea = 300;
    bool whiteObjects = false; // false: black particles
    std::int32_t arrange = 0; // the numbering order, 0..7
    bool windowTouch = false;
    QelRect processArea = wholeImage(); // all -1: the whole image
    std::optional<Calibration> scale; // without it the sizes are in pixels
    bool fillHoles = false; // measure each particle with its holes filled
    // Weights each particle by the Miles-Lantuejoul correction in the distribution. It
    // corrects for the particles left out at the window's edge, so it applies only with
    // windowTouch; without it the option changes nothing.
    bool edgeCorrection = false;
    GeometricClassLayout geometricClasses;
    std::uint64_t memoryLimit = 0; // bytes the analysis may hold; 0: what the machine has free
    // Threads the analyser may label one image with; 0: the machine's hardware threads. A
    // batch measuring several images at once gives each one thread.
    std::int32_t analysisThreads = 0;
    std::string decimalSeparator = "."; // for the time in the report

    static QelRect wholeImage();
};

// A grey image held by the caller, read in place: `height` rows of `width` pixels, row y at
// `pixels + y * rowStride` bytes, each pixel one byte (8 bits) or one native-endian uint16_t
// (16 bits).
struct GreyPixels {
    const void* pixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::ptrdiff_t rowStride = 0;
    std::int32_t bitsPerPixel = 8; // 8 or 16
};

// One kept particle: what the analyser reports and its measures (pixel units).
struct MeasuredParticle {
    std::int32_t number = 0; // from 1, in numbering order
    double area = 0;
    std::int32_t left = 0; // bounding box, inclusive
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    double centroidX = 0;
    double centroidY = 0;
    ParticleMeasures measures;
};

struct ImageMeasurementResult {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t sourceBitsPerPixel = 8; // 16: thresholded on its own scale
    std::int32_t threshold = 0; // after the clamp
    // The message that stopped the measurement; when set, nothing below is meaningful.
    std::optional<std::string> failure;
    std::string report; // the text Execute writes into the result box
    std::int32_t count = 0; // the particles kept
    std::vector<std::int32_t> classes; // the specified area class counts C(0) .. C(N-1)
    BlobRejections rejected; // the particles the analyser left out, by reason
    std::vector<MeasuredParticle> particles;
    SizeDistribution distribution; // over the kept particles (um with a scale)
    ParticleDistributionSample sample; // the sizes and weights behind it, for pooling
};

// Makes one row of 16-bit levels two-level: a level at or above the threshold becomes a white
// bit in `packed` (cleared beforehand), packed as the binarizer packs its rows.
void binarizeRow16(
    const std::uint16_t* grey, std::uint8_t* packed, std::int32_t width, std::uint16_t threshold);

// Execute's measurement of images held in memory: runMeasurement with the real components
// (the binarizer's row packing, the blob analyser, the steady clock) and a display that draws
// nothing, so the report is the workstation's; then the measures of every kept particle and
// their size distribution. A grey image is first made two-level by the binarizer's rule
// (level >= threshold is white), read in place, so it is never copied; the measurement then
// runs on that two-level image. Keeps its components and buffers from one image to the next;
// not thread-safe (one per thread).
class ImageMeasurer {
public:
    explicit ImageMeasurer(ImageMeasurementOptions options);

    // An 8- or 16-bit grey image. Another depth gives the workstation's image message.
    ImageMeasurementResult measure(const GreyPixels& image);
    // An image as the bitmap reader loads it: 8-bit grey, or two-level (measured as it is, as
    // qelmeasure does); any other gives the workstation's image message.
    ImageMeasurementResult measure(const ImageData& image);

    const ImageMeasurementOptions& options() const { return m_options; }

    // The display the measurement draws on (an overlay of each image); null, the default,
    // draws nothing. It must outlive the measurements made with it.
    void setDisplay(QelDrawing* display) { m_drawOn = display; }

private:
    ImageMeasurementResult measureTwoLevel(ImageMeasurementResult result);

    ImageMeasurementOptions m_options;
    MemoryImage m_twoLevel;
    MemoryImage m_binary;
    SilentDisplay m_display;
    QelDrawing* m_drawOn = nullptr;
    ThresholdBinarizer m_binarizer;
    BlobAnalyser m_analyser;
    SteadyClockCounter m_counter;
    ParticleMeasurer m_measurer;
};

} // namespace qel
