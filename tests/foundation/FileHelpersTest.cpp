/*
 * Checks the helpers for cache folders, file sizes, label sizes, digests, image types and archived
 * objects. File tests work in the folders of the fresh test home, so they may assume that nothing
 * is there at the start. Most helpers report trouble through an empty value, zero or false, and
 * the tests fix which of these a caller gets.
 */
#include <filesystem>

#include "FoundationTest.h"
#include "foundation/KSFileUtil.h"
#include "foundation/KSFileUtilPlus.h"
#include "foundation/NSDataAddition.h"
#include "foundation/NSDataMD5.h"
#include "foundation/NSFileManagerAddition.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"

namespace fs = std::filesystem;
using platform::Data;

class FileHelpersTest : public FoundationTest {};

TEST_F(FileHelpersTest, CacheFolderIsMadeAndItsPathAnsweredEvenWhenItCannotBe) {
    std::string path = KSFileUtil::getFilePath("WrenFileDown");
    EXPECT_EQ(fs::path(path), fs::path(platform::Home::caches()) / "WrenFileDown");
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(KSFileUtil::getFilePath("WrenFileDown"), path);  // already there

    // A plain file takes the place where the folder should go. The helper still answers the path
    // and leaves the file alone, so the answer does not prove that a folder exists.
    std::string blocked = (fs::path(platform::Home::caches()) / "FirmWareFile").string();
    writeText(blocked, "a plain file");
    EXPECT_EQ(KSFileUtil::getFilePath("FirmWareFile"), blocked);
    EXPECT_TRUE(fs::is_regular_file(blocked));
}

// Zero stands for both a missing and an empty file, so a caller cannot tell them apart by size.
TEST_F(FileHelpersTest, FileSizeIsZeroForMissingAndEmptyFiles) {
    std::string dir = KSFileUtil::getFilePath("sizes");
    writeText(dir + "/empty", "");
    writeText(dir + "/five", "12345");
    EXPECT_EQ(KSFileUtilPlus::fileSizeAtPath(dir + "/missing"), 0u);
    EXPECT_EQ(KSFileUtilPlus::fileSizeAtPath(dir + "/empty"), 0u);
    EXPECT_EQ(KSFileUtilPlus::fileSizeAtPath(dir + "/five"), 5u);
}

// Units are decimal, so 1000 bytes make 1 KB. Zero and one have wordings of their own, and small
// remainders are dropped: 734003200 bytes are 734.0032 MB and print as "734 MB".
TEST_F(FileHelpersTest, ByteCountsAsFileSizes) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    } cases[] = {{0, "Zero KB"},         {1, "1 byte"},           {999, "999 bytes"},
                 {1000, "1 KB"},         {1500000, "1.5 MB"},     {734003200, "734 MB"},
                 {1234567890, "1.23 GB"}};
    for (const auto& c : cases) EXPECT_EQ(KSFileUtilPlus::formatByteCount(c.bytes), c.text) << c.bytes;
}

TEST_F(FileHelpersTest, LabelSizesAddAMarginScaledToTheScreen) {
    // At a width of 414 the margins have their full size, 30 across and 10 down, so the expected
    // numbers can be written plainly.
    platform::Screen::set({414, 736}, 3);
    auto font = platform::Font::systemFont(15);
    // Even an empty text is one line high. The line height is measured rather than written down
    // because it depends on the font.
    double line = platform::TextLayout::size("", font, 0).height;
    auto empty = KSFileUtilPlus::sizeWithFont(font, "");
    EXPECT_NEAR(empty.width, 30, 0.01);
    EXPECT_NEAR(empty.height, 10 + line, 0.01);
    // This variant adds a margin of just 1 in each direction.
    auto truly = KSFileUtilPlus::truelySizeWithFont(font, "");
    EXPECT_NEAR(truly.width, 1, 0.01);
    EXPECT_NEAR(truly.height, 1 + line, 0.01);

    // A long text stays on one line.
    std::string text(200, 'W');
    // The width of 0 sets no limit, so 200 wide letters are measured as a single line.
    auto one = platform::TextLayout::size(text, font, 0);
    auto wide = KSFileUtilPlus::sizeWithFont(font, text);
    EXPECT_NEAR(wide.width, one.width + 30, 0.01);
    EXPECT_NEAR(wide.height, line + 10, 0.01);

    platform::Screen::set({375, 667}, 2);
    auto smaller = KSFileUtilPlus::sizeWithFont(font, "");
    // The margin shrinks with the screen width: 30 x 375 / 414 is about 27.17.
    EXPECT_NEAR(smaller.width, 375 * 30.0 / 414, 0.01);
}

TEST_F(FileHelpersTest, Md5IsThirtyTwoLowerCaseHexDigits) {
    struct Case {
        // The empty input's digest contains the bytes 00, 04 and 09, so a formatter that drops
        // leading zeros would miss the 32 digits. The last row holds a zero byte and a high byte
        // and has no expected digest: just its form is checked.
        Data data;
        const char* md5;
    } cases[] = {{{}, "d41d8cd98f00b204e9800998ecf8427e"},
                 {platform::dataFromString("abc"), "900150983cd24fb0d6963f7d28e17f72"},
                 {Data{0x00, 0xff, 0x10}, nullptr}};
    for (const auto& c : cases) {
        std::string md5 = NSDataMD5::MD5(c.data);
        EXPECT_EQ(md5.size(), 32u);
        EXPECT_EQ(md5.find_first_not_of("0123456789abcdef"), std::string::npos) << md5;
        if (c.md5) {
            EXPECT_EQ(md5, c.md5);
        }
    }
}

// The first byte alone decides. The bytes 0x42 0x4D give no type although 0x4D in first place
// would mean TIFF, and empty data gives none either.
TEST_F(FileHelpersTest, ImageContentTypeByFirstByte) {
    struct Case {
        Data data;
        std::optional<std::string> type;
    } cases[] = {{{0xFF, 0xD8}, "image/jpeg"}, {{0x89, 0x50}, "image/png"}, {{0x47}, "image/gif"},
                 {{0x49, 0x49}, "image/tiff"}, {{0x4D, 0x4D}, "image/tiff"}, {{0x42, 0x4D}, std::nullopt},
                 {{}, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(NSDataAddition::contentTypeForImageData(c.data), c.type);
}

TEST_F(FileHelpersTest, FolderAndFileConveniences) {
    std::string parent = platform::Home::documents();
    // The missing folder "a" in between is made as well.
    EXPECT_TRUE(NSFileManagerAddition::createFolder("a/b", parent));
    EXPECT_TRUE(fs::is_directory(parent + "/a/b"));
    std::string folder = parent + "/a/b";
    EXPECT_TRUE(NSFileManagerAddition::saveData(Data{1, 2, 3}, "x.bin", folder));
    EXPECT_EQ(NSFileManagerAddition::findFile("x.bin", folder), (Data{1, 2, 3}));
    EXPECT_FALSE(NSFileManagerAddition::findFile("y.bin", folder));
    // Saving refuses an empty name, and the next line shows that it does not make missing folders:
    // createFolder has to come first.
    EXPECT_FALSE(NSFileManagerAddition::saveData(Data{1}, "", folder));
    EXPECT_FALSE(NSFileManagerAddition::saveData(Data{1}, "x.bin", parent + "/no/such/folder"));
    EXPECT_FALSE(NSFileManagerAddition::findFile("x.bin", ""));
    EXPECT_TRUE(NSFileManagerAddition::deleteFile("x.bin", folder));
    // The first call removed the file, so a second delete reports false.
    EXPECT_FALSE(NSFileManagerAddition::deleteFile("x.bin", folder));
    // A plain file where the folder should be: it cannot be made, but something is there.
    writeText(parent + "/plain", "x");
    EXPECT_TRUE(NSFileManagerAddition::createFolder("plain", parent));
    EXPECT_FALSE(fs::is_directory(parent + "/plain"));
}

TEST_F(FileHelpersTest, ObjectsArchiveToDataAndBack) {
    nlohmann::json obj = {{"name", "clip.mp4"}, {"size", 1024}, {"tags", {"a", "b"}}};
    auto data = NSDataAddition::dataWithObject(obj);
    // The result is optional: an object when the bytes are an archive, nothing for other bytes or
    // for empty data.
    EXPECT_EQ(NSDataAddition::convertDataToObject(data), obj);
    EXPECT_FALSE(NSDataAddition::convertDataToObject(platform::dataFromString("not an archive")));
    EXPECT_FALSE(NSDataAddition::convertDataToObject({}));
}
