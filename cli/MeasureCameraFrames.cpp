#include "cli/MeasureCameraFrames.h"

#include "cli/CommandLineMeasurement.h"
#include "cli/MeasureImageFile.h"
#include "cli/RunOutputs.h"
#include "cli/SizeOutputs.h"
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/image/MemoryImage.h"
#include "support/VisibleText.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <utility>

namespace qel::cli {

namespace {

// The first lines of the workstation's two camera messages; their second lines speak of the
// window's image files, which a command line does not have.
constexpr const char* openFailedMessage = "Opening of a video device went wrong.";
constexpr const char* grabFailedMessage = "Taking in of video went wrong.";

// The workstation's wait between Open and the first image.
constexpr std::chrono::milliseconds cameraSettleTime {350};

// The code of the camera's last failure, 0 for none.
std::int32_t lastError(GstVideo& camera)
{
    std::int32_t code = 0;
    camera.GetLastError(code);
    return code;
}

// What begins every message of a failed run, the way coreutils' messages begin: the program and
// the camera's configuration file.
std::string failurePrefix(const MeasureOptions& options)
{
    return "qelmeasure: " + visibleText(*options.cameraConfigPath) + ": ";
}

int cameraFailure(GstVideo& camera, const std::string& prefix, const char* message,
    std::int32_t code, std::ostream& err)
{
    camera.Close();
    err << prefix << message << " (code " << code << ")\n";
    return exitFailure;
}

bool sameFile(const std::string& one, const std::string& other)
{
    struct stat first { };
    struct stat second { };
    return ::stat(one.c_str(), &first) == 0 && ::stat(other.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// An output that would replace the camera's configuration, or the other output, is a mistake
// in the command, found before the camera opens.
std::optional<std::string> clashingOutput(const MeasureOptions& options)
{
    for (const auto& [option, name] :
        {std::pair {"--particles", options.particlesPath}, {"--json", options.sizes.jsonPath}}) {
        if (name && *name != "-" && sameFile(*name, *options.cameraConfigPath))
            return std::string(option) + ": '" + *name + "' is the camera's configuration file";
    }
    const auto& table = options.particlesPath;
    const auto& json = options.sizes.jsonPath;
    if (table && json && *table != "-" && (*table == *json || sameFile(*table, *json)))
        return "--particles and --json name the same file '" + *json + "'";
    return std::nullopt;
}

} // namespace

int grabCameraFrames(const MeasureOptions& options, std::ostream& err,
    const std::function<int(MemoryImage& frame, std::int32_t number)>& frame)
{
    const std::string prefix = failurePrefix(options);
    GstVideo camera;
    camera.ConfigFile(*options.cameraConfigPath);
    camera.Open();
    if (const auto code = lastError(camera))
        return cameraFailure(camera, prefix, openFailedMessage, code, err);
    std::this_thread::sleep_for(cameraSettleTime);

    MemoryImage original;
    const std::int32_t frames = options.frames.value_or(1);
    const std::chrono::milliseconds interval {options.intervalMs.value_or(0)};
    for (std::int32_t number = 1; number <= frames; ++number) {
        if (number > 1)
            std::this_thread::sleep_for(interval);
        camera.PrepareImage(original);
        camera.Grab(original);
        if (const auto code = lastError(camera))
            return cameraFailure(camera, prefix, grabFailedMessage, code, err);
        if (const int status = frame(original, number); status != exitSuccess) {
            camera.Close();
            return status;
        }
    }
    camera.Close();
    return exitSuccess;
}

int measureCameraFrames(const MeasureOptions& options, std::ostream& out, std::ostream& err)
{
    // The sizes take the scale of the camera's own configuration unless another is given; a
    // malformed one stops the run before the camera opens. Without size outputs it is not
    // read, and the camera starts up whatever the section holds.
    if (const auto clash = clashingOutput(options)) {
        err << usageMessage(*clash);
        return exitUsage;
    }
    std::optional<std::optional<Calibration>> scale;
    if (SizeMeasurement::isWanted(options)) {
        const auto inForce = scaleInForce(options.sizes, options.cameraConfigPath);
        if (const auto* error = std::get_if<ScaleError>(&inForce)) {
            err << error->message << '\n';
            return exitFailure;
        }
        scale = std::get<ScaleInForce>(inForce).calibration;
    }
    // With size outputs, which are written at the end, the reports wait for them (standard
    // output then carries an output alone, or the reports after the files are in place).
    std::string heldReports;
    std::string table;
    std::string jsonLines;
    auto writeHeldReports = [&] {
        out.write(heldReports.data(), std::streamsize(heldReports.size()));
        out.flush();
    };

    const std::string prefix = failurePrefix(options);
    CommandLineMeasurement measurement(options);
    const int status = grabCameraFrames(options, err, [&](MemoryImage& original, std::int32_t) {
        std::optional<SizeMeasurement> sizes;
        if (scale)
            sizes.emplace(options, *scale);
        const auto measured = measurement.measure(original, sizes ? &*sizes : nullptr);
        if (const auto* stopped = std::get_if<MeasurementStopped>(&measured)) {
            err << prefix << stopped->message << '\n';
            return exitFailure;
        }
        const std::string& report = std::get<Measured>(measured).report;
        if (sizes) {
            // One document per frame, one per line; the table of the one frame --particles takes.
            if (options.sizes.jsonPath)
                jsonLines += sizes->json(*options.cameraConfigPath, original.Width(),
                    original.Height(), measurement.rejected());
            table = sizes->particleTable();
            heldReports += report;
            return exitSuccess;
        }
        out.write(report.data(), std::streamsize(report.size()));
        out.flush();
        if (!out) {
            err << "qelmeasure: writing the report to standard output went wrong\n";
            return exitFailure;
        }
        return exitSuccess;
    });
    if (status != exitSuccess) {
        writeHeldReports();
        return status;
    }
    if (!scale)
        return exitSuccess;

    std::vector<RunOutput> outputs;
    if (options.particlesPath)
        outputs.push_back({*options.particlesPath, std::move(table)});
    if (options.sizes.jsonPath)
        outputs.push_back({*options.sizes.jsonPath, std::move(jsonLines)});
    const OutputsWritten written = writeOutputs(outputs, out);
    if (written.failure) {
        err << *written.failure << '\n';
        return exitFailure;
    }
    if (written.standardOutputUsed)
        return exitSuccess;
    writeHeldReports();
    if (!out) {
        err << "qelmeasure: writing the report to standard output went wrong\n";
        return exitFailure;
    }
    return exitSuccess;
}

} // namespace qel::cli
