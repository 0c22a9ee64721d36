// make_samples: writes the sample particle images of the workstation as 8-bit grey bitmap
// files, through the workstation's own bitmap writer.
//
//   make_samples FOLDER            the small samples (512 x 480), as committed in samples/
//   make_samples --large FOLDER    the large sample (4096 x 3840), for benchmarks and tries

#include "SyntheticPowder.h"

#include "imaging/core/bitmap/BmpFileAccess.h"
#include "imaging/core/image/MemoryImage.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using qel::samples::PowderRecipe;

struct Sample {
    const char* fileName;
    PowderRecipe recipe;
};

std::vector<Sample> smallSamples()
{
    std::vector<Sample> samples;

    PowderRecipe darkOnLight; // the defaults: dark grains on a bright substrate
    darkOnLight.seed = 11;
    samples.push_back({"powder_dark_on_light.bmp", darkOnLight});

    PowderRecipe lightOnDark;
    lightOnDark.background = 40;
    lightOnDark.particleLevel = 220;
    lightOnDark.tiltX = -0.06;
    lightOnDark.tiltY = 0.10;
    lightOnDark.vignetting = 0.20;
    lightOnDark.seed = 22;
    samples.push_back({"powder_light_on_dark.bmp", lightOnDark});

    PowderRecipe fineClusters; // many small grains, much clumping
    fineClusters.medianRadius = 3.2;
    fineClusters.radiusSpread = 0.35;
    fineClusters.coarseShare = 0.02;
    fineClusters.singles = 260;
    fineClusters.clusters = 45;
    fineClusters.edgeWidth = 1.2;
    fineClusters.seed = 33;
    samples.push_back({"powder_fine_clusters.bmp", fineClusters});

    PowderRecipe coarseUneven; // few coarse grains under strongly uneven light
    coarseUneven.background = 215;
    coarseUneven.particleLevel = 70;
    coarseUneven.medianRadius = 9;
    coarseUneven.coarseShare = 0.2;
    coarseUneven.coarseRadius = 24;
    coarseUneven.irregularity = 0.14;
    coarseUneven.singles = 45;
    coarseUneven.clusters = 6;
    coarseUneven.tiltX = 0.16;
    coarseUneven.tiltY = 0.06;
    coarseUneven.vignetting = 0.14;
    coarseUneven.edgeWidth = 2.2;
    coarseUneven.readNoise = 4.5;
    coarseUneven.seed = 44;
    samples.push_back({"powder_coarse_uneven.bmp", coarseUneven});

    return samples;
}

Sample largeSample()
{
    PowderRecipe large; // the dark-on-light look over 64 times the area
    large.width = 4096;
    large.height = 3840;
    large.singles = 110 * 64;
    large.clusters = 12 * 64;
    large.seed = 55;
    return {"powder_large.bmp", large};
}

bool write(const Sample& sample, const std::string& folder)
{
    const std::string path = folder + '/' + sample.fileName;
    qel::MemoryImage image(qel::samples::renderPowder(sample.recipe));
    qel::BmpFileAccess file;
    file.FilePath(path);
    file.SaveImage(image);
    std::int32_t code = 0;
    file.GetLastError(code);
    if (code != 0) {
        std::fprintf(
            stderr, "make_samples: writing %s failed (code %d)\n", path.c_str(), int(code));
        return false;
    }
    std::printf("%s\n", path.c_str());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool large = !arguments.empty() && arguments.front() == "--large";
    if (arguments.size() != (large ? 2u : 1u)) {
        std::fprintf(stderr, "usage: make_samples [--large] FOLDER\n");
        return 2;
    }
    const std::string& folder = arguments.back();
    if (large)
        return write(largeSample(), folder) ? 0 : 1;
    bool allWritten = true;
    for (const Sample& sample : smallSamples())
        allWritten = write(sample, folder) && allWritten;
    return allWritten ? 0 : 1;
}
