#include "imaging/core/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    EXPECT_EQ(video->find("source")->value, "v4l2src");
    EXPECT_EQ(video->find("source")->line, 3);
    EXPECT_EQ(video->find("WIDTH")->value, "640");

    const auto* source = ini.find("Source");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->name, "source");
    ASSERT_EQ(source->entries.size(), 4u);
    EXPECT_EQ(source->entries[0].key, "device");
    EXPECT_EQ(source->entries[1].value, "img#1.bmp"); // "#" inside a value is no comment
    EXPECT_EQ(source->entries[2].value, "c,brightness=10"); // the first "=" splits
    EXPECT_EQ(source->entries[3].value, "");
    EXPECT_EQ(ini.find("Missing"), nullptr);
}

TEST(IniFile, EmptyTextHasNoSections)
{
    const auto ini = IniFile::parse("");
    EXPECT_TRUE(ini.ok());
    EXPECT_TRUE(ini.sections().empty());
}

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

TEST(IniFile, LoadTellsAMissingFileFromAnUnreadableOne)
{
    const auto folder = std::filesystem::path(testing::TempDir()) / "qel-ini-load";
    std::filesystem::create_directories(folder);

    const auto missing = IniFile::load((folder / "none.ini").string());
    EXPECT_EQ(missing.status(), IniFile::Status::FileMissing);
    EXPECT_EQ(IniFile::load("").status(), IniFile::Status::FileMissing);
    EXPECT_EQ(IniFile::load(folder.string()).status(), IniFile::Status::FileUnreadable);

    const auto good = folder / "good.ini";
    std::ofstream(good) << "[Video]\nSource=videotestsrc\n";
    const auto loaded = IniFile::load(good.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded.find("video")->find("source")->value, "videotestsrc");

    const auto bad = folder / "bad.ini";
    std::ofstream(bad) << "[Video]\nnonsense\n";
    const auto broken = IniFile::load(bad.string());
    EXPECT_EQ(broken.status(), IniFile::Status::SyntaxError);
    EXPECT_NE(broken.error().find("bad.ini"), std::string::npos) << broken.error();
    EXPECT_EQ(broken.errorLine(), 2);
}

} // namespace
} // namespace qel
