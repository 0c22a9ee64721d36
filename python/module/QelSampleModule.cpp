// The qelsample extension module: the measurement of the workstation for Python, and what the
// batch runner needs to write the same outputs as qelmeasure (it writes the bytes formatted
// here, never its own).

#include "MeasurementResult.h"
#include "MeasurementSettings.h"

#include "cli/BatchOverlays.h"
#include "cli/OverlayCanvas.h"

#include "measurement/BatchImage.h"
#include "measurement/BatchParticleTable.h"
#include "measurement/BatchSummary.h"
#include "measurement/BitmapFileRead.h"
#include "measurement/ImageFileRead.h"
#include "measurement/ImageMeasurementDocument.h"
#include "measurement/MeasurementJson.h"
#include "measurement/MeasurementParameters.h"
#include "measurement/Recipe.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace qel;
using namespace qel::python;

namespace {

// A function of one first argument and the settings, bound with the settings' keywords.
template <typename Body> auto takingSettings(Body body)
{
    // The parameters after `first` must stand in the order of settingArguments, since pybind11
    // pairs keywords with parameters by position: two swapped bool parameters would still compile.
    // settingsFrom runs before `body`, so a bad setting raises before an image is read or
    // measured. A new setting has to be added here, in settingsFrom, in settingArguments and in
    // the batch_item lambda.
    return [body](py::object first, std::int32_t threshold, std::int32_t divisions,
               std::int32_t minArea, std::int32_t maxArea, const std::string& objectColor,
               std::int32_t arrange, bool windowTouch, const py::object& processArea,
               const py::object& scale, bool fillHoles, bool edgeCorrection,
               const py::object& geometricClasses) {
        return body(std::move(first),
            settingsFrom(threshold, divisions, minArea, maxArea, objectColor, arrange, windowTouch,
                processArea, scale, fillHoles, edgeCorrection, geometricClasses));
    };
}

// Registers `body` under `name` with one leading argument, described by `first`, followed by the
// shared settings and their defaults.
template <typename... Extra>
void defineWithSettings(
    py::module_& module, const char* name, auto body, const char* doc, auto first, Extra... extra)
{
    // module.def takes the argument descriptions as separate parameters, so the tuple is unpacked
    // into a pack, in the order of the parameters of takingSettings.
    std::apply(
        [&](auto... settings) {
            module.def(name, takingSettings(body), doc, first, settings..., extra...);
        },
        settingArguments());
}

// The array as the measurement reads it: rows through their stride, so that a C-contiguous
// array (or any whose pixels within a row are adjacent) is read in place, not copied.
py::array readableImage(py::array image)
{
    // The types are compared by identity with NumPy's native ones, so a 16-bit array in the other
    // byte order is refused instead of being read with its bytes swapped.
    if (image.ndim() != 2
        || !(image.dtype().is(py::dtype::of<std::uint8_t>())
            || image.dtype().is(py::dtype::of<std::uint16_t>())))
        throw py::type_error(imageDepthMessage().prompt
            + " (measure takes a 2-D numpy array of uint8 or uint16, not "
            + std::to_string(image.ndim()) + "-D " + py::str(image.dtype()).cast<std::string>()
            + ")");
    // For a uint16 image 1000 pixels wide the strides are (2000, 2), and a crop of it keeps them,
    // so both are read in place. Taking every second column makes strides(1) 4, not 2, and
    // flipping the rows makes strides(0) -2000; both are copied into a contiguous array first.
    if (image.strides(1) != image.itemsize() || image.strides(0) < 0)
        return py::module_::import("numpy").attr("ascontiguousarray")(image);
    return image;
}

MeasurementResult measureArray(py::object object, ImageMeasurementOptions options)
{
    const py::array image = readableImage(py::array::ensure(object));
    if (!image)
        throw py::type_error("measure takes a numpy array");
    // Tested on the array's own ssize_t sizes, before the casts to int32 below could cut a larger
    // side short.
    if (image.shape(0) > ImageData::maxSide || image.shape(1) > ImageData::maxSide)
        throw py::value_error(
            "the image is larger than " + std::to_string(ImageData::maxSide) + " pixels on a side");
    // A view of the array's memory, not a copy: `image` must stay alive until the measurement
    // ends. The width is shape(1) and the height shape(0); the row stride is in bytes, and the
    // item size of 1 or 2 bytes becomes 8 or 16 bits.
    const GreyPixels pixels {image.data(), std::int32_t(image.shape(1)),
        std::int32_t(image.shape(0)), image.strides(0), std::int32_t(image.itemsize() * 8)};
    ImageMeasurementResult result;
    {
        // Other Python threads run during the measurement, so nothing in this block may touch a
        // Python object or its reference count. `result` is declared outside so that it outlives
        // the block.
        py::gil_scoped_release released;
        result = ImageMeasurer(options).measure(pixels);
    }
    // Thrown after the lock is held again, and before a MeasurementResult is made, so the caller
    // gets either an exception or a measurement that did not stop.
    if (result.failure)
        throw MeasurementFailure(*result.failure);
    return MeasurementResult(std::move(result), std::move(options));
}

// Reads and measures a file without the interpreter's lock; a file that cannot be read gives
// nothing, with the reason.
std::pair<std::optional<ImageMeasurementResult>, std::string> measuredFile(
    const std::string& path, const ImageMeasurementOptions& options)
{
    // Held until the function returns, so only C++ values may be used here; that is why the path
    // arrives as a std::string already converted by the caller.
    py::gil_scoped_release released;
    // The memory limit stays at the default of ImageMeasurementOptions for measure_file, as
    // settingsFrom does not set it; batchItem sets its own.
    const ImageFileReading reading = readImageFile(path, options.memoryLimit);
    if (!reading.ok())
        return {std::nullopt, reading.failure};
    ImageMeasurer measurer(options);
    return {measureImageFile(measurer, reading), {}};
}

MeasurementResult measureFile(py::object path, ImageMeasurementOptions options)
{
    // fileBytes runs while the lock is still held, since it calls into Python.
    auto [result, failure] = measuredFile(fileBytes(path), options);
    // Two kinds of failure are kept apart: no result means that the file could not be read
    // (ImageReadError), a result with a failure that it was read but the measurement stopped
    // (MeasurementError).
    if (!result)
        throw ImageReadFailure(failure);
    if (result->failure)
        throw MeasurementFailure(*result->failure);
    // The options are moved only here, after measuredFile has finished reading them by reference.
    return MeasurementResult(std::move(*result), std::move(options));
}

// Everything the batch runner takes from one image: its summary row, particle rows and JSON
// line, and what pooling needs (measureBatchImage, as qelmeasure's batch). `file` is what the
// outputs name (the path by default). With `overlay`, also its overlay PNG as qelmeasure's
// --overlay-dir writes it (drawn by the same canvas; a QImage needs no application object).
py::dict batchItem(py::object path, const py::object& file, ImageMeasurementOptions options,
    std::uint64_t memoryLimit, bool overlay)
{
    // Both names are turned into bytes before the lock is released, as fileBytes calls Python.
    // `name` goes into the outputs and `source` is the file that is opened; they differ only when
    // the caller gives `file`.
    const std::string name = fileBytes(file.is_none() ? path : file);
    const std::string source = fileBytes(path);
    // Set before the measurer is made from the options, so that the limit given to
    // measureBatchImage is also the one the measurer gets.
    options.memoryLimit = memoryLimit;
    BatchImageItem measured;
    std::optional<std::string> overlayPng;
    {
        // Reading, measuring, formatting and encoding the overlay all happen without the lock, so
        // threads of one process can work on several images at once. Results go into the C++
        // variables declared above.
        py::gil_scoped_release released;
        ImageMeasurer measurer(options);
        cli::OverlayCanvas canvas(overlay);
        // The measurer is handed the canvas's address, so the canvas must live until
        // measureBatchImage has returned.
        if (overlay)
            measurer.setDisplay(&canvas);
        measured = measureBatchImage(source, name, measurer, memoryLimit, QEL_VERSION);
        if (overlay && !measured.failed)
            overlayPng = cli::overlayPngOf(canvas);
    }
    // The lock is held again from here on, as every step below makes Python objects.
    py::dict item;
    // A failed image is reported through 'failed' and 'message' instead of an exception, so that a
    // batch can go on with the next one.
    item["failed"] = measured.failed;
    item["message"] = measured.message;
    // The rows and the JSON line are bytes, not str, because a file name in them need not be valid
    // UTF-8.
    item["summary"] = py::bytes(measured.summaryRow);
    item["particles"] = py::bytes(measured.particleRows);
    item["json"] = py::bytes(measured.jsonLine);
    item["sixteen_bit"] = measured.sourceBitsPerPixel == 16;
    // The key is missing when no overlay was asked for, when the image failed, and when
    // overlayPngOf gave none.
    if (overlayPng)
        item["overlay"] = py::bytes(*overlayPng);
    // A failed item lacks these three keys, so readers must look at 'failed' first, as
    // Pool::addItem does.
    if (!measured.failed) {
        item["classes"] = measured.classes;
        const auto& sample = measured.sample;
        // With no owner object given, py::array_t copies the values; the arrays therefore stay
        // valid after `measured` is gone.
        item["sizes"] = py::array_t<double>(py::ssize_t(sample.sizes.size()), sample.sizes.data());
        item["weights"]
            = py::array_t<double>(py::ssize_t(sample.weights.size()), sample.weights.data());
    }
    return item;
}

// The settings a recipe file holds, as measure's keyword arguments (only those it holds).
py::dict recipeSettings(const py::object& path)
{
    const RecipeReading reading = readRecipe(fileBytes(path));
    // A recipe that cannot be read raises ValueError with the reader's reason; no partial dict is
    // returned.
    if (!reading.recipe)
        throw py::value_error(reading.failure);
    const Recipe& recipe = *reading.recipe;
    py::dict settings;
    // Tests whether the recipe holds the setting, not its value, so a held 0 or false is still put
    // into the dict. The keys must equal the names in settingArguments, or passing the dict on as
    // keywords fails.
    auto put = [&settings](const char* key, const auto& value) {
        if (value)
            settings[key] = *value;
    };
    put("threshold", recipe.threshold);
    put("divisions", recipe.divisions);
    put("min_area", recipe.minimumArea);
    put("max_area", recipe.maximumArea);
    // Stored as a flag but passed as the word settingsFrom expects, so it cannot go through `put`.
    if (recipe.whiteObjects)
        settings["object_color"] = *recipe.whiteObjects ? "white" : "black";
    put("arrange", recipe.arrange);
    put("window_touch", recipe.windowTouch);
    if (recipe.processArea) {
        const QelRect& area = *recipe.processArea;
        // None is how the keyword says "whole image"; processAreaFrom turns it back into
        // wholeImage().
        if (area.isWholeImage())
            settings["process_area"] = py::none();
        else
            settings["process_area"] = py::make_tuple(area.X1(), area.Y1(), area.X2(), area.Y2());
    }
    // Two levels: the outer one tells whether the recipe mentions a scale, the inner one whether
    // that scale is a number. A recipe that says "no scale" thus yields an explicit None, while
    // one that is silent yields no key.
    if (recipe.scale) {
        if (*recipe.scale)
            settings["scale_um_per_px"] = **recipe.scale;
        else
            settings["scale_um_per_px"] = py::none();
    }
    return settings;
}

py::array_t<std::uint8_t> readImage(const py::object& path)
{
    BitmapFileReading reading;
    {
        // The path is converted before the lock is released; only the file reading runs without
        // it.
        const std::string name = fileBytes(path);
        py::gil_scoped_release released;
        reading = readBitmapFile(name);
    }
    if (!reading.image)
        throw ImageReadFailure(reading.failure);
    const ImageData& image = *reading.image;
    // Only 8-bit grey and 1-bit images go on, which is what lets the loop below choose between
    // just two ways of reading a pixel.
    if (!image.isGrey8() && image.bitsPerPixel() != 1)
        throw ImageReadFailure(imageDepthMessage().prompt);
    // Rows come first: a bitmap 640 wide and 480 high gives the shape (480, 640), the same order
    // in which measureArray takes an image.
    py::array_t<std::uint8_t> pixels({py::ssize_t(image.height()), py::ssize_t(image.width())});
    auto out = pixels.mutable_unchecked<2>();
    // Writes through an accessor without bounds checks, so both loops must keep to the shape
    // allocated above.
    for (std::int32_t y = 0; y < image.height(); ++y)
        for (std::int32_t x = 0; x < image.width(); ++x)
            out(y, x) = image.isGrey8() ? image.row(y)[x] : (image.bit(x, y) ? 255 : 0);
    return pixels;
}

// The pooled sample of a batch, with the settings its row and document report.
class Pool {
public:
    // Negative divisions count as 0: cast straight to size_t, -1 would ask for 2^64 - 1 classes on
    // a 64-bit machine. The count is read from m_options because `options` has been moved from by
    // then.
    explicit Pool(ImageMeasurementOptions options)
        : m_options(std::move(options))
        , m_pooled(std::size_t(std::max(m_options.divisions, 0)))
    {
    }

    // Takes a Result measured in this process; addItem takes a dict from batch_item. Both feed the
    // same pooled sample, so a pool can mix the two.
    void addResult(const MeasurementResult& result) { m_pooled.add(result.result()); }
    void addItem(const py::dict& item)
    {
        // A failed item adds nothing and is not an error, so a caller can pass on the items of a
        // batch without sorting them first.
        if (item["failed"].cast<bool>())
            return;
        ParticleDistributionSample sample;
        sample.sizes = item["sizes"].cast<std::vector<double>>();
        sample.weights = item["weights"].cast<std::vector<double>>();
        m_pooled.add(item["classes"].cast<std::vector<std::int32_t>>(), sample);
    }
    std::int64_t count() const { return m_pooled.count(); }
    py::bytes summaryRow() const { return py::bytes(pooledSummaryRow(m_pooled, m_options)); }
    py::bytes json() const
    {
        return py::bytes(
            measurementJson(pooledMeasurementDocument(m_pooled, m_options, QEL_VERSION)));
    }

private:
    // Must stay declared before m_pooled: members are initialised in order of declaration, and
    // m_pooled's initialiser reads m_options.divisions.
    ImageMeasurementOptions m_options;
    PooledSample m_pooled;
};

} // namespace

PYBIND11_MODULE(qelsample, module)
{
    module.doc() = "The QELSample particle measurement: the workstation's Execute on NumPy "
                   "images, and the batch outputs of qelmeasure.";
    module.attr("__version__") = QEL_VERSION;

    // Derived from ValueError, so code that catches ValueError also catches a stopped measurement;
    // ImageReadError is likewise caught as OSError.
    py::register_exception<MeasurementFailure>(module, "MeasurementError", PyExc_ValueError);
    py::register_exception<ImageReadFailure>(module, "ImageReadError", PyExc_OSError);

    // Registered before the functions that return or take it, so that pybind11 can show its Python
    // name in their signatures.
    py::class_<MeasurementResult>(module, "Result",
        "One measurement: the report, the counts, the distribution and the particles.")
        .def_property_readonly(
            "report", [](const MeasurementResult& r) { return r.result().report; },
            "The text Execute writes into the result box (CR LF line ends).")
        .def_property_readonly("count", [](const MeasurementResult& r) { return r.result().count; })
        .def_property_readonly(
            "classes", [](const MeasurementResult& r) { return r.result().classes; },
            "The specified area class counts C(0) .. C(N-1).")
        .def_property_readonly("width", [](const MeasurementResult& r) { return r.result().width; })
        .def_property_readonly(
            "height", [](const MeasurementResult& r) { return r.result().height; })
        .def_property_readonly("distribution", &MeasurementResult::distribution,
            "The size distribution, as the JSON document's \"distribution\".")
        .def_property_readonly("particles", &MeasurementResult::particles,
            "A dict of NumPy columns named as the particle table's (pandas.DataFrame takes it).")
        .def("summary_row", &MeasurementResult::summaryRow, py::arg("file"),
            "The batch summary's CSV row of this image (bytes, CR LF).")
        .def("particle_rows", &MeasurementResult::particleRows, py::arg("file"),
            "The batch particle table's rows of this image (bytes, CR LF).")
        .def("json", &MeasurementResult::json, py::arg("file"),
            "The JSON document of this image, one line (bytes).");

    // The text spells out the defaults that settingArguments holds, so a change there has to be
    // repeated here.
    defineWithSettings(module, "measure", measureArray,
        "measure(image, threshold=128, divisions=20, min_area=5, max_area=300, "
        "object_color='black', arrange=0, window_touch=False, process_area=None, "
        "scale_um_per_px=None, fill_holes=False, edge_correction=False, geometric_classes=None)"
        "\n\nMeasures a 2-D uint8 or uint16 image (a 16-bit image is thresholded on its own "
        "scale). Raises MeasurementError with the workstation's message when it stops.",
        py::arg("image"));
    defineWithSettings(module, "measure_file", measureFile,
        "Reads an image file (BMP with the project's reader, grey PNG or TIFF) and measures it "
        "as qelmeasure's batch does (a two-level bitmap as it is). Raises ImageReadError or "
        "MeasurementError.",
        py::arg("path"));
    // Written out instead of using defineWithSettings, because `file` stands before the settings
    // and the memory limit and overlay after them. The keywords must follow the lambda's
    // parameters: path, file, the twelve settings, memory_limit, overlay. A bad setting still
    // raises, since settingsFrom runs before batchItem.
    std::apply(
        [&](auto... settings) {
            module.def(
                "batch_item",
                [](py::object path, const py::object& file, std::int32_t threshold,
                    std::int32_t divisions, std::int32_t minArea, std::int32_t maxArea,
                    const std::string& objectColor, std::int32_t arrange, bool windowTouch,
                    const py::object& processArea, const py::object& scale, bool fillHoles,
                    bool edgeCorrection, const py::object& geometricClasses,
                    std::uint64_t memoryLimit, bool overlay) {
                    return batchItem(std::move(path), file,
                        settingsFrom(threshold, divisions, minArea, maxArea, objectColor, arrange,
                            windowTouch, processArea, scale, fillHoles, edgeCorrection,
                            geometricClasses),
                        memoryLimit, overlay);
                },
                "One image of a batch: a dict with 'failed', 'message', 'summary', 'particles' "
                "and 'json' (the bytes of its outputs) and, when measured, 'classes', 'sizes' "
                "and 'weights' for Pool.add_item, 'sixteen_bit' for an image thresholded on its "
                "own "
                "16-bit scale. Reads BMP, grey PNG and TIFF; memory_limit (bytes, 0: what the "
                "machine has) bounds the decoded image and the analysis. Never raises for the "
                "image's own faults. With overlay=True a measured image's dict also holds "
                "'overlay', the PNG bytes qelmeasure --overlay-dir writes for it (missing when "
                "memory ran out).",
                py::arg("path"), py::arg("file") = py::none(), settings...,
                py::arg("memory_limit") = 0, py::arg("overlay") = false);
        },
        settingArguments());
    // Takes all images of the batch in one call, because a name depends on which names earlier
    // images have taken; separate calls would not see each other's names.
    module.def(
        "overlay_names",
        [](const py::object& folder, const std::vector<py::object>& images) {
            std::vector<std::string> paths;
            for (const py::object& image : images)
                paths.push_back(fileBytes(image));
            std::vector<py::bytes> names;
            for (const std::string& name : cli::overlayNames(fileBytes(folder), paths))
                names.emplace_back(name);
            return names;
        },
        py::arg("folder"), py::arg("images"),
        "The overlay files of a batch's images in `folder` (bytes), named as qelmeasure "
        "--overlay-dir names them: the image's name with .png, then -2, -3 ... for a taken name.");
    module.def("read_recipe", recipeSettings, py::arg("path"),
        "The settings of a recipe file's [Measurement] section as measure's keyword arguments "
        "(only those it holds). Raises ValueError with the reason, naming the line.");
    // takingSettings always passes a first argument, so one that is ignored fills the place. It
    // also takes the first positional value: recipe_text(100) would give 100 to `unused` and leave
    // the threshold at 128, so the settings are to be passed by keyword.
    defineWithSettings(
        module, "recipe_text",
        [](py::object, ImageMeasurementOptions options) { return py::bytes(recipeText(options)); },
        "The recipe file of these settings (bytes), as qelmeasure --save-recipe writes it.",
        py::arg("unused") = py::none());
    // The first argument is the program's name and has no default. The time is taken at each call,
    // so a caller that needs the same line twice must keep the bytes.
    defineWithSettings(
        module, "summary_comment",
        [](py::object program, ImageMeasurementOptions options) {
            return py::bytes(summaryCommentLine(
                program.cast<std::string>(), QEL_VERSION, utcTimestamp(), options));
        },
        "The summary's first line: '# PROGRAM VERSION, DATE, settings' (bytes, CR LF).",
        py::arg("program"));
    module.def("read_image", readImage, py::arg("path"),
        "Reads an 8-bit grey or two-level bitmap as a 2-D uint8 array (two-level: 0 and 255). "
        "Raises ImageReadError with qelmeasure's message.");
    // Negative divisions count as 0, as in Pool's constructor, so that the cast to size_t cannot
    // wrap round.
    module.def(
        "summary_header",
        [](std::int32_t divisions) {
            return py::bytes(batchSummaryHeader(std::size_t(std::max(divisions, 0))));
        },
        py::arg("divisions"), "The batch summary's header line (bytes, CR LF).");
    module.def(
        "particle_header", [](bool withScale) { return py::bytes(batchParticleHeader(withScale)); },
        py::arg("with_scale"), "The batch particle table's header line (bytes, CR LF).");

    py::class_<Pool> pool(module, "Pool", "The particles of every image of a batch, pooled.");
    std::apply(
        [&](auto... settings) {
            // The constructor is a factory that goes through settingsFrom, so a Pool accepts and
            // refuses the same settings as measure. As with recipe_text, `unused` takes the first
            // positional value, and the settings go by keyword.
            pool.def(py::init(takingSettings([](py::object, ImageMeasurementOptions options) {
                return Pool(std::move(options));
            })),
                py::arg("unused") = py::none(), settings...);
        },
        settingArguments());
    pool.def("add", &Pool::addResult, py::arg("result"))
        .def("add_item", &Pool::addItem, py::arg("item"))
        .def_property_readonly("count", &Pool::count)
        .def("summary_row", &Pool::summaryRow, "The row file=POOLED (bytes, CR LF).")
        .def("json", &Pool::json, "The pooled JSON document, one line (bytes).");
}
