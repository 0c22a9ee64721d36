/*
 * Compares the measures of every particle in two committed bitmaps with the values listed for it
 * in a CSV file. Each bitmap is read and split into particles by flood fill, and each CSV row then
 * finds its particle by image name and first pixel. The pixels found are turned into runs and
 * measured. Area must match exactly, equivalent diameter and perimeter up to rounding, and the
 * largest Feret diameter within a pixel. Unreadable bitmaps or malformed rows throw, which fails
 * the test.
 */
#include "measurement/ParticleMeasures.h"

#include "tests/measurement/PixelMask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The measures against scikit-image's regionprops of the same particles, computed once by
// tests/data/measures/make_expected.py and committed with its images.

namespace qel {
namespace {

const std::string dataFolder = std::string(QEL_SOURCE_DIR) + "/tests/data/measures/";

struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<char> on;
    // Outside the bitmap every pixel is off, so the flood fill can ask for neighbours of border
    // pixels. The range tests must stay before the index.
    bool at(int x, int y) const
    {
        return x >= 0 && y >= 0 && x < width && y < height && on[std::size_t(y) * width + x];
    }
};

// A plain PBM (P1) without comments.
Bitmap readPlainPbm(const std::string& path)
{
    std::ifstream in(path);
    std::string magic;
    Bitmap bitmap;
    in >> magic >> bitmap.width >> bitmap.height;
    // One look at the stream covers all three reads, because a failed read makes the later ones
    // fail too.
    if (magic != "P1" || !in)
        throw std::runtime_error("not a plain PBM: " + path);
    bitmap.on.resize(std::size_t(bitmap.width) * bitmap.height);
    // Each pixel is read as a whole integer, so the digits must be separated by white space: 0 1 1
    // gives three pixels, 011 only one.
    for (char& pixel : bitmap.on) {
        int value = 0;
        in >> value;
        pixel = char(value);
    }
    if (!in)
        throw std::runtime_error("truncated PBM: " + path);
    return bitmap;
}

// The 8-connected particles by flood fill, keyed by their first pixel in raster order.
std::map<std::pair<int, int>, test::PixelMask> particlesOf(const Bitmap& bitmap)
{
    std::map<std::pair<int, int>, test::PixelMask> particles;
    std::vector<char> seen(bitmap.on.size(), 0);
    // Going through rows from the top and each row from the left makes the first unseen pixel of a
    // particle its first in raster order, which is the key.
    for (int y = 0; y < bitmap.height; ++y)
        for (int x = 0; x < bitmap.width; ++x) {
            if (!bitmap.at(x, y) || seen[std::size_t(y) * bitmap.width + x])
                continue;
            test::PixelMask& mask = particles[{x, y}];
            std::vector<std::pair<int, int>> stack {{x, y}};
            // A pixel is marked when it is pushed, not when it is popped; otherwise several
            // neighbours could push it and it would be added more than once.
            seen[std::size_t(y) * bitmap.width + x] = 1;
            while (!stack.empty()) {
                // The pair is copied, since pop_back destroys the element.
                const auto [px, py] = stack.back();
                stack.pop_back();
                mask.add(px, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (bitmap.at(nx, ny) && !seen[std::size_t(ny) * bitmap.width + nx]) {
                            seen[std::size_t(ny) * bitmap.width + nx] = 1;
                            stack.push_back({nx, ny});
                        }
                    }
            }
        }
    return particles;
}

// The members follow the column order of the CSV file, because readExpected fills them by
// position.
struct Expected {
    std::string image;
    int firstX = 0;
    int firstY = 0;
    double area = 0;
    double equivalentDiameter = 0;
    double perimeterCrofton = 0;
    double feretDiameterMax = 0;
};

// Blank lines and lines starting with # are skipped, and the first line left is taken as the
// header. A file that cannot be opened gives no rows, which the test's check on the row count
// catches.
std::vector<Expected> readExpected()
{
    std::ifstream in(dataFolder + "expected.csv");
    std::vector<Expected> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Yields true once, for the header, and false from then on.
        if (std::exchange(header, false))
            continue;
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; std::getline(fields, field, ',');)
            f.push_back(field);
        // Must precede the access to f[0] to f[6]. A row ending in a comma is also refused, since
        // getline yields no field after it.
        if (f.size() != 7)
            throw std::runtime_error("bad row in expected.csv: " + line);
        rows.push_back({f[0], std::stoi(f[1]), std::stoi(f[2]), std::stod(f[3]), std::stod(f[4]),
            std::stod(f[5]), std::stod(f[6])});
    }
    return rows;
}

TEST(ScikitImageAgreementTest, MeasuresAgreeWithRegionprops)
{
    const std::vector<Expected> expected = readExpected();
    ASSERT_GT(expected.size(), 40u);
    std::map<std::string, std::map<std::pair<int, int>, test::PixelMask>> particles;
    for (const char* image : {"shapes.pbm", "blobs.pbm"})
        particles[image] = particlesOf(readPlainPbm(dataFolder + image));
    // The lookup below shows that each row has a particle; equal totals catch particles without a
    // row.
    EXPECT_EQ(particles["shapes.pbm"].size() + particles["blobs.pbm"].size(), expected.size());

    ParticleMeasurer measurer;
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.image + " particle at " + std::to_string(row.firstX) + ","
            + std::to_string(row.firstY));
        // An unknown image name creates an empty map here, so the search ends at end() and the
        // assertion reports it.
        const auto found = particles[row.image].find({row.firstX, row.firstY});
        ASSERT_NE(found, particles[row.image].end());
        const ParticleMeasures m = measurer.measure(test::runsOf(found->second), {});
        EXPECT_EQ(m.area, row.area);
        // The tolerance is relative, so large and small particles are held to the same number of
        // digits.
        EXPECT_NEAR(m.ecd, row.equivalentDiameter, 1e-12 * m.ecd);
        EXPECT_NEAR(m.perimeter, row.perimeterCrofton, 1e-12 * m.perimeter);
        // scikit-image measures between the points, at half-pixel positions, of the contour
        // of its convex hull image (the pixels whose centres the hull of the particle covers,
        // which may be more than the particle's), not between corners of the particle's
        // squares: the two agree within a pixel.
        EXPECT_NEAR(row.feretDiameterMax, m.feretMax, 1.0);
    }
}

} // namespace
} // namespace qel
