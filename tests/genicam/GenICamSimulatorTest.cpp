// The GenICam path against Debian's GigE Vision simulator (arv-fake-gv-camera-0.8 of
// aravis-tools) and the aravissrc element of libaravis-0.8-0. Runs only inside a private network
// namespace with loopback alone (run-in-network-namespace.sh): the simulator's stream reaches
// a client on loopback only there. Each test starts a simulator of its own.
#include "imaging/core/camera/GstVideo.h"
#include "imaging/core/camera/VideoPipeline.h"
#include "imaging/core/camera/VideoSettings.h"
#include "imaging/core/image/MemoryImage.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qel {
namespace {

const std::filesystem::path sampleFile
    = std::filesystem::path(QEL_SOURCE_DIR) / "samples" / "video" / "genicam-camera-aravis.ini";

// The simulator, listening on loopback, for as long as the object lives.
class Simulator {
public:
    Simulator()
    {
        char program[] = "arv-fake-gv-camera-0.8";
        char interfaceOption[] = "-i";
        char address[] = "127.0.0.1";
        char* arguments[] = {program, interfaceOption, address, nullptr};
        const int spawned = posix_spawnp(&m_pid, program, nullptr, nullptr, arguments, environ);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << program << " (package aravis-tools): error "
                          << spawned;
            m_pid = 0;
        }
    }
    ~Simulator() { kill(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    bool running() const { return m_pid > 0; }
    // Ends it at once, as pulling the camera's cable would.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = 0;
    }

private:
    pid_t m_pid = 0;
};

class GenICamSimulator : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(simulator.running());
        ASSERT_EQ(access(sampleFile.c_str(), R_OK), 0) << sampleFile;
        // The simulator takes a moment before it answers: the sample camera is opened until it
        // does, for at most ten seconds.
        for (int attempt = 0; attempt < 20; ++attempt) {
            if (open(sampleFile.string()) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        ASSERT_EQ(code, 0) << reason;
        close();
    }

    // Aravis 0.8 now and then takes longer than Close's bound to stop even a healthy simulator
    // (more than 5 s for about one Close in ten right after the simulator started): Close then
    // returns anyway and says so, which is all that may be asked of it.
    void close()
    {
        camera.Close();
        if (check() != 0) {
            EXPECT_EQ(code, std::int32_t(VideoError::DeviceFailure));
            EXPECT_NE(reason.find("left to stop in the background"), std::string::npos) << reason;
        }
    }

    // GetLastError, keeping the reason of a failure.
    std::int32_t check()
    {
        reason = camera.lastReason();
        camera.GetLastError(code);
        return code;
    }
    std::int32_t open(const std::string& path)
    {
        camera.ConfigFile(path);
        camera.Open();
        return check();
    }
    std::int32_t grab()
    {
        camera.PrepareImage(image);
        camera.Grab(image);
        return check();
    }
    // A configuration file of the test's own.
    static std::string written(const std::string& text)
    {
        const auto path = testing::TempDir() + "genicam-" + std::to_string(getpid()) + ".ini";
        std::ofstream(path) << text;
        return path;
    }

    Simulator simulator;
    GstVideo camera;
    MemoryImage image;
    std::int32_t code = 12345;
    std::string reason;
};

constexpr auto deviceFailure = std::int32_t(VideoError::DeviceFailure);

TEST_F(GenICamSimulator, TheSampleFileOpensAndGrabsGreyFramesInMono8)
{
    // The pipeline itself, to see the format the camera delivers.
    const auto loaded = VideoSettings::load(sampleFile.string());
    ASSERT_TRUE(std::holds_alternative<VideoSettings>(loaded));
    VideoPipeline pipeline(std::get<VideoSettings>(loaded));
    const auto failure = pipeline.start();
    ASSERT_FALSE(failure) << failure->reason;
    ImageData frame;
    for (int count = 0; count < 3; ++count) {
        const auto grabbed = pipeline.grab(frame);
        ASSERT_FALSE(grabbed) << grabbed->reason;
        EXPECT_EQ(frame.width(), 512);
        EXPECT_EQ(frame.height(), 480);
        EXPECT_TRUE(frame.isGrey8());
    }
    EXPECT_NE(pipeline.sourceFormat().find("format=(string)GRAY8"), std::string::npos)
        << pipeline.sourceFormat();
    // The simulator paints a gradient: a uniform frame would be no picture at all.
    EXPECT_NE(frame.row(240)[0], frame.row(240)[256]);
}

struct PropertyCase {
    const char* name;
    const char* sourceLines; // [Source]
    std::int32_t expected; // from Open
};

class GenICamProperties : public GenICamSimulator,
                          public testing::WithParamInterface<PropertyCase> { };

TEST_P(GenICamProperties, PropertiesOfSourceReachTheCamera)
{
    const auto path = written(std::string("[Video]\nSource=aravissrc\nWidth=64\nHeight=48\n"
                                          "Timeout=3000\n[Source]\n")
        + GetParam().sourceLines);
    EXPECT_EQ(open(path), GetParam().expected) << reason;
    if (GetParam().expected == 0) {
        EXPECT_EQ(grab(), 0) << reason;
        EXPECT_EQ(image.Width(), 64);
    }
    close();
}

// The simulator is camera "Aravis-GV01" (vendor and serial number).
INSTANTIATE_TEST_SUITE_P(Cases, GenICamProperties,
    testing::Values(PropertyCase {"CameraByName", "camera-name=Aravis-GV01\n", 0},
        PropertyCase {"NoCameraOfThatName", "camera-name=NoSuchCamera\n", deviceFailure},
        PropertyCase {"Mono8Feature", "features=PixelFormat=Mono8\n", 0},
        PropertyCase {
            "UnknownProperty", "exposur=1000\n", std::int32_t(VideoError::UnknownProperty)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GenICamSimulator, ACameraUnpluggedMidStreamIsADeviceFailureNotAHang)
{
    ASSERT_EQ(open(sampleFile.string()), 0) << reason;
    ASSERT_EQ(grab(), 0) << reason;
    const auto lastFrame = image.data();

    simulator.kill();
    // Frames already on their way may still arrive, then timeouts, until GStreamer notices.
    for (int attempt = 0; attempt < 20 && code != deviceFailure; ++attempt) {
        grab();
        ASSERT_TRUE(
            code == 0 || code == deviceFailure || code == std::int32_t(VideoError::FrameTimeout))
            << code << ": " << reason;
    }
    EXPECT_EQ(code, deviceFailure) << reason;
    EXPECT_TRUE(image.data().isGrey8());
    EXPECT_EQ(grab(), deviceFailure) << "the failure is kept";
    close();
}

} // namespace
} // namespace qel
