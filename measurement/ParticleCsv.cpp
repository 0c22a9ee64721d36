/*
 * Builds the particle table as text in memory, one function for the header and one for each row.
 * The measure functions return column text that a caller passes in as further columns, so the line
 * end is added last.
 */
#include "measurement/ParticleCsv.h"

#include "measurement/NumberText.h"

#include <initializer_list>

namespace qel {

namespace {

// Puts a comma before each value, so the row must already hold its first field or be meant as a
// continuation.
void appendFields(std::string& row, std::initializer_list<double> values)
{
    for (const double value : values) {
        row += ',';
        row += numberText(value);
    }
}

constexpr std::string_view lineEnd = "\r\n";

} // namespace

std::string particleTableHeader(std::string_view furtherColumns)
{
    std::string header = "number,area,left,top,right,bottom,centroid_x,centroid_y";
    header += furtherColumns;
    header += lineEnd;
    return header;
}

void appendParticleTableRow(std::string& table, std::int64_t number, const BlobResult& particle,
    std::string_view furtherColumns)
{
    // Made apart and appended whole, so that a row that cannot be made leaves the table as it was.
    std::string row = numberText(number);
    appendFields(row, {particle.area});
    // The casts give the bounds one common type, as the braced list needs.
    for (const std::int64_t bound : {std::int64_t(particle.left), std::int64_t(particle.top),
             std::int64_t(particle.right), std::int64_t(particle.bottom)}) {
        row += ',';
        row += numberText(bound);
    }
    appendFields(row, {particle.centroidX, particle.centroidY});
    row += furtherColumns;
    row += lineEnd;
    table += row;
}

std::string particleMeasureHeader(bool withScale)
{
    std::string header = ",ecd,feret_max,feret_min,feret_angle,perimeter,circularity,aspect_ratio";
    if (withScale)
        header += ",area_um2,ecd_um,feret_max_um,feret_min_um,perimeter_um";
    return header;
}

// Values follow the order of particleMeasureHeader's names: 7 fields, or 12 with a scale, so
// withScale there must match whether a scale is given here.
std::string particleMeasureFields(
    const ParticleMeasures& m, std::optional<double> micrometresPerPixel)
{
    std::string row;
    appendFields(row,
        {m.ecd, m.feretMax, m.feretMin, m.feretAngle, m.perimeter, m.circularity, m.aspectRatio});
    // Tests presence, not value: a scale of 0 still writes its five columns.
    if (micrometresPerPixel) {
        const ScaledParticleMeasures um = scaledMeasures(m, *micrometresPerPixel);
        appendFields(row, {um.areaUm2, um.ecdUm, um.feretMaxUm, um.feretMinUm, um.perimeterUm});
    }
    return row;
}

} // namespace qel
