#include "cli/MeasureCameraFrames.h"

#include "cli/CommandLineMeasurement.h"
#include "cli/MeasureImageFile.h"
#include "imaging/core/GstVideo.h"
#include "imaging/core/MemoryImage.h"

#include <chrono>
#include <cstdint>
#include <ostream>
#include <thread>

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

int cameraFailure(GstVideo& camera, const char* message, std::int32_t code, std::ostream& err)
{
    camera.Close();
    err << message << " (code " << code << ")\n";
    return exitFailure;
}

} // namespace

int grabCameraFrames(const MeasureOptions& options, std::ostream& err,
    const std::function<int(MemoryImage& frame, std::int32_t number)>& frame)
{
    GstVideo camera;
    camera.ConfigFile(*options.cameraConfigPath);
    camera.Open();
    if (const auto code = lastError(camera))
        return cameraFailure(camera, openFailedMessage, code, err);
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
            return cameraFailure(camera, grabFailedMessage, code, err);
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
    CommandLineMeasurement measurement(options);
    return grabCameraFrames(options, err, [&](MemoryImage& original, std::int32_t) {
        const auto measured = measurement.measure(original);
        if (const auto* stopped = std::get_if<MeasurementStopped>(&measured)) {
            err << stopped->message << '\n';
            return exitFailure;
        }
        const std::string& report = std::get<Measured>(measured).report;
        out.write(report.data(), std::streamsize(report.size()));
        out.flush();
        if (!out) {
            err << "Writing the report to standard output went wrong.\n";
            return exitFailure;
        }
        return exitSuccess;
    });
}

} // namespace qel::cli
