/*
 * Exercises the INI reader through its two entries, parse() for text in memory and load() for a
 * path, and reads the outcome back from the returned object: a status, a message, a line number
 * and the sections found. Lookups ignore case and line numbers start at 1. A failed read is
 * expected to leave no sections at all, even where earlier lines were well formed. The
 * table-driven suites hold one row per mistake or kind of path. The tests that need real files
 * build them in a folder of their own, which the fixture makes before and removes after each test.
 */
#include "support/IniFile.h"

#include "tests/imaging_core/BmpFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qel {
namespace {

TEST(IniFile, ReadsSectionsKeysAndValuesWithCommentsAndBlanks)
{
    const auto ini = IniFile::parse("\xEF\xBB\xBF; a camera\r\n"
                                    "[Video]\r\n"
                                    "  Source = v4l2src   ; the element\r\n"
                                    "\r\n"
                                    "# sizes\r\n"
                                    "Width=640\r\n"
                                    "[ source ] ; properties\r\n"
                                    "device=/dev/video0\r\n"
                                    "location=img#1.bmp\r\n"
                                    "extra-controls=c,brightness=10\r\n"
                                    "empty=\n");
    ASSERT_TRUE(ini.ok()) << ini.error();
    ASSERT_EQ(ini.sections().size(), 2u);

    const auto* video = ini.find("VIDEO");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->line, 2);
    ASSERT_NE(video->find("source"), nullptr);
    // The blanks around the value and the comment after it are cut off. The semicolon stands after
    // blanks here, unlike the "#" in the image name below.
    EXPECT_EQ(video->find("source")->value, "v4l2src");
    EXPECT_EQ(video->find("source")->line, 3);
    EXPECT_EQ(video->find("WIDTH")->value, "640");

    const auto* source = ini.find("Source");
    ASSERT_NE(source, nullptr);
    // The name loses the blanks inside its brackets but keeps its own spelling, whatever case the
    // lookup used.
    EXPECT_EQ(source->name, "source");
    // Entries stay in the order of the text, which the indexes below rely on. A key with nothing
    // after its "=" still counts as an entry, with an empty value.
    ASSERT_EQ(source->entries.size(), 4u);
    EXPECT_EQ(source->entries[0].key, "device");
    EXPECT_EQ(source->entries[1].value, "img#1.bmp"); // "#" inside a value is no comment
    EXPECT_EQ(source->entries[2].value, "c,brightness=10"); // the first "=" splits
    EXPECT_EQ(source->entries[3].value, "");
    EXPECT_EQ(ini.find("Missing"), nullptr);
}

TEST(IniFile, EmptyTextHasNoSections)
{
    // A successful parse has no failure object, so callers can test the optional instead of the
    // status.
    EXPECT_FALSE(IniFile::parse("").failure().has_value());
    const auto ini = IniFile::parse("");
    EXPECT_TRUE(ini.ok());
    EXPECT_TRUE(ini.sections().empty());
}

// One malformed text with the line, counted from 1, that the error has to name.
struct SyntaxCase {
    const char* name;
    const char* text;
    int line;
};

class IniFileSyntax : public testing::TestWithParam<SyntaxCase> { };

TEST_P(IniFileSyntax, NamesTheLineAndKeepsNoSections)
{
    const auto ini = IniFile::parse(GetParam().text);
    EXPECT_EQ(ini.status(), IniFile::Status::SyntaxError);
    EXPECT_EQ(ini.errorLine(), GetParam().line);
    EXPECT_NE(ini.error().find("line " + std::to_string(GetParam().line)), std::string::npos)
        << ini.error();
    EXPECT_TRUE(ini.sections().empty());
    ASSERT_TRUE(ini.failure().has_value());
    EXPECT_EQ(ini.failure()->code, IniFile::Status::SyntaxError);
    // failure() carries the same code and text as status() and error(), so the two ways of asking
    // cannot disagree.
    EXPECT_EQ(ini.failure()->reason, ini.error());
}

INSTANTIATE_TEST_SUITE_P(Cases, IniFileSyntax,
    testing::Values(SyntaxCase {"NoEquals", "[Video]\nSource v4l2src\n", 2},
        SyntaxCase {"UnclosedSection", "[Video\nSource=x\n", 1},
        SyntaxCase {"EmptySectionName", "; c\n[  ]\n", 2},
        SyntaxCase {"EmptyKey", "[Video]\n\n=5\n", 3},
        SyntaxCase {"SettingBeforeSection", "Source=x\n[Video]\n", 1},
        SyntaxCase {"KeyTwiceInAnyCase", "[Video]\nWidth=1\nwidth=2\n", 3},
        SyntaxCase {"SectionTwice", "[Video]\n[Source]\n[video]\n", 3}),
    [](const auto& info) { return std::string(info.param.name); });

// A section left to another reader: skipped up to the next well-formed header, its mistakes
// none of this file's, while the rest of the file is checked as ever.
TEST(IniFile, SkipsTheSectionsLeftUnread)
{
    constexpr std::string_view unread[] = {"Calibration"};
    const auto ini = IniFile::parse("[Video]\nSource=a\n[calibration\nnot a setting\n\x01\n"
                                    "[Calibration]\n=\n[Source]\nx=1\n",
        unread);
    ASSERT_TRUE(ini.ok()) << ini.error();
    // Skipped sections are not listed, so only "Video" and "Source" remain.
    ASSERT_EQ(ini.sections().size(), 2U);
    EXPECT_EQ(ini.sections()[0].entries.size(), 1U);
    EXPECT_EQ(ini.sections()[1].name, "Source");
    EXPECT_EQ(ini.sections()[1].line, 8);

    const auto after = IniFile::parse("[Calibration]\nx\n[Video]\nbad line\n", unread);
    EXPECT_EQ(after.status(), IniFile::Status::SyntaxError);
    EXPECT_EQ(after.errorLine(), 4);
    // Without the name, the same section is a mistake.
    EXPECT_EQ(IniFile::parse("[Calibration]\nx\n").errorLine(), 2);
}

TEST(IniFile, LoadTellsAMissingFileFromAnUnreadableOne)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "qel-ini-load";
    std::filesystem::create_directories(folder);

    const auto missing = IniFile::load((folder / "none.ini").string());
    EXPECT_EQ(missing.status(), IniFile::Status::FileMissing);
    // An empty path counts as a missing file, whereas a folder exists and therefore counts as
    // unreadable.
    EXPECT_EQ(IniFile::load("").status(), IniFile::Status::FileMissing);
    EXPECT_EQ(IniFile::load(folder.string()).status(), IniFile::Status::FileUnreadable);

    const auto good = folder / "good.ini";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before load() opens it.
    std::ofstream(good) << "[Video]\nSource=videotestsrc\n";
    const auto loaded = IniFile::load(good.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.find("video")->find("source")->value, "videotestsrc");

    const auto bad = folder / "bad.ini";
    std::ofstream(bad) << "[Video]\nnonsense\n";
    const auto broken = IniFile::load(bad.string());
    EXPECT_EQ(broken.status(), IniFile::Status::SyntaxError);
    // An error from load() names the file as well as the line, so the message is enough to find
    // the mistake.
    EXPECT_NE(broken.error().find("bad.ini"), std::string::npos) << broken.error();
    EXPECT_EQ(broken.errorLine(), 2);
}

struct ControlCase {
    const char* name;
    // A std::string rather than a C string, because several rows hold a NUL in the middle, where a
    // C string would end.
    std::string text;
    int line;
    const char* shown; // how the message writes the character
    friend void PrintTo(const ControlCase& row, std::ostream* os) { *os << row.name; }
};

class IniFileControlCharacter : public testing::TestWithParam<ControlCase> { };

TEST_P(IniFileControlCharacter, IsASyntaxErrorShownVisibly)
{
    const auto ini = IniFile::parse(GetParam().text);
    EXPECT_EQ(ini.status(), IniFile::Status::SyntaxError);
    EXPECT_EQ(ini.errorLine(), GetParam().line) << ini.error();
    EXPECT_NE(ini.error().find(GetParam().shown), std::string::npos) << ini.error();
    // The message must not carry the raw character to a terminal or log. The cast matters where
    // char is signed: bytes of UTF-8 text would be negative there and wrongly fall below 0x20.
    for (const char c : ini.error())
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7F) << ini.error();
    EXPECT_TRUE(ini.sections().empty());
}

using namespace std::string_literals;

// The "s" suffix keeps the text after an embedded NUL. In "NulInAKey" the NUL follows "S" and "o",
// hence column 3. The bytes C2 9B are the UTF-8 form of U+009B and are shown as one code point,
// not as two bytes. That literal is split because the digits "31" would otherwise be taken into
// the hex escape.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileControlCharacter,
    testing::Values(
        ControlCase {"NulInAValue", "[Video]\nSource=videotestsrc\0v4l2src\n"s, 2, "\\x00"},
        ControlCase {"NulInAComment", "; camera\0\n[Video]\n"s, 1, "\\x00"},
        ControlCase {"NulInAKey", "[Video]\nSo\0urce=x\n"s, 2, "\\x00 at column 3"},
        ControlCase {"NulInASection", "[Vid\0eo]\n"s, 1, "\\x00"},
        ControlCase {"NulAfterTheLastLine", "[Video]\nSource=x\n\0"s, 3, "\\x00"},
        ControlCase {"Escape", "[Video]\nSource=x\x1b]0;title\x07\n", 2, "\\x1b"},
        ControlCase {"Delete", "[Video]\nSource=x\x7f\n", 2, "\\x7f"},
        ControlCase {"CarriageReturnInsideALine", "[Video]\nSource=x\ry\n", 2, "\\x0d"},
        ControlCase {"VerticalTab", "[Video]\n\x0bSource=x\n", 2, "\\x0b"},
        ControlCase {"C1ControlInUtf8",
            "[Video]\nSource=x\xc2\x9b"
            "31m\n",
            2, "\\u009b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniFile, TabsAndUtf8TextAreNoControlCharacters)
{
    // Tabs around the key, the "=" and the value are trimmed like spaces. The name holds U+00E4,
    // U+00A0 and U+20AC. U+00A0 lies just past the C1 controls, which end at U+009F, and the last
    // character contains the byte 82, so a check by single bytes instead of code points would
    // refuse valid text.
    const auto ini = IniFile::parse("[Video]\n\tSource\t=\tvideotestsrc\t\n[Source]\nname=Kamera "
                                    "\xc3\xa4\xc2\xa0\xe2\x82\xac\r\n");
    ASSERT_TRUE(ini.ok()) << ini.error();
    EXPECT_EQ(ini.find("Video")->find("Source")->value, "videotestsrc");
    EXPECT_EQ(ini.find("Source")->find("name")->value, "Kamera \xc3\xa4\xc2\xa0\xe2\x82\xac");
}

// Linear parsing: with a pairwise check of repeated keys these take minutes.
TEST(IniFile, ManyKeysAndSectionsAreReadAndARepeatIsStillFound)
{
    constexpr int count = 200000;
    std::string keys = "[Source]\n";
    std::string sections;
    for (int i = 0; i < count; ++i) {
        // Key i lands on line i + 2, after the header, and section i on line i + 1. The line
        // numbers expected below follow from this.
        keys += "key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        sections += "[Section" + std::to_string(i) + "]\n";
    }
    const auto many = IniFile::parse(keys);
    ASSERT_TRUE(many.ok()) << many.error();
    ASSERT_EQ(many.find("source")->entries.size(), std::size_t(count));
    EXPECT_EQ(many.find("source")->entries.back().value, std::to_string(count - 1));
    EXPECT_TRUE(IniFile::parse(sections).ok());

    const auto repeatedKey = IniFile::parse(keys + "KEY7=again\n");
    EXPECT_EQ(repeatedKey.errorLine(), count + 2);
    EXPECT_NE(repeatedKey.error().find("already given on line 9"), std::string::npos)
        << repeatedKey.error();
    const auto repeatedSection = IniFile::parse(sections + "[section5]\n");
    EXPECT_EQ(repeatedSection.errorLine(), count + 1);
    EXPECT_NE(repeatedSection.error().find("already given on line 6"), std::string::npos)
        << repeatedSection.error();
    // Keys of different sections never clash.
    EXPECT_TRUE(IniFile::parse("[A]\nkey=1\n[B]\nKey=2\n").ok());
}

// Gives each test an empty folder. The process id in its name keeps test processes running at the
// same time from deleting each other's files.
class IniFileKinds : public testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::path(testing::TempDir())
            / ("qel-ini-kinds-" + std::to_string(::getpid()));
        // Leftovers of an aborted run with the same process id would make mkfifo() and
        // create_symlink() fail, as both refuse a name that exists.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    // remove_all() deletes symbolic links themselves and does not follow them, so the links to
    // /dev/zero and to the folder itself do no harm here.
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::filesystem::path folder;
};

struct KindCase {
    const char* name;
    // Makes the path in the folder and returns it.
    std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
    IniFile::Status status;
    const char* named; // what the message says
    friend void PrintTo(const KindCase& row, std::ostream* os) { *os << row.name; }
};

// Adds the parameter to the folder fixture through WithParamInterface, so that plain TEST_F tests
// can go on using IniFileKinds without one.
class IniFileKind : public IniFileKinds, public testing::WithParamInterface<KindCase> { };

// A FIFO without a writer would block a plain open; /dev/zero would be read without end.
TEST_P(IniFileKind, IsRefusedWithoutBlocking)
{
    const auto path = GetParam().make(folder);
    const auto loaded = IniFile::load(path.string());
    EXPECT_EQ(loaded.status(), GetParam().status);
    EXPECT_NE(loaded.error().find(GetParam().named), std::string::npos) << loaded.error();
    EXPECT_TRUE(loaded.sections().empty());
}

std::filesystem::path largeFile(const std::filesystem::path& folder, std::size_t size)
{
    const auto path = folder / "large.ini";
    std::string text = "[Video]\nSource=videotestsrc\n";
    // Pads with semicolons to exactly the wanted size. They start on a new line and form one long
    // comment, so the file stays valid and only its size can get it refused. A size below the 28
    // bytes of the two settings lines would cut those instead.
    text.resize(size, ';');
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Links are judged by their target: one to a device or a folder is refused as that kind, and one
// to nothing counts as missing. The last row creates no file; it checks that an escape character
// in the path is written out visibly in the message.
INSTANTIATE_TEST_SUITE_P(Cases, IniFileKind,
    testing::Values(KindCase {"Fifo",
                        [](const auto& folder) {
                            const auto path = folder / "fifo.ini";
                            EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                            return path;
                        },
                        IniFile::Status::FileUnreadable, "is a FIFO, not a regular file"},
        KindCase {"LinkToDevZero",
            [](const auto& folder) {
                const auto path = folder / "zero.ini";
                std::filesystem::create_symlink("/dev/zero", path);
                return path;
            },
            IniFile::Status::FileUnreadable, "is a character device, not a regular file"},
        KindCase {"DevZero", [](const auto&) { return std::filesystem::path("/dev/zero"); },
            IniFile::Status::FileUnreadable, "\"/dev/zero\" is a character device"},
        KindCase {"Folder", [](const auto& folder) { return folder; },
            IniFile::Status::FileUnreadable, "is a folder"},
        KindCase {"LinkToAFolder",
            [](const auto& folder) {
                const auto path = folder / "folder.ini";
                std::filesystem::create_directory_symlink(folder, path);
                return path;
            },
            IniFile::Status::FileUnreadable, "is a folder"},
        KindCase {"OneByteOverTheCap",
            [](const auto& folder) { return largeFile(folder, IniFile::maxFileBytes + 1); },
            IniFile::Status::FileUnreadable, "larger than 1048576 bytes"},
        KindCase {"DanglingLink",
            [](const auto& folder) {
                const auto path = folder / "dangling.ini";
                std::filesystem::create_symlink(folder / "nowhere.ini", path);
                return path;
            },
            IniFile::Status::FileMissing, "does not exist"},
        KindCase {"ControlCharacterInThePath",
            [](const auto& folder) { return folder / "a\x1b[2Jb.ini"; },
            IniFile::Status::FileMissing, "a\\x1b[2Jb.ini\" does not exist"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IniFileKinds, AFileOfExactlyTheCapIsRead)
{
    // The limit is inclusive: 1048576 bytes are read, while the "OneByteOverTheCap" row with
    // 1048577 is refused.
    const auto loaded = IniFile::load(largeFile(folder, IniFile::maxFileBytes).string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.find("Video")->find("Source")->value, "videotestsrc");
}

TEST_F(IniFileKinds, ALinkToARegularFileIsFollowed)
{
    std::ofstream(folder / "real.ini") << "[Video]\nSource=videotestsrc\n";
    std::filesystem::create_symlink(folder / "real.ini", folder / "link.ini");
    const auto loaded = IniFile::load((folder / "link.ini").string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.find("Video")->find("Source")->value, "videotestsrc");
}

// Run as nobody in a child when the tests run as root, who reads every file.
TEST_F(IniFileKinds, AFileWithoutReadPermissionIsUnreadable)
{
    const auto path = folder / "secret.ini";
    std::ofstream(path) << "[Video]\nSource=videotestsrc\n";
    std::filesystem::permissions(path, std::filesystem::perms::none);
    // The finding travels back as a number because a failed EXPECT inside a child process would
    // not reach the parent's test result. Separate values tell which check went wrong.
    enum Outcome { Refused, Read, OtherStatus, OtherMessage };
    const int outcome = test::runUnprivilegedInChild([&] {
        const auto loaded = IniFile::load(path.string());
        if (loaded.ok())
            return int(Read);
        if (loaded.status() != IniFile::Status::FileUnreadable)
            return int(OtherStatus);
        return int(
            loaded.error().find("cannot be read") == std::string::npos ? OtherMessage : Refused);
    });
    EXPECT_EQ(outcome, Refused);
}

} // namespace
} // namespace qel
