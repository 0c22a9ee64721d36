#include "measurement/ParticleCsv.h"

#include "measurement/NumberText.h"

#include <initializer_list>

namespace qel {

namespace {

void appendFields(std::string& row, std::initializer_list<double> values)
{
    for (const double value : values) {
        row += ',';
        row += numberText(value);
    }
}

} // namespace

std::string particleMeasureHeader(bool withScale)
{
    std::string header = ",ecd,feret_max,feret_min,feret_angle,perimeter,circularity,aspect_ratio";
    if (withScale)
        header += ",area_um2,ecd_um,feret_max_um,feret_min_um,perimeter_um";
    return header;
}

std::string particleMeasureFields(
    const ParticleMeasures& m, std::optional<double> micrometresPerPixel)
{
    std::string row;
    appendFields(row,
        {m.ecd, m.feretMax, m.feretMin, m.feretAngle, m.perimeter, m.circularity, m.aspectRatio});
    if (micrometresPerPixel) {
        const ScaledParticleMeasures um = scaledMeasures(m, *micrometresPerPixel);
        appendFields(row, {um.areaUm2, um.ecdUm, um.feretMaxUm, um.feretMinUm, um.perimeterUm});
    }
    return row;
}

} // namespace qel
