#pragma once

#include "measurement/BatchSummary.h"
#include "measurement/ImageMeasurement.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>

namespace qel::python {

// A path or file name as the bytes the outputs write: bytes as they are, str and path-like
// objects through os.fsencode (so a name that is not valid UTF-8 keeps its bytes).
std::string fileBytes(const pybind11::object& file);

// What measure gives to Python: the result of one measurement with the options it was made
// with, so that its rows and its document can be written as qelmeasure writes them.
class MeasurementResult {
public:
    MeasurementResult(ImageMeasurementResult result, ImageMeasurementOptions options)
        : m_result(std::move(result))
        , m_options(std::move(options))
    {
    }

    const ImageMeasurementResult& result() const { return m_result; }
    const ImageMeasurementOptions& options() const { return m_options; }

    // The distribution as the JSON document has it (a dict).
    pybind11::object distribution() const;
    // A dict of NumPy columns named as the particle table's columns, one row per particle.
    pybind11::dict particles() const;
    pybind11::bytes summaryRow(const pybind11::object& file) const;
    pybind11::bytes particleRows(const pybind11::object& file) const;
    pybind11::bytes json(const pybind11::object& file) const;

private:
    ImageMeasurementResult m_result;
    ImageMeasurementOptions m_options;
};

// The message of a measurement that stopped (the workstation's), as a Python exception.
struct MeasurementFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// An image file that could not be read, with qelmeasure's message.
struct ImageReadFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace qel::python
