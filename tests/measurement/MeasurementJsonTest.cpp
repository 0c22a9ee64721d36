/*
 * Checks measurementJson from outside the process: a document is written to a temporary folder, a
 * parser is started on it through the shell, and its exit status is the verdict. One filled
 * document serves both parsers. A document without particles is also compared as exact text, and
 * the last test looks only at the note.
 */
#include "measurement/MeasurementJson.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

// The JSON document read back by real parsers: Python's json module and jq.

namespace qel {
namespace {

namespace fs = std::filesystem;

class MeasurementJsonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder,
        // which TearDown deletes whole.
        m_folder = fs::temp_directory_path() / ("qel-json-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const fs::path path = m_folder / name;
        // The unnamed stream is destroyed at the end of this statement, which closes the file
        // before another program opens it. Binary mode leaves the bytes as given.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Runs a command line; its exit status.
    static int run(const std::string& command)
    {
        // std::system returns a wait status, not the exit code, so it has to be unpacked. A
        // command ended by a signal gives -1, which no test takes for success.
        const int status = std::system((command + " > /dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path m_folder;
};

MeasurementDocument fullDocument()
{
    MeasurementDocument d;
    // The lone byte e9 is not valid UTF-8, so the document also carries file_hex with the exact
    // bytes; the quotes test escaping.
    d.file = "/data/caf\xe9 \"1\".bmp";
    d.width = 640;
    d.height = 480;
    d.version = "1.2.0";
    d.settings = {
        128, 3, 5, 300, "BLACK", 2, true, std::array<double, 4> {10, 20, 300.5, 400}, true, false};
    d.scale = Calibration {0.5, CalibrationMethod::Measured, "Stage \xc2\xb5m", "2026-12-24"};
    d.count = 10;
    d.classes = {4, 0, 6};
    d.rejected = {7, 1, 3};
    const std::vector<double> sizes {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    d.distribution = sizeDistribution(sizes, {}, {});
    return d;
}

// The expected figures follow from the sizes 1 to 10. By number, the span is (9 - 1) / 5 = 1.6. By
// volume each size weighs its cube, 3025 in total: half is 1512.5, and the running sum passes it
// at 9 (1296, then 2025), so d50 is 9. d43 is the sum of fourth powers over that of cubes, d32
// cubes over squares. Class bounds grow by the square root of 2, and a size on a bound counts in
// the class above.
const char* pythonCheck = R"(
import json, sys
with open(sys.argv[1], "rb") as f:
    raw = f.read()
d = json.loads(raw.decode("utf-8"))
assert list(d) == ["file", "file_hex", "width", "height", "version", "settings", "scale",
                   "count", "classes", "rejected", "distribution", "note"], list(d)
assert d["file"] == "/data/caf\\xe9 \"1\".bmp", d["file"]
assert bytes.fromhex(d["file_hex"]) == b"/data/caf\xe9 \"1\".bmp"
assert (d["width"], d["height"], d["version"]) == (640, 480, "1.2.0")
assert d["settings"] == {"threshold": 128, "divisions": 3, "min_area": 5, "max_area": 300,
    "object_color": "BLACK", "arrange": 2, "window_touch": True,
    "process_area": [10, 20, 300.5, 400], "fill_holes": True, "edge_correction": False}
assert d["scale"] == {"um_per_px": 0.5, "method": "measured", "reference": "Stage \u00b5m",
    "date": "2026-12-24"}
assert d["count"] == 10 and d["classes"] == [4, 0, 6]
assert d["rejected"] == {"below_min": 7, "above_max": 1, "touching": 3}
dist = d["distribution"]
assert dist["unit"] == "um"
assert dist["number"] == {"d10": 1, "d50": 5, "d90": 9, "mean": 5.5, "span": 1.6}
v = dist["volume"]
assert (v["d10"], v["d50"], v["d90"]) == (6, 9, 10)
assert abs(v["d43"] - 25333 / 3025) < 1e-12 and abs(v["d32"] - 3025 / 385) < 1e-12
assert abs(v["span"] - 4 / 9) < 1e-15
classes = dist["geometric_classes"]
assert [c["count"] for c in classes] == [1, 0, 1, 1, 2, 2, 3], classes
assert [c["upper"] for c in classes][1::2] == [2, 4, 8], classes
assert classes[0]["lower"] == 1 and abs(sum(c["volume_share"] for c in classes) - 1) < 1e-12
assert d["note"].startswith("fewer than 61,000 particles: ISO 13322-1:2004, Annex A")
)";

TEST_F(MeasurementJsonTest, PythonReadsEveryKey)
{
    const std::string json = write("full.json", measurementJson(fullDocument()));
    const std::string script = write("check.py", pythonCheck);
    EXPECT_EQ(run("/usr/bin/python3 " + script + " " + json), 0);
}

TEST_F(MeasurementJsonTest, JqReadsEveryKey)
{
    const std::string json = write("full.json", measurementJson(fullDocument()));
    // The single quotes keep the shell from touching the filter, so only C++ and jq undo the
    // backslashes.
    const std::string filter
        = "'.file == \"/data/caf\\\\xe9 \\\"1\\\".bmp\" and .file_hex == "
          "\"2f646174612f636166e9202231222e626d70\" and .settings.process_area == "
          "[10,20,300.5,400]"
          " and .scale.um_per_px == 0.5 and .distribution.number.d50 == 5"
          " and .distribution.volume.d90 == 10 and (.distribution.geometric_classes | length) == 7"
          " and .rejected.touching == 3'";
    // With -e, jq exits with a failure when the result is false or null, so a false comparison
    // fails the test.
    EXPECT_EQ(run("jq -e " + filter + " " + json), 0);
    // jq is strict enough to fail on a broken document.
    EXPECT_NE(run("jq -e . " + write("broken.json", "{\"a\":1,}") + " 2>/dev/null"), 0);
}

TEST_F(MeasurementJsonTest, AnEmptyMeasurementHasNullStatistics)
{
    MeasurementDocument d;
    d.file = "/data/a.bmp";
    d.width = 512;
    d.height = 480;
    d.version = "1";
    // The nullopt is the process area, written as null. With no scale set either, the unit falls
    // back to px.
    d.settings = {0, 1, 1, 2, "WHITE", 0, false, std::nullopt, false, true};
    d.classes = {0};
    const std::string text = measurementJson(d);
    EXPECT_EQ(text,
        R"({"file":"/data/a.bmp","width":512,"height":480,"version":"1","settings":{"threshold":0,)"
        R"("divisions":1,"min_area":1,"max_area":2,"object_color":"WHITE","arrange":0,)"
        R"("window_touch":false,"process_area":null,"fill_holes":false,"edge_correction":true},)"
        R"("scale":null,"count":0,"classes":[0],"rejected":{"below_min":0,"above_max":0,)"
        R"("touching":0},"distribution":{"unit":"px","number":{"d10":null,"d50":null,)"
        R"("d90":null,"mean":null,"span":null},"volume":{"d10":null,"d50":null,"d90":null,)"
        R"("d43":null,"d32":null,"span":null},"geometric_classes":[]},"note":"fewer than )"
        R"(61,000 particles: ISO 13322-1:2004, Annex A, estimates about 61,000 for a reliable )"
        R"(D90 of a log-normal distribution with geometric standard deviation 1.6"})"
        "\n");
    const std::string json = write("empty.json", text);
    EXPECT_EQ(run("jq -e '.distribution.volume.d43 == null and .scale == null and "
                  "(has(\"file_hex\") | not)' "
                  + json),
        0);
    // Indexing in Python fails on a missing key, whereas a comparison with null in jq also holds
    // when the key is absent.
    EXPECT_EQ(run("/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                  "assert d[\"distribution\"][\"number\"][\"d50\"] is None' "
                  + json),
        0);
}

TEST_F(MeasurementJsonTest, NoNoteFromTheReliableCountOn)
{
    MeasurementDocument d;
    // The note depends on this count, not on d.count, which stays at its default. 61000 itself is
    // already enough.
    d.distribution.count = 61000;
    EXPECT_NE(measurementJson(d).find(R"("note":null})"), std::string::npos);
}

} // namespace
} // namespace qel
