/*
 * Measures many images, or the frames of a camera, and turns the results into one set of outputs.
 * Both runs fill a list of items parallel to a list of names and hand the two to
 * writeBatchOutputs, which builds the texts in memory, checks them against the images and then
 * writes. For image files, worker threads draw indices from a shared counter and store each result
 * at its image's index, so the order of finishing does not matter. A failed image stays in the
 * list as an error item and turns the exit status to failure at the end.
 */
#include "cli/BatchRun.h"

#include "cli/BatchInputs.h"
#include "cli/BatchOverlays.h"
#include "cli/MeasureCameraFrames.h"
#include "cli/MeasureImageFile.h"
#include "cli/RecipeOptions.h"
#include "cli/RunOutputs.h"
#include "imaging/core/bitmap/SafeFileWrite.h"
#include "imaging/core/detection/MemoryBudget.h"
#include "measurement/BatchParticleTable.h"
#include "measurement/BatchSummary.h"
#include "measurement/ImageMeasurementDocument.h"
#include "measurement/MeasurementJson.h"
#include "measurement/Recipe.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <ostream>
#include <set>
#include <sys/stat.h>
#include <thread>

namespace qel::cli {

namespace {

// hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
std::int32_t jobsOf(const MeasureOptions& options)
{
    return options.batch.jobs.value_or(
        std::max<std::int32_t>(1, std::int32_t(std::thread::hardware_concurrency())));
}

// An item whose measurement threw (memory ran out while its outputs were made).
BatchImageItem failedItem(const std::string& name, const std::string& message, std::size_t classes)
{
    BatchImageItem item;
    item.failed = true;
    item.message = message;
    item.summaryRow = batchSummaryErrorRow(name, message, classes);
    item.jsonLine = measurementErrorJson(name, message);
    return item;
}

// An output that would replace one of the batch's images (an overlay folder that is the image
// folder, a summary named as an image): found before anything is written.
std::optional<std::string> outputOverAnImage(
    const std::vector<RunOutput>& outputs, const std::vector<std::string>& images)
{
    // Files are compared by device and inode, not by name, so an image reached through a link or
    // another spelling of its path is still recognised. An output that does not exist yet cannot
    // replace anything, and "-" and outputs that are not regular files are left out.
    std::set<std::pair<dev_t, ino_t>> existing;
    for (const RunOutput& output : outputs) {
        struct stat info { };
        if (output.name != "-" && ::stat(output.name.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            existing.insert({info.st_dev, info.st_ino});
    }
    if (existing.empty())
        return std::nullopt;
    for (const std::string& image : images) {
        struct stat info { };
        if (::stat(image.c_str(), &info) == 0 && existing.count({info.st_dev, info.st_ino}))
            return "qelmeasure: " + image + ": an output of the batch would replace this image";
    }
    return std::nullopt;
}

} // namespace

int runBatch(const MeasureOptions& options, std::istream& in, std::ostream& out, std::ostream& err)
{
    // Every image's pixels and tables are allocated and freed again; by default the allocator
    // hands blocks this large back to the system each time, and taking them again costs a page
    // fault per 4 KiB, more than the measurement of a small image. Kept, they are reused.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // The index of a path in this list is also the index of its item and its overlay, which
    // writeBatchOutputs relies on.
    const std::vector<std::string> paths
        = batchImagePaths(options.batch.inputs, options.batch.recursive, in);
    ImageMeasurementOptions settings = imageMeasurementOptionsOf(options);
    // No more threads than images: 8 jobs for 3 images become 3. Without images the outer bound
    // still gives 1, and the loop of `work` ends at once.
    const std::int32_t jobs = std::max<std::int32_t>(
        1, std::min<std::int32_t>(jobsOf(options), std::int32_t(paths.size())));
    std::uint64_t share = 0; // 0: one image at a time takes what the machine has at each step
    if (jobs > 1) {
        // With several jobs the memory is divided up front, since they allocate at the same time:
        // a limit of 8 GiB and 4 jobs give 2 GiB each. The limit is kept at 1 or more because 0
        // means that no limit was set.
        share = (options.memoryLimit != 0 ? options.memoryLimit : availableMemoryBytes())
            / std::uint64_t(jobs);
        settings.memoryLimit = std::max<std::uint64_t>(share, 1);
        settings.analysisThreads = 1;
    } else {
        share = options.memoryLimit;
    }
    // The decoders' limit, asked of the machine once rather than at every image.
    const std::uint64_t readLimit
        = share != 0 ? share : std::max<std::uint64_t>(availableMemoryBytes(), 1);

    // Error rows need as many class columns as the header, which writeBatchOutputs sizes by the
    // same formula. A negative number of divisions would otherwise become a huge unsigned count.
    const std::size_t classCount = std::size_t(std::max(settings.divisions, 0));
    // Both lists get their full size before any thread starts, so workers write to separate
    // elements without a lock and nothing is moved under them.
    std::vector<BatchImageItem> items(paths.size());
    std::vector<std::optional<std::string>> overlays(paths.size());
    const bool drawing = options.batch.overlayFolder.has_value();
    std::atomic<std::size_t> next {0};
    auto work = [&] {
        // The measurer and its canvas belong to one worker and serve all of its images in turn.
        // The overlay must therefore be taken from the canvas before the next image is measured.
        ImageMeasurer measurer(settings);
        OverlayCanvas canvas(drawing);
        if (drawing)
            measurer.setDisplay(&canvas);
        // The atomic increment gives every index to exactly one worker, and a worker that finishes
        // early simply takes the next one.
        for (std::size_t i = next++; i < paths.size(); i = next++) {
            try {
                items[i] = measureBatchImage(paths[i], paths[i], measurer, readLimit, QEL_VERSION);
                if (drawing && !items[i].failed)
                    overlays[i] = overlayPngOf(canvas);
            } catch (const std::exception& failure) {
                // The whole item is replaced, even when the measurement succeeded and the overlay
                // threw. As the item then counts as failed, its missing overlay does not stop the
                // run in writeBatchOutputs.
                items[i] = failedItem(
                    paths[i], std::string("out of memory: ") + failure.what(), classCount);
            }
        }
    };
    if (jobs == 1) {
        work();
    } else {
        // The threads are joined when this vector goes out of scope, so every item is complete
        // before the outputs are made.
        std::vector<std::jthread> workers;
        for (std::int32_t j = 0; j < jobs; ++j)
            workers.emplace_back(work);
    }
    return writeBatchOutputs(options, paths, items, out, err, overlays);
}

int runCameraBatch(const MeasureOptions& options, std::ostream& out, std::ostream& err)
{
    const ImageMeasurementOptions settings = imageMeasurementOptionsOf(options);
    ImageMeasurer measurer(settings);
    std::vector<std::string> names;
    std::vector<BatchImageItem> items;
    // The callback reports success for a frame that could not be measured as well: that failure
    // lives in the item, as for an image file, and does not end the grabbing.
    const int grabbed
        = grabCameraFrames(options, err, [&](MemoryImage& frame, std::int32_t number) {
              names.push_back(*options.cameraConfigPath + "#" + std::to_string(number));
              items.push_back(batchImageItem(
                  names.back(), measurer.measure(frame.data()), settings, QEL_VERSION));
              return exitSuccess;
          });
    if (grabbed != exitSuccess)
        return grabbed;
    return writeBatchOutputs(options, names, items, out, err);
}

int writeBatchOutputs(const MeasureOptions& options, const std::vector<std::string>& names,
    const std::vector<BatchImageItem>& items, std::ostream& out, std::ostream& err,
    const std::vector<std::optional<std::string>>& overlays)
{
    // The settings are derived afresh from the options, so the share of memory and the single
    // analysis thread that runBatch sets for its workers do not get into the outputs.
    const ImageMeasurementOptions settings = imageMeasurementOptionsOf(options);
    const std::size_t classCount = std::size_t(std::max(settings.divisions, 0));
    std::string summary = summaryCommentLine("qelmeasure", QEL_VERSION, utcTimestamp(), settings)
        + batchSummaryHeader(classCount);
    std::string particles = batchParticleHeader(settings.scale.has_value());
    std::string documents;
    PooledSample pooled(classCount);
    for (const BatchImageItem& item : items) {
        summary += item.summaryRow;
        if (options.particlesPath)
            particles += item.particleRows;
        if (options.sizes.jsonPath)
            documents += item.jsonLine;
        // Failed items have a row and a JSON line but add nothing to the pooled sample.
        if (options.batch.pool && !item.failed)
            pooled.add(item.classes, item.sample);
    }
    if (options.batch.pool) {
        summary += pooledSummaryRow(pooled, settings);
        documents += measurementJson(pooledMeasurementDocument(pooled, settings, QEL_VERSION));
    }

    std::vector<RunOutput> outputs;
    outputs.push_back({*options.batch.summaryPath, std::move(summary)});
    if (options.particlesPath)
        outputs.push_back({*options.particlesPath, std::move(particles)});
    if (options.sizes.jsonPath)
        outputs.push_back({*options.sizes.jsonPath, std::move(documents)});
    if (options.batch.overlayFolder) {
        std::error_code failed;
        // A folder that already exists is no error here. This step comes before the other outputs
        // are written, so a folder that cannot be made leaves them untouched.
        std::filesystem::create_directories(*options.batch.overlayFolder, failed);
        if (failed) {
            err << outputFailure(*options.batch.overlayFolder, std::int32_t(BmpError::WriteFailed),
                "the folder could not be made: " + failed.message())
                << '\n';
            return exitFailure;
        }
        const std::vector<std::string> files = overlayNames(*options.batch.overlayFolder, names);
        // `overlays` is either empty, as for camera frames, or as long as `names` and `items`. A
        // measured item without a PNG ends the run before anything is written, while a failed item
        // just has no overlay.
        for (std::size_t i = 0; i < overlays.size(); ++i) {
            if (overlays[i]) {
                outputs.push_back({files[i], *overlays[i]});
            } else if (!items[i].failed) {
                err << "qelmeasure: " << files[i]
                    << ": out of memory: the overlay could not be made\n";
                return exitFailure;
            }
        }
    }
    // This has to wait until the list of outputs is complete, overlays included, and has to
    // precede writeOutputs.
    if (const auto clash = outputOverAnImage(outputs, names)) {
        err << *clash << '\n';
        return exitFailure;
    }
    const OutputsWritten written = writeOutputs(outputs, out);
    if (written.failure) {
        err << *written.failure << '\n';
        return exitFailure;
    }

    // The images' own failures are reported after the outputs are written: the good results are
    // kept, and the exit status tells that some are missing.
    bool anyFailed = false;
    std::size_t sixteenBit = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].failed)
            err << "qelmeasure: " << names[i] << ": " << items[i].message << '\n';
        else
            sixteenBit += items[i].sourceBitsPerPixel == 16;
        anyFailed |= items[i].failed;
    }
    // The threshold is clamped to the 16-bit range for the message, so 70000 is reported as 65535.
    if (sixteenBit > 0)
        err << "qelmeasure: " << sixteenBit << " 16-bit image" << (sixteenBit > 1 ? "s" : "")
            << " thresholded on their own scale 0..65535 at "
            << std::clamp(settings.threshold, 0, 65535) << '\n';
    return anyFailed ? exitFailure : exitSuccess;
}

} // namespace qel::cli
