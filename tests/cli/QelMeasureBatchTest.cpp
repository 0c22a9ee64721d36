// qelmeasure's batch as a whole process: its inputs and their order, the summary and its
// error rows, the outputs whatever the number of jobs, the pooled row, recipes, and grey PNG
// and 16-bit images.
#include "tests/cli/QelMeasureRun.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qel::test {
namespace {

using namespace Qt::StringLiterals;

// Reads in binary, so carriage returns and NUL bytes arrive as written. A file that cannot be
// opened gives an empty string, which the comparisons then report as a difference.
std::string contentOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed when the
// statement ends, before any process reads the file.
void putContent(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Accepts LF and CRLF ends alike: "a\r\nb\r\n" splits into "a\r", "b\r" and "", and comes back as
// "a" and "b". Empty text gives an empty list.
QByteArrayList linesOf(const QByteArray& text)
{
    QByteArrayList lines = text.split('\n');
    // Only the piece after the final newline goes. A blank line elsewhere stays, so an unexpected
    // one still shows in the row counts.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.pop_back();
    for (QByteArray& line : lines)
        line.chop(line.endsWith('\r') ? 1 : 0);
    return lines;
}

// The summary's lines after its comment line, which must open it.
QByteArrayList rowsAfterComment(const QByteArray& summary)
{
    // The expectations here do not stop the test, because ASSERT macros cannot be used in a
    // function that returns a value. The early return is therefore needed: front() must not be
    // called on an empty list.
    QByteArrayList lines = linesOf(summary);
    EXPECT_FALSE(lines.isEmpty());
    if (lines.isEmpty())
        return lines;
    EXPECT_TRUE(lines.front().startsWith("# qelmeasure ")) << lines.front().toStdString();
    lines.pop_front();
    return lines;
}

// A plain split at commas that knows no quoting, so the paths and messages in these tests must
// hold none. Empty fields stay in the list, so an index is a column number: 0 is the file, 3 the
// status, 4 the message, 6 the count and 19 the first class.
QByteArrayList fieldsOf(const QByteArray& row)
{
    return row.split(',');
}

// Gives each test its own folder with two readable pictures at the top, one more in a subfolder, a
// broken bitmap and a text file. A run over the whole folder therefore ends with status 1, while
// its good images still get their rows.
class QelMeasureBatchTest : public QelMeasureTest {
protected:
    void SetUp() override
    {
        // The inherited set-up comes first, because the lines below build on names such as folder
        // and grey that this class does not declare itself.
        QelMeasureTest::SetUp();
        root = bytesOf(folder.path());
        images = root + "/images";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(images + "/sub")));
        // Fewer particles in the second image: its kept particles are the first five areas.
        const std::vector<int> fewer(knownAreas.begin(), knownAreas.begin() + 5);
        const ImageData second
            = greyImageWith(imageWidth, imageHeight, particlesOnGrid(imageWidth, 24, fewer));
        // The names test the order as well: by bytes 'A' (0x41) comes before 'b' (0x62). A.bmp and
        // sub/c.bmp hold the same picture, b.bmp a different one.
        ASSERT_TRUE(greyPicture(grey).save(QString::fromStdString(images + "/b.bmp"), "BMP"));
        ASSERT_TRUE(greyPicture(second).save(QString::fromStdString(images + "/A.bmp"), "BMP"));
        ASSERT_TRUE(greyPicture(second).save(QString::fromStdString(images + "/sub/c.bmp"), "BMP"));
        // The two letters of a bitmap's signature, then no valid header: the file is taken as an
        // image by its name and fails when it is read.
        putContent(images + "/broken.bmp", "BM not a bitmap");
        // Must be passed over in silence, neither measured nor given an error row.
        putContent(images + "/notes.txt", "not an image");
    }

    // Outputs go into root, beside the inputs' folder, so that a later run over images does not
    // meet them.
    std::string root;
    std::string images;
};

// Checks the folder's rows against runs of each file by itself, so the batch may neither change a
// figure nor reword a message.
TEST_F(QelMeasureBatchTest, AFolderGivesOneRowPerImageInByteOrderAndAFailedOneItsMessage)
{
    const Outcome batch = runWith({images});
    // One failed image is enough for status 1, although the other rows are complete.
    EXPECT_EQ(batch.status, 1) << batch.err.toStdString();
    const QByteArrayList rows = rowsAfterComment(batch.out);
    ASSERT_EQ(rows.size(), 4); // the header, A.bmp, b.bmp, broken.bmp: not sub/, not notes.txt
    EXPECT_TRUE(rows[0].startsWith("file,width,height,status,message,unit,count,below_min,"
                                   "above_max,touching,d10,d50,d90,dv10,dv50,dv90,mean_ecd,d43,"
                                   "d32,class_1,"));
    EXPECT_TRUE(rows[0].endsWith(",class_20"));
    const std::vector<std::string> order {"/A.bmp", "/b.bmp", "/broken.bmp"};
    // The + 1 skips the header. "b.bmp" precedes "broken.bmp" because '.' (0x2e) is less than 'r'
    // (0x72).
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(fieldsOf(rows[qsizetype(i) + 1])[0].toStdString(), images + order[i]);

    // Each row says what qelmeasure says of that file alone.
    for (const std::string name : {"/A.bmp", "/b.bmp"}) {
        const Outcome alone = runWith({images + name});
        ASSERT_EQ(alone.status, 0);
        const QByteArrayList report = linesOf(alone.out);
        const QByteArray row = name == "/A.bmp" ? rows[1] : rows[2];
        const QByteArrayList fields = fieldsOf(row);
        // Columns 1 to 6: width, height, status, an empty message, the unit and the count.
        EXPECT_EQ(fields.mid(1, 6),
            (QByteArrayList {"200", "60", "ok", "", "px", report[1].split(':')[1].trimmed()}));
        // Nineteen columns precede class_1, hence 19 + k. The figure is what follows the last
        // colon of the report's line.
        for (qsizetype k = 0; k < 20; ++k)
            EXPECT_EQ(fields[19 + k], report[4 + k].split(':').back().trimmed());
    }
    const Outcome broken = runWith({images + "/broken.bmp"});
    ASSERT_EQ(broken.status, 1);
    // The marker is six characters long, so this keeps what follows the file's name: the bare
    // message, which the row must carry word for word.
    const QByteArray message = broken.err.mid(broken.err.indexOf(".bmp: ") + 6).trimmed();
    EXPECT_EQ(fieldsOf(rows[3]).mid(3, 2), (QByteArrayList {"error", message}));
    // 19 columns and 20 classes, as in a good row. A comma inside the message would also raise
    // this number.
    EXPECT_EQ(fieldsOf(rows[3]).size(), 39);
    EXPECT_TRUE(batch.err.contains(("broken.bmp: " + message)));
}

TEST_F(QelMeasureBatchTest, RecursiveFilesAndAListOnStandardInputAreOneBatch)
{
    Invocation invocation;
    invocation.program = "/bin/sh";
    // The shell takes "sh" as $0, the program as $1, the two files as $2 and $3 and the folder as
    // $4. The list holds a blank line and a CRLF end, both of which the reader must accept, and
    // the "-" that asks for the list stands between an option and a folder.
    invocation.arguments = {"-c",
        "printf '%s\\n\\n%s\\r\\n' \"$2\" \"$3\" | \"$1\" --recursive - \"$4\" --divisions 3", "sh",
        QELMEASURE_PATH, images + "/sub/c.bmp", images + "/b.bmp", images + "/sub"};
    const Outcome outcome = runQelmeasure(invocation);
    // The pipeline's status is that of its last command, qelmeasure. It is 0 here because
    // broken.bmp is not among the inputs.
    EXPECT_EQ(outcome.status, 0) << outcome.err.toStdString();
    const QByteArrayList rows = rowsAfterComment(outcome.out);
    ASSERT_EQ(rows.size(), 4);
    // The list names sub/c.bmp first, yet b.bmp leads: the order is that of the paths, not that in
    // which the inputs were given.
    EXPECT_EQ(fieldsOf(rows[1])[0].toStdString(), images + "/b.bmp");
    EXPECT_EQ(fieldsOf(rows[2])[0].toStdString(), images + "/sub/c.bmp");
    EXPECT_EQ(fieldsOf(rows[3])[0].toStdString(), images + "/sub/c.bmp"); // given twice
}

// Runs the same batch with one job and with three, then compares the three outputs as text. The
// contents are checked on the first run only, since equality carries the result over to the
// second.
TEST_F(QelMeasureBatchTest, EveryOutputIsTheSameWhateverTheNumberOfJobs)
{
    std::vector<std::vector<std::string>> outputs;
    for (const char* jobs : {"1", "3"}) {
        // Each run writes to names of its own, so the second cannot overwrite what the first left.
        // The summary's comment line is checked but kept out of the comparison.
        const std::string prefix = root + "/jobs" + jobs;
        const Outcome outcome
            = runWith({"--jobs", jobs, "--pool", "--recursive", "--summary", prefix + ".csv",
                "--particles", prefix + ".particles.csv", "--json", prefix + ".jsonl", images});
        EXPECT_EQ(outcome.status, 1) << outcome.err.toStdString();
        const QByteArray summary = QByteArray::fromStdString(contentOf(prefix + ".csv"));
        outputs.push_back({rowsAfterComment(summary).join('\n').toStdString(),
            contentOf(prefix + ".particles.csv"), contentOf(prefix + ".jsonl")});
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    const QByteArrayList rows = QByteArray::fromStdString(outputs[0][0]).split('\n');
    ASSERT_EQ(rows.size(), 6); // header, A, b, broken, sub/c, POOLED
    const QByteArrayList pooled = fieldsOf(rows.back());
    EXPECT_EQ(pooled.mid(0, 4), (QByteArrayList {"POOLED", "", "", "ok"}));
    int sum = 0;
    // Rows 1 to 4 are the images, the failed one included. toInt turns a field that is no number
    // into 0.
    for (qsizetype i = 1; i < 5; ++i)
        sum += fieldsOf(rows[i])[6].toInt();
    EXPECT_EQ(pooled[6].toInt(), sum);
    // Without this, a batch that found nothing at all would pass the comparison above as 0 == 0.
    EXPECT_GT(sum, 0);
    // One JSON document per image, and the pooled one.
    const QByteArrayList documents = linesOf(QByteArray::fromStdString(outputs[0][2]));
    // Four images and the pooled document. The failed image keeps its place as the third, index 2.
    ASSERT_EQ(documents.size(), 5);
    EXPECT_TRUE(documents[2].contains("\"status\":\"error\""));
    EXPECT_TRUE(documents[4].startsWith("{\"file\":\"POOLED\""));
    // The particle table: a first column `file`, the rows of each image in its order.
    const QByteArrayList particles = linesOf(QByteArray::fromStdString(outputs[0][1]));
    EXPECT_TRUE(particles[0].startsWith("file,number,area,"));
    // The header and one row for each counted particle. The pooled result adds no rows of its own,
    // or the particles would appear twice.
    EXPECT_EQ(particles.size(), 1 + sum);
}

// MinArea is set in both places, 20 in the recipe and 6 on the command line, so the run shows
// which one wins. Divisions comes from the recipe alone.
TEST_F(QelMeasureBatchTest, ARecipeSetsWhatTheCommandLineDoesNotAndIsSavedAsInForce)
{
    const std::string recipe = root + "/recipe.ini";
    putContent(recipe,
        "; the coarse powder\n[Measurement]\nDivisions=4\nMinArea=20\n"
        "ObjectColor=black\nProcessArea=\nScale=\n");
    const std::string saved = root + "/saved.ini";
    const Outcome first = runWith({"--recipe", recipe, "--min-area", "6", "--save-recipe", saved,
        "--summary", "-", images + "/b.bmp"});
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    // The saved file lists every setting, also those that neither the recipe nor the command line
    // gave, such as Threshold=128 and MaxArea=300. The recipe's comment is not carried over, and
    // "black" is written in capitals.
    EXPECT_EQ(contentOf(saved),
        "[Measurement]\nThreshold=128\nDivisions=4\nMinArea=6\nMaxArea=300\nObjectColor=BLACK\n"
        "Arrange=0\nWindowTouch=0\nProcessArea=\nScale=\n");
    const QByteArrayList rows = rowsAfterComment(first.out);
    // The recipe's Divisions=4 reaches the columns: the table ends at class_4 instead of class_20.
    EXPECT_TRUE(rows[0].endsWith(",class_4"));
    // Areas 19, 20, 150, 299 and 300 pass 6..300; with the recipe's 20, 19 would not.
    EXPECT_EQ(fieldsOf(rows[1])[6], "5");
    EXPECT_TRUE(linesOf(first.out)[0].contains(" divisions=4 min_area=6 "));

    // The round trip: the saved recipe alone, without --min-area, must give the same rows.
    const Outcome again = runWith({"--recipe", saved, "--summary", "-", images + "/b.bmp"});
    EXPECT_EQ(rowsAfterComment(again.out), rows);
}

// The text is the whole recipe file. The message is what follows the file's path on standard
// error.
struct RecipeMistake {
    const char* name;
    const char* text;
    const char* message;
    // Found by googletest through the argument's type. It prints the case's name where the default
    // would print the object's bytes.
    friend void PrintTo(const RecipeMistake& row, std::ostream* os) { *os << row.name; }
};

// The fixture is already a test class, so the parameter is added through WithParamInterface
// instead of TestWithParam.
class QelMeasureRecipeMistakeTest : public QelMeasureBatchTest,
                                    public ::testing::WithParamInterface<RecipeMistake> { };

// The image given is a good one, so the failure can only come from the recipe, and it must come
// before anything is printed.
TEST_P(QelMeasureRecipeMistakeTest, FailsTheRunNamingTheLine)
{
    const std::string recipe = root + "/bad.ini";
    putContent(recipe, GetParam().text);
    const Outcome outcome = runWith({"--recipe", recipe, images + "/b.bmp"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.out.isEmpty());
    // Compared whole, not searched: a second message or a warning would fail the case.
    EXPECT_EQ(
        outcome.err.toStdString(), "qelmeasure: " + recipe + ": " + GetParam().message + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, QelMeasureRecipeMistakeTest,
    ::testing::Values(RecipeMistake {"NotDecimal", "[Measurement]\nThreshold=0x80\n",
                          "line 2: Threshold: a decimal integer that fits 32 bits, not '0x80'"},
        RecipeMistake {"MisspeltKey", "[measurement]\n\nMinArea=3\nMaxAera=30\n",
            "line 4: unknown key 'MaxAera' in [Measurement]"},
        RecipeMistake {"ThreeCorners", "[Measurement]\nProcessArea=1,2,3\n",
            "line 2: ProcessArea: four decimal integers X1,Y1,X2,Y2, or empty for the whole "
            "image, not '1,2,3'"},
        RecipeMistake {"NoSection", "[Camera]\nThreshold=3\n", "no [Measurement] section"},
        RecipeMistake {"WindowTouchWord", "[Measurement]\nWindowTouch=yes\n",
            "line 2: WindowTouch: 0 or 1, not 'yes'"}),
    [](const auto& info) { return std::string(info.param.name); });

// A grey PNG of 16-bit levels: the background and the particles far apart on their own scale.
QImage deepPicture(const ImageData& grey)
{
    QImage picture(grey.width(), grey.height(), QImage::Format_Grayscale16);
    for (int y = 0; y < grey.height(); ++y) {
        // The scan line is handed out as bytes, while this format stores one 16-bit sample per
        // pixel in the machine's byte order.
        auto* line = reinterpret_cast<quint16*>(picture.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            line[x] = grey.row(y)[x] == darkParticle ? 1000 : 50000;
    }
    return picture;
}

TEST_F(QelMeasureBatchTest, SixteenBitPngIsThresholdedOnItsOwnScale)
{
    const std::string deep = root + "/deep.png";
    const std::string flat = root + "/flat.png";
    ASSERT_TRUE(deepPicture(grey).save(QString::fromStdString(deep), "PNG"));
    ASSERT_TRUE(greyPicture(grey)
                    .convertToFormat(QImage::Format_Grayscale8)
                    .save(QString::fromStdString(flat), "PNG"));
    const Outcome reference = runWith({"--summary", "-", greyFile.toStdString()});
    // Cuts the file's name off the row, so that files of different names can be compared from the
    // first comma on.
    const QByteArray expected = rowsAfterComment(reference.out)[1].mid(greyFile.size());
    struct Case {
        const char* threshold;
        std::string file;
        int count;
    };
    // 30000 lies between the particles' 1000 and the background's 50000 and finds all six. 999
    // lies just below the particles and finds none, which fails if the levels were reduced to 8
    // bits first. 128 is the matching threshold for the 8-bit copy.
    for (const Case& c : {Case {"30000", deep, 6}, Case {"999", deep, 0}, Case {"128", flat, 6}}) {
        const Outcome outcome = runWith({"--threshold", c.threshold, "--summary", "-", c.file});
        ASSERT_EQ(outcome.status, 0) << outcome.err.toStdString();
        const QByteArray row = rowsAfterComment(outcome.out)[1];
        EXPECT_EQ(fieldsOf(row)[6].toInt(), c.count) << c.threshold;
        if (c.count > 0) {
            EXPECT_EQ(row.mid(qsizetype(c.file.size())), expected) << c.threshold;
        }
        // The notice must appear for the 16-bit file and must stay away for the 8-bit one.
        EXPECT_EQ(outcome.err.contains("1 16-bit image thresholded on their own scale 0..65535"),
            c.file == deep);
    }
}

// A camera replaying the sample bitmaps: one row per frame, named after the configuration,
// with the figures of the file it replayed.
TEST_F(QelMeasureBatchTest, CameraFramesWithASummaryAreABatchOfRowsNamedAfterTheConfiguration)
{
    const std::string samples = QEL_SOURCE_DIR "/samples";
    const std::string camera = root + "/camera.ini";
    putContent(camera, "[Video]\nSource=files\nFolder=" + samples + "\nPattern=*.bmp\n");
    // Five frames from four files, so that the replay has to start over once.
    const Outcome frames
        = runWith({"--camera", camera, "--frames", "5", "--summary", "-", "--divisions", "4"});
    ASSERT_EQ(frames.status, 0) << frames.err.toStdString();
    const Outcome files = runWith({"--divisions", "4", samples});
    ASSERT_EQ(files.status, 0) << files.err.toStdString();
    const QByteArrayList frameRows = rowsAfterComment(frames.out);
    const QByteArrayList fileRows = rowsAfterComment(files.out);
    ASSERT_EQ(frameRows.size(), 6);
    ASSERT_EQ(fileRows.size(), 5);
    EXPECT_EQ(frameRows[0], fileRows[0]);
    for (qsizetype frame = 1; frame <= 5; ++frame) {
        const QByteArrayList fields = fieldsOf(frameRows[frame]);
        EXPECT_EQ(fields[0].toStdString(), camera + "#" + std::to_string(frame));
        // Frame 5 gives 1 + 4 % 4 = 1 and is compared with the first file's row again. mid(1)
        // leaves out the name, the one column that differs.
        EXPECT_EQ(fields.mid(1), fieldsOf(fileRows[1 + (frame - 1) % 4]).mid(1)) << frame;
    }
}

TEST_F(QelMeasureBatchTest, OverlayFolderHoldsEachImagesOverlayAsOneImageRunDrawsIt)
{
    const std::string other = root + "/other";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(other)));
    // A copy of A.bmp under b's name: the two overlays that compete for b.png show different
    // pictures, so swapping them would be noticed.
    ASSERT_TRUE(QFile::copy(
        QString::fromStdString(images + "/A.bmp"), QString::fromStdString(other + "/b.bmp")));
    const std::string overlays = root + "/overlays";
    const Outcome batch = runWith(
        {"--overlay-dir", overlays, "--summary", root + "/s.csv", images, other + "/b.bmp"});
    EXPECT_EQ(batch.status, 1) << batch.err.toStdString(); // broken.bmp
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(overlays))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order. Once sorted, "b-2.png" precedes "b.png"
    // because '-' (0x2d) is less than '.' (0x2e).
    std::sort(names.begin(), names.end());
    // In path order: images/A, images/b, images/broken (none), other/b (b's name taken).
    EXPECT_EQ(names, (std::vector<std::string> {"A.png", "b-2.png", "b.png"}));
    for (const auto& [image, overlay] :
        {std::pair {images + "/b.bmp", "/b.png"}, std::pair {other + "/b.bmp", "/b-2.png"}}) {
        // Rewritten in each round. The expected picture is loaded into memory before the next run
        // replaces the file.
        const std::string single = root + "/single.png";
        ASSERT_EQ(runWith({"--overlay", single, image}).status, 0);
        const QImage expected(QString::fromStdString(single));
        const QImage got(QString::fromStdString(overlays + overlay));
        // Two null images compare equal, so a missing overlay has to be caught before the
        // comparison.
        ASSERT_FALSE(got.isNull());
        // One common format makes this a comparison of colours, whatever bit depth or palette each
        // file was stored with.
        EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32),
            expected.convertToFormat(QImage::Format_RGB32))
            << overlay;
    }
}

// A grey TIFF of the image's levels, one strip, written with libtiff.
void writeTiff(const std::string& path, const ImageData& grey, bool sixteenBit)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    // Leaves only this function, not the test that called it. The run on the missing file then
    // fails there.
    ASSERT_NE(tiff, nullptr);
    // TIFFSetField takes variable arguments and cannot convert them, so each value is cast to the
    // type that its tag expects.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(grey.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(grey.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(1));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, std::uint16_t(sixteenBit ? 16 : 8));
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, std::uint32_t(grey.height()));
    std::vector<std::uint16_t> deep(std::size_t(grey.width()));
    std::vector<std::uint8_t> flat(std::size_t(grey.width()));
    for (int y = 0; y < grey.height(); ++y) {
        std::copy(grey.row(y), grey.row(y) + grey.width(), flat.begin());
        for (int x = 0; x < grey.width(); ++x)
            deep[std::size_t(x)] = grey.row(y)[x] == darkParticle ? 1000 : 50000;
        // Both buffers are filled for each row and the depth picks one. The cast gives the two
        // branches a common type.
        void* row = sixteenBit ? static_cast<void*>(deep.data()) : flat.data();
        ASSERT_GE(TIFFWriteScanline(tiff, row, std::uint32_t(y), 0), 0);
    }
    // Closing writes the directory with the tags set above. Without it the file could not be read
    // back.
    TIFFClose(tiff);
}

TEST_F(QelMeasureBatchTest, OneImageRunReadsGreyPngAndTiffAndSaysSoOfSixteenBits)
{
    const Outcome bitmap = runWith({greyFile.toStdString()});
    ASSERT_EQ(bitmap.status, 0);
    // From the first line end on, which drops the time line that differs between runs.
    const QByteArray expected = bitmap.out.mid(bitmap.out.indexOf("\r\n"));
    const std::string png8 = root + "/grey8.png";
    const std::string png16 = root + "/grey16.png";
    ASSERT_TRUE(greyPicture(grey)
                    .convertToFormat(QImage::Format_Grayscale8)
                    .save(QString::fromStdString(png8), "PNG"));
    ASSERT_TRUE(deepPicture(grey).save(QString::fromStdString(png16), "PNG"));
    writeTiff(root + "/grey8.tif", grey, false);
    writeTiff(root + "/grey16.tif", grey, true);
    struct Case {
        std::string file;
        const char* threshold;
        bool deep;
    };
    for (const Case& c :
        {Case {png8, "128", false}, Case {png16, "30000", true},
            Case {root + "/grey8.tif", "128", false}, Case {root + "/grey16.tif", "30000", true}}) {
        const Outcome outcome = runWith({"--threshold", c.threshold, c.file});
        ASSERT_EQ(outcome.status, 0) << c.file << outcome.err.toStdString();
        EXPECT_EQ(outcome.out.mid(outcome.out.indexOf("\r\n")), expected) << c.file;
        EXPECT_EQ(
            outcome.err.contains("16-bit image: thresholded at 30000 on its own scale"), c.deep)
            << c.file;
    }
    // 4K is 4096 bytes, while 200 x 60 pixels of two bytes need 24,000.
    const Outcome tooLarge = runWith({"--memory-limit", "4K", png16});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_TRUE(tooLarge.err.contains("exceed the memory limit of 4096 bytes"))
        << tooLarge.err.toStdString();
}

// Two 200 x 60 grey PNG files: 12,000 bytes of levels each. Within 20,000 bytes one job reads
// them; two jobs have 10,000 bytes each, which the decoder refuses before it allocates.
TEST_F(QelMeasureBatchTest, TheMemoryLimitIsSharedBetweenTheJobs)
{
    for (const char* name : {"/one.png", "/two.png"})
        ASSERT_TRUE(greyPicture(grey)
                        .convertToFormat(QImage::Format_Grayscale8)
                        .save(QString::fromStdString(root + name), "PNG"));
    const std::vector<std::string> inputs {root + "/one.png", root + "/two.png"};
    std::vector<std::string> arguments {"--memory-limit", "20000", "--max-area", "400"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    // Put in front so that the number of jobs is always arguments[1], which the second run
    // replaces.
    arguments.insert(arguments.begin(), {"--jobs", "1"});
    const Outcome alone = runWith(arguments);
    EXPECT_EQ(alone.status, 0) << alone.err.toStdString();
    arguments[1] = "2";
    const Outcome shared = runWith(arguments);
    EXPECT_EQ(shared.status, 1);
    const QByteArrayList rows = rowsAfterComment(shared.out);
    ASSERT_EQ(rows.size(), 3);
    for (qsizetype i = 1; i < 3; ++i)
        EXPECT_EQ(fieldsOf(rows[i]).mid(3, 2),
            (QByteArrayList {"error",
                "Reading went wrong: the image's 12000 bytes of pixels exceed the memory limit of "
                "10000 bytes"}));
}

// Two ways to hit an input: the overlay of b.png would be named b.png in the same folder, and the
// summary may be given the image's own path.
TEST_F(QelMeasureBatchTest, AnOutputThatWouldReplaceAnImageFailsTheRunAndChangesNothing)
{
    const std::string png = images + "/b.png";
    ASSERT_TRUE(greyPicture(grey)
                    .convertToFormat(QImage::Format_Grayscale8)
                    .save(QString::fromStdString(png), "PNG"));
    const std::string before = contentOf(png);
    const std::string summary = root + "/kept.csv";
    // An existing summary must survive as well: the clash has to be found before any output is
    // opened for writing.
    putContent(summary, "an earlier summary");
    for (const std::vector<std::string>& outputs :
        {std::vector<std::string> {"--overlay-dir", images, "--summary", summary},
            std::vector<std::string> {"--summary", png}}) {
        std::vector<std::string> arguments = outputs;
        arguments.push_back(png);
        arguments.push_back(images + "/A.bmp");
        const Outcome outcome = runWith(arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(outcome.err.contains("b.png: an output of the batch would replace this image"))
            << outcome.err.toStdString();
        EXPECT_EQ(contentOf(png), before);
        EXPECT_EQ(contentOf(summary), "an earlier summary");
    }
}

// The image is a good one and the folder "missing" is not created on demand, so the failed output
// alone decides the status.
TEST_F(QelMeasureBatchTest, AnOutputThatCannotBeWrittenFailsTheWholeRun)
{
    const Outcome outcome
        = runWith({"--summary", root + "/missing/summary.csv", images + "/b.bmp"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.err.contains("missing/summary.csv: Preservation went wrong"))
        << outcome.err.toStdString();
}

} // namespace
} // namespace qel::test
