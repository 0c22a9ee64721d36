/*
 * Turns one finished measurement into what Python receives: bytes rows and a JSON document, a dict
 * parsed back from that JSON, and NumPy columns copied out of the particle list. The stored result
 * and options are read but not changed, and the outputs are built anew at each call. File names
 * pass through fileBytes, so that the rows and the document carry the same bytes for the same
 * argument. These methods create Python objects, so they need the interpreter's lock.
 */
#include "MeasurementResult.h"

#include "measurement/BatchParticleTable.h"
#include "measurement/ImageMeasurementDocument.h"
#include "measurement/MeasurementJson.h"
#include "measurement/ParticleMeasures.h"

namespace qel::python {

namespace py = pybind11;

namespace {

// One column of the particle table, made from each particle.
template <typename Value, typename Field>
py::array_t<Value> column(const std::vector<MeasuredParticle>& particles, Field field)
{
    // The array is allocated at its final length and then filled through an accessor that skips
    // bounds checks, so the loop must stay below particles.size(). No particles give an array of
    // length 0, not a missing column.
    py::array_t<Value> values(py::ssize_t(particles.size()));
    auto out = values.template mutable_unchecked<1>();
    for (std::size_t i = 0; i < particles.size(); ++i)
        out(py::ssize_t(i)) = Value(field(particles[i]));
    return values;
}

} // namespace

std::string fileBytes(const py::object& file)
{
    // os.fsencode would accept bytes too; this branch saves the import and the call.
    if (py::isinstance<py::bytes>(file))
        return file.cast<std::string>();
    // An object that is neither str nor path-like makes os.fsencode raise TypeError, which passes
    // through to the caller.
    return py::module_::import("os").attr("fsencode")(file).cast<std::string>();
}

py::object MeasurementResult::distribution() const
{
    // The document is written as JSON and parsed again, so that the dict holds what json() writes,
    // without a second list of the fields to keep in step.
    const std::string document
        = measurementJson(imageMeasurementDocument("", m_result, m_options, QEL_VERSION));
    return py::module_::import("json").attr("loads")(document)["distribution"];
}

py::dict MeasurementResult::particles() const
{
    const auto& p = m_result.particles;
    using P = MeasuredParticle;
    // The dict keeps the order of insertion, so the assignments below also set the column order
    // that a DataFrame made from it shows.
    py::dict columns;
    columns["number"] = column<std::int32_t>(p, [](const P& q) { return q.number; });
    columns["area"] = column<double>(p, [](const P& q) { return q.area; });
    columns["left"] = column<std::int32_t>(p, [](const P& q) { return q.left; });
    columns["top"] = column<std::int32_t>(p, [](const P& q) { return q.top; });
    columns["right"] = column<std::int32_t>(p, [](const P& q) { return q.right; });
    columns["bottom"] = column<std::int32_t>(p, [](const P& q) { return q.bottom; });
    columns["centroid_x"] = column<double>(p, [](const P& q) { return q.centroidX; });
    columns["centroid_y"] = column<double>(p, [](const P& q) { return q.centroidY; });
    columns["ecd"] = column<double>(p, [](const P& q) { return q.measures.ecd; });
    columns["feret_max"] = column<double>(p, [](const P& q) { return q.measures.feretMax; });
    columns["feret_min"] = column<double>(p, [](const P& q) { return q.measures.feretMin; });
    columns["feret_angle"] = column<double>(p, [](const P& q) { return q.measures.feretAngle; });
    columns["perimeter"] = column<double>(p, [](const P& q) { return q.measures.perimeter; });
    columns["circularity"] = column<double>(p, [](const P& q) { return q.measures.circularity; });
    columns["aspect_ratio"] = column<double>(p, [](const P& q) { return q.measures.aspectRatio; });
    // Without a scale the columns in micrometres are absent, not filled with zeros or NaN, so
    // callers must test for the key.
    if (m_options.scale) {
        const double scale = m_options.scale->micrometresPerPixel;
        // Runs again for each of the five scaled columns; the lambdas capture it by reference,
        // which holds because column() calls them before it returns.
        auto scaled = [scale](const P& q) { return scaledMeasures(q.measures, scale); };
        columns["area_um2"] = column<double>(p, [&](const P& q) { return scaled(q).areaUm2; });
        columns["ecd_um"] = column<double>(p, [&](const P& q) { return scaled(q).ecdUm; });
        columns["feret_max_um"]
            = column<double>(p, [&](const P& q) { return scaled(q).feretMaxUm; });
        columns["feret_min_um"]
            = column<double>(p, [&](const P& q) { return scaled(q).feretMinUm; });
        columns["perimeter_um"]
            = column<double>(p, [&](const P& q) { return scaled(q).perimeterUm; });
    }
    return columns;
}

py::bytes MeasurementResult::summaryRow(const py::object& file) const
{
    return py::bytes(batchSummaryRow(fileBytes(file), m_result, m_options));
}

py::bytes MeasurementResult::particleRows(const py::object& file) const
{
    return py::bytes(batchParticleRows(fileBytes(file), m_result, m_options));
}

py::bytes MeasurementResult::json(const py::object& file) const
{
    const std::string name = fileBytes(file);
    // A measurement that stopped has a document of its own kind, so the failure is tested before
    // the ordinary document is built.
    if (m_result.failure)
        return py::bytes(measurementErrorJson(name, *m_result.failure));
    return py::bytes(
        measurementJson(imageMeasurementDocument(name, m_result, m_options, QEL_VERSION)));
}

} // namespace qel::python
