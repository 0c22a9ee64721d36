// The detection as a user meets it: qelmeasure as a whole process against its floor, Execute's
// speed-up over the machine's threads, a fresh analyser's first call against OpenCV's first
// call, Execute's peak memory per run, and the cost of the overlay output. Each line is printed
// right after its measurement:
//
//   process IMAGE qelmeasure/floor=X      X: qelmeasure on the file (fresh process, median of
//                                         9) over qelmeasure --version + cat FILE (processes)
//                                         + warm Binarize + warm Execute with all threads
//   scaling IMAGE speedup=S threads=T     warm Execute with one thread over all T threads
//   cold IMAGE execute/opencvmt=Y         first Execute of a fresh analyser in a fresh process
//                                         over OpenCV's first call with all threads there
//   memory IMAGE bytes_per_run=B          peak of what Execute allocated (first call) per run
//   overlay IMAGE overlay/job=Z           qelmeasure --overlay over the same run without it
//
// process_bench SECTION... measures only those (process, scaling, cold, overlay);
// process_bench --write SIDE FILE writes the particle image of SIDE x SIDE pixels as a bitmap,
// for measuring qelmeasure's peak memory with /usr/bin/time -v.

#include "BenchImages.h"

#include "imaging/core/QelBlobResults.h"
#include "imaging/core/bitmap/BmpEncoder.h"
#include "imaging/core/detection/BlobAnalyser.h"
#include "imaging/core/detection/ThresholdBinarizer.h"
#include "imaging/core/image/MemoryImage.h"

#ifdef QEL_BENCH_WITH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Every allocation through operator new is counted, so that the peak of what one call
// allocates can be read without asking the system (whose resident size lags and rounds).
namespace {
std::atomic<std::size_t> liveBytes = 0;
std::atomic<std::size_t> peakBytes = 0;

void* countedAllocation(std::size_t size, std::size_t alignment = 0)
{
    void* memory = alignment == 0
        ? std::malloc(size == 0 ? 1 : size)
        : std::aligned_alloc(alignment, (size + alignment) / alignment * alignment);
    if (!memory)
        throw std::bad_alloc();
    const std::size_t live
        = liveBytes.fetch_add(malloc_usable_size(memory)) + malloc_usable_size(memory);
    std::size_t peak = peakBytes.load();
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) { }
    return memory;
}

void countedRelease(void* memory) noexcept
{
    if (!memory)
        return;
    liveBytes.fetch_sub(malloc_usable_size(memory));
    std::free(memory);
}
} // namespace

void* operator new(std::size_t size)
{
    return countedAllocation(size);
}
void* operator new[](std::size_t size)
{
    return countedAllocation(size);
}
void operator delete(void* memory) noexcept
{
    countedRelease(memory);
}
void operator delete[](void* memory) noexcept
{
    countedRelease(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    countedRelease(memory);
}
void operator delete[](void* memory, std::size_t) noexcept
{
    countedRelease(memory);
}
void* operator new(std::size_t size, std::align_val_t alignment)
{
    return countedAllocation(size, std::size_t(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    try {
        return countedAllocation(size, std::size_t(alignment));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* memory, std::align_val_t) noexcept
{
    countedRelease(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept
{
    countedRelease(memory);
}

namespace qel::bench {
namespace {

constexpr int threshold = 128;
constexpr int processRepeats = 9;

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the program with its output to /dev/null and returns its wall time; throws when it
// fails.
double processMilliseconds(const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const auto start = Clock::now();
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    if (spawned == 0)
        waitpid(child, &status, 0);
    const auto end = Clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("process failed: " + arguments[0] + " " + arguments.back());
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double medianProcessMilliseconds(const std::vector<std::string>& arguments)
{
    std::vector<double> times;
    for (int i = 0; i < processRepeats; ++i)
        times.push_back(processMilliseconds(arguments));
    return median(times);
}

// The median of repeated warm calls (one first call to warm up, then at least 9 and about
// 0.3 s).
double warmMilliseconds(const std::function<void()>& work)
{
    work();
    std::vector<double> times;
    const auto until = Clock::now() + std::chrono::milliseconds(300);
    while (times.size() < 9 || Clock::now() < until)
        times.push_back(millisecondsOf(work));
    return median(times);
}

struct Image {
    std::string name;
    MemoryImage grey;
    MemoryImage binary;
    std::string file; // the bitmap, for the processes
};

void writeBitmap(const ImageData& grey, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    if (encodeBmp(grey, bytes) != BmpError::Success)
        throw std::runtime_error("cannot encode " + path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

Image makeImage(std::string name, ImageData grey, const std::string& folder)
{
    Image image {std::move(name), MemoryImage(std::move(grey)), MemoryImage(), ""};
    ThresholdBinarizer().Binarize(image.grey, image.binary, threshold);
    image.file = folder + "/" + image.name + ".bmp";
    writeBitmap(image.grey.data(), image.file);
    return image;
}

std::int32_t execute(BlobAnalyser& analyser, MemoryImage& binary)
{
    std::int32_t count = 0;
    analyser.Execute(binary, count);
    std::int32_t code = 0;
    analyser.GetLastError(code);
    if (code != 0)
        throw std::runtime_error("Execute failed");
    return count;
}

std::size_t runsOf(BlobAnalyser& analyser)
{
    QelBlobResults results;
    analyser.GetResults(0, results);
    std::size_t runs = 0;
    for (std::int32_t i = 0; i < results.Count(); ++i)
        runs += results.Item(i).runCount;
    return runs;
}

double executeMilliseconds(Image& image, std::int32_t threads)
{
    BlobAnalyser analyser;
    if (threads == 1)
        analyser.setStriping(1, 1);
    return warmMilliseconds([&] { execute(analyser, image.binary); });
}

void process(Image& image)
{
    const double whole = medianProcessMilliseconds({QELMEASURE_PATH, image.file});
    const double startUp = medianProcessMilliseconds({QELMEASURE_PATH, "--version"});
    const double read = medianProcessMilliseconds({"/bin/cat", image.file});
    ThresholdBinarizer binarizer;
    MemoryImage binary;
    const double binarize
        = warmMilliseconds([&] { binarizer.Binarize(image.grey, binary, threshold); });
    const double detect = executeMilliseconds(image, 0);
    const double floor = startUp + read + binarize + detect;
    std::printf("  %s: qelmeasure %.2f ms; floor %.2f = start-up %.2f + cat %.2f + Binarize %.2f "
                "+ Execute %.2f\n",
        image.name.c_str(), whole, floor, startUp, read, binarize, detect);
    std::printf("process %s qelmeasure/floor=%.3f\n", image.name.c_str(), whole / floor);
    std::fflush(stdout);
}

void scaling(Image& image)
{
    const std::int32_t threads = std::int32_t(std::max(1u, std::thread::hardware_concurrency()));
    const double one = executeMilliseconds(image, 1);
    const double all = executeMilliseconds(image, 0);
    std::printf(
        "  %s: Execute 1 thread %.3f ms, all threads %.3f ms\n", image.name.c_str(), one, all);
    std::printf("scaling %s speedup=%.2f threads=%d\n", image.name.c_str(), one / all, threads);
    std::fflush(stdout);
}

// What a fresh process's first calls cost: measured in a forked child each time, so that no
// buffer, page or thread of an earlier call is there to be reused.
struct FirstCalls {
    double execute = 0;
    double opencv = 0;
    double peakBytes = 0;
    double runs = 0;
};

FirstCalls firstCallsInChild(Image& image, int algorithm)
{
    int channel[2];
    if (pipe(channel) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = fork();
    if (child == 0) {
        FirstCalls calls;
        const std::size_t before = liveBytes.load();
        peakBytes.store(before);
        {
            BlobAnalyser analyser;
            calls.execute = millisecondsOf([&] { execute(analyser, image.binary); });
            calls.peakBytes = double(peakBytes.load() - before);
            calls.runs = double(runsOf(analyser));
        }
#ifdef QEL_BENCH_WITH_OPENCV
        cv::setNumThreads(-1);
        const ImageData& grey = image.grey.data();
        const cv::Mat greyMat(grey.height(), grey.width(), CV_8UC1,
            const_cast<std::uint8_t*>(grey.bytes()), grey.stride());
        cv::Mat foreground;
        cv::threshold(greyMat, foreground, threshold - 1, 255, cv::THRESH_BINARY_INV);
        cv::Mat labels, stats, centroids;
        calls.opencv = millisecondsOf([&] {
            cv::connectedComponentsWithStats(
                foreground, labels, stats, centroids, 8, CV_32S, algorithm);
        });
#endif
        const bool sent = write(channel[1], &calls, sizeof calls) == sizeof calls;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    FirstCalls calls;
    const bool received = child > 0 && read(channel[0], &calls, sizeof calls) == sizeof calls;
    close(channel[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    if (!received)
        throw std::runtime_error("the first-call child failed");
    return calls;
}

void coldAndMemory(Image& image)
{
#ifdef QEL_BENCH_WITH_OPENCV
    const std::vector<int> algorithms {cv::CCL_SAUF, cv::CCL_BBDT, cv::CCL_SPAGHETTI};
#else
    const std::vector<int> algorithms {0};
#endif
    // Each child makes one OpenCV first call, so that none of them finds its threads started.
    std::vector<double> execute;
    double opencvFastest = 1e300;
    FirstCalls last;
    for (int algorithm : algorithms) {
        std::vector<double> opencv;
        for (int i = 0; i < processRepeats; ++i) {
            last = firstCallsInChild(image, algorithm);
            execute.push_back(last.execute);
            opencv.push_back(last.opencv);
        }
        opencvFastest = std::min(opencvFastest, median(opencv));
    }
    const double opencv = opencvFastest;
    std::printf("  %s: first Execute %.2f ms, OpenCV's first call (the fastest "
                "algorithm, all threads) %.2f ms\n",
        image.name.c_str(), median(execute), opencv);
    // A slow first call now and then (a page fault that waits for the kernel to compact memory)
    // does not move the median: the slowest children show it.
    std::sort(execute.begin(), execute.end());
    std::printf("  %s: first Execute of %zu children: fastest %.2f, 90th percentile %.2f, "
                "slowest %.2f ms\n",
        image.name.c_str(), execute.size(), execute.front(), execute[execute.size() * 9 / 10],
        execute.back());
#ifdef QEL_BENCH_WITH_OPENCV
    std::printf("cold %s execute/opencvmt=%.3f\n", image.name.c_str(), median(execute) / opencv);
#endif
    std::printf("  %s: peak %.1f MiB over %.0f runs\n", image.name.c_str(),
        last.peakBytes / 1048576.0, last.runs);
    std::printf("memory %s bytes_per_run=%.1f\n", image.name.c_str(), last.peakBytes / last.runs);
    std::fflush(stdout);
}

void overlay(Image& image, const std::string& folder)
{
    const std::string png = folder + "/" + image.name + ".png";
    const double job = medianProcessMilliseconds({QELMEASURE_PATH, image.file});
    const double withOverlay
        = medianProcessMilliseconds({QELMEASURE_PATH, "--overlay", png, image.file});
    std::printf(
        "  %s: qelmeasure %.2f ms, with --overlay %.2f ms\n", image.name.c_str(), job, withOverlay);
    std::printf("overlay %s overlay/job=%.3f\n", image.name.c_str(), withOverlay / job);
    std::fflush(stdout);
}

int writeOnly(int side, const std::string& path)
{
    writeBitmap(darkParticles(side, side, 0.13, 5), path);
    return 0;
}

// `sections`: the parts to measure (process, scaling, cold, overlay); empty: all of them.
int run(const std::vector<std::string>& sections)
{
    auto wanted = [&](const char* section) {
        return sections.empty()
            || std::find(sections.begin(), sections.end(), section) != sections.end();
    };
    char pattern[] = "/tmp/process_bench.XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made)
        throw std::runtime_error("cannot make a temporary folder");
    const std::string folder = made;
    std::vector<Image> images;
    images.push_back(makeImage("particles512x480", darkParticles(512, 480, 0.13, 1), folder));
    images.push_back(makeImage("particles4096", darkParticles(4096, 4096, 0.13, 2), folder));
    images.push_back(makeImage("random4096", uniformNoise(4096, 4096, 3), folder));
    images.push_back(makeImage("blank4096", ImageData(4096, 4096, 8, 0), folder));
    images.push_back(makeImage("particles8192", darkParticles(8192, 8192, 0.13, 4), folder));
    auto named = [&](const std::string& name) -> Image& {
        return *std::find_if(
            images.begin(), images.end(), [&](const Image& i) { return i.name == name; });
    };

    if (wanted("process"))
        for (const char* name : {"particles4096", "particles8192", "random4096"})
            process(named(name));
    if (wanted("scaling"))
        for (Image& image : images)
            scaling(image);
    if (wanted("cold"))
        for (const char* name : {"random4096", "particles8192", "particles4096"})
            coldAndMemory(named(name));
    if (wanted("overlay"))
        for (const char* name : {"particles4096", "particles8192"})
            overlay(named(name), folder);

    for (const Image& image : images) {
        std::remove(image.file.c_str());
        std::remove((folder + "/" + image.name + ".png").c_str());
    }
    rmdir(folder.c_str());
    return 0;
}

} // namespace
} // namespace qel::bench

int main(int argc, char** argv)
{
    try {
        if (argc == 4 && std::strcmp(argv[1], "--write") == 0)
            return qel::bench::writeOnly(std::atoi(argv[2]), argv[3]);
        const std::vector<std::string> sections(argv + 1, argv + argc);
        for (const std::string& section : sections) {
            if (section != "process" && section != "scaling" && section != "cold"
                && section != "overlay") {
                std::fprintf(stderr,
                    "usage: process_bench [process|scaling|cold|overlay]... | --write SIDE FILE\n");
                return 2;
            }
        }
        return qel::bench::run(sections);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "process_bench: %s\n", failure.what());
        return 1;
    }
}
