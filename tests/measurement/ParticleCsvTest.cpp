/*
 * Fixes the text of the particle table's measure columns: the header and the fields of one
 * particle, each without and with the columns in micrometres.
 */
#include "measurement/ParticleCsv.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qel {
namespace {

TEST(ParticleCsvTest, HeaderNamesThePixelColumnsThenTheScaledOnes)
{
    EXPECT_EQ(particleMeasureHeader(false),
        ",ecd,feret_max,feret_min,feret_angle,perimeter,circularity,aspect_ratio");
    EXPECT_EQ(particleMeasureHeader(true),
        ",ecd,feret_max,feret_min,feret_angle,perimeter,circularity,aspect_ratio"
        ",area_um2,ecd_um,feret_max_um,feret_min_um,perimeter_um");
}

TEST(ParticleCsvTest, FieldsFollowTheHeaderInOrder)
{
    // Each length has a short exact binary form, so the expected text needs no rounding. At scale
    // 0.5 the area becomes 4 * 0.25 = 1 and the ecd 2.25 * 0.5 = 1.125.
    ParticleMeasures m;
    m.area = 4;
    m.ecd = 2.25;
    m.feretMax = 4.125;
    m.feretMin = 1;
    m.feretAngle = 14.5;
    m.perimeter = 8.5;
    m.circularity = 0.75;
    m.aspectRatio = 4.125;
    EXPECT_EQ(particleMeasureFields(m, std::nullopt), ",2.25,4.125,1,14.5,8.5,0.75,4.125");
    EXPECT_EQ(
        particleMeasureFields(m, 0.5), ",2.25,4.125,1,14.5,8.5,0.75,4.125,1,1.125,2.0625,0.5,4.25");
    // Each column begins with its own comma, so equal comma counts mean equal column counts.
    const auto commas = [](const std::string& s) { return std::count(s.begin(), s.end(), ','); };
    EXPECT_EQ(commas(particleMeasureFields(m, 0.5)), commas(particleMeasureHeader(true)));
}

} // namespace
} // namespace qel
