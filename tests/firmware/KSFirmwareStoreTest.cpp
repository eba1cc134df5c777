/*
 * Checks the two halves of a downloaded firmware image: a record in the user defaults, kept under
 * a key built from the camera's serial number, and the file in the store's folder that the record
 * names. Tests put the serial number and camera version into the shared defaults, store a record,
 * write the file and then ask the store whether the image is ready. The quick question looks at
 * versions, the saved flag and the file's presence; the digest check reads the bytes and answers
 * later through the main run loop, so tests that use it must pump that loop.
 */
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareStore.h"
#include "link/KSRequestManager.h"
#include "link/KSFirmwareVersion.h"
#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/Strings.h"
#include "platform/UserDefaults.h"
#include "support/TestHome.h"

namespace {

class KSFirmwareStoreTest : public testing_support::TestHome {};

// A name is used to build a path inside the store's folder, so whatever could lead elsewhere gives
// no name at all: an empty last part, a single or double dot, or a backslash.
TEST_F(KSFirmwareStoreTest, FileNamesStayInsideTheFolder) {
    struct Case {
        const char* url;
        std::optional<std::string> name;
    };
    // Only the text after the last slash counts, without query and fragment:
    // ".../K27.bin.gz?sign=1#top" gives "K27.bin.gz". An address without a slash, such as
    // "K27.gz", is taken whole.
    const Case cases[] = {
        {"http://h/firmware/files/K27_V-0.08.003.bin.gz", "K27_V-0.08.003.bin.gz"},
        {"http://h/firmware/files/K27.bin.gz?sign=1#top", "K27.bin.gz"},
        {"http://h/firmware/files/", std::nullopt},
        {"http://h/firmware/..", std::nullopt},
        {"http://h/a/.", std::nullopt},
        {"K27.gz", "K27.gz"},
        {"", std::nullopt},
        {"http://h/a\\b.gz", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(KSFirmwareStore::fileNameForUrl(c.url), c.name);
    }
}

// Readiness needs all its conditions at once, so the rows that expect false start from the first
// row and spoil one thing each: the version, the record, the saved flag, the file or its name.
TEST_F(KSFirmwareStoreTest, ADownloadIsReadyOnlyWhenSavedNewerAndItsFileIsThere) {
    struct Case {
        const char* name;
        // None removes the key from the defaults. With no camera version to compare, a saved
        // download still counts as newer.
        std::optional<std::string> camera;   // firmware_version
        // Three states: none stores no record, an empty string stores a record whose firmware code
        // is left unset, and other text becomes that code.
        std::optional<std::string> version;  // of the downloaded record; none: no record
        bool save;
        std::optional<std::string> fileName;
        // An empty string writes a file of zero bytes, which differs from no file; neither is
        // ready.
        std::optional<std::string> fileBytes;  // none: no file
        bool ready;
    };
    const Case cases[] = {
        {"newer, file there", "V-0.08.002", "V-0.08.003", true, "K27.bin.gz", "gz", true},
        {"camera version unknown", std::nullopt, "V-0.08.003", true, "K27.bin.gz", "gz", true},
        {"same as the camera", "V-0.08.003", "V-0.08.003", true, "K27.bin.gz", "gz", false},
        {"older than the camera", "V-0.08.004", "V-0.08.003", true, "K27.bin.gz", "gz", false},
        {"no record", "V-0.08.002", std::nullopt, true, "K27.bin.gz", "gz", false},
        {"not saved", "V-0.08.002", "V-0.08.003", false, "K27.bin.gz", "gz", false},
        {"record without version", "V-0.08.002", "", true, "K27.bin.gz", "gz", false},  // never newer
        {"file gone (stale record)", "V-0.08.002", "V-0.08.003", true, "K27.bin.gz", std::nullopt, false},
        {"empty file", "V-0.08.002", "V-0.08.003", true, "K27.bin.gz", "", false},
        {"no file name", "V-0.08.002", "V-0.08.003", true, std::nullopt, "gz", false},
        {"hostile file name", "V-0.08.002", "V-0.08.003", true, "../K27.bin.gz", "gz", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& defaults = platform::UserDefaults::standard();
        // The record's key takes the first five characters of the serial number and its seventh
        // and eighth: "K27AB1CN0123456789AB" gives "K27ABCN".
        defaults.setString(KSRequestManager::kSerialNumberKey, "K27AB1CN0123456789AB");
        if (c.camera) {
            defaults.setString(KSFirmwareVersion::kCameraVersionKey, *c.camera);
        } else {
            defaults.remove(KSFirmwareVersion::kCameraVersionKey);
        }
        // The rows share one set of defaults. Without this removal, "no record" would find the
        // record stored by the row before it.
        defaults.remove("K27ABCN");
        std::filesystem::remove_all(KSFirmwareStore::folderPath());
        std::string folder = KSFirmwareStore::folderPath();
        if (c.version) {
            KSFirmwareObject record;
            if (!c.version->empty()) record.setFirmwareCode(*c.version);
            record.setSave(c.save);
            record.setDownloadedFileName(c.fileName);
            KSFirmwareStore::storeDownloadedRecord(record);
        }
        // With no file name there is no path to write to, so the "no file name" row leaves the
        // folder without a file although it lists bytes.
        if (c.fileBytes && c.fileName) {
            // A hostile name's file is put beside the folder, where the name points.
            std::string at = KSFirmwareStore::isPlainFileName(*c.fileName) ? folder + "/" + *c.fileName
                                                                              : folder + "/../K27.bin.gz";
            ASSERT_TRUE(platform::writeFileAtomically(at, platform::dataFromString(*c.fileBytes)));
        }
        EXPECT_EQ(KSFirmwareStore::isDownloadReady(), c.ready);
        // The record itself stays whatever the file's state.
        EXPECT_EQ(KSFirmwareStore::downloadedRecord().has_value(), c.version.has_value());
    }
}

// Before an image counts as ready its digest is checked off the main thread; a cut or changed
// image goes with its record, so the download is offered again.
TEST_F(KSFirmwareStoreTest, TheImageIsCheckedBeforeItCountsAsReady) {
    // The text is not real gzip. The check compares the digest of the file's bytes as they lie on
    // disk and doesn't unpack them.
    const std::string image = "DASHCAM-K27 FIRMWARE V-0.08.003 gzip bytes";
    struct Case {
        const char* name;
        std::optional<std::string> bytes;  // the file; none: no file
        std::string md5;                   // the record's md5Code
        bool ready;
    };
    // The cut and changed rows have a newer version, a saved record and a file that isn't empty,
    // so the quick question alone would accept them. Only the digest tells them from the whole
    // image.
    const Case cases[] = {
        {"whole image", image, platform::md5Hex(image), true},
        {"digest in capitals", image, platform::Strings::replaceAll(platform::md5Hex(image), "a", "A"), true},
        {"cut by a broken re-download", image.substr(0, 10), platform::md5Hex(image), false},
        {"changed", image + "x", platform::md5Hex(image), false},
        {"record without a digest", image, "", false},
        {"file gone", std::nullopt, platform::md5Hex(image), false},
    };
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(KSRequestManager::kSerialNumberKey, "K27AB1CN0123456789AB");
    defaults.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(KSFirmwareStore::folderPath());
        KSFirmwareObject record;
        record.setFirmwareCode(std::string("V-0.08.003"));
        record.setSave(true);
        record.setDownloadedFileName(std::string("K27.bin.gz"));
        record.setMd5Code(c.md5);
        KSFirmwareStore::storeDownloadedRecord(record);
        const std::string path = KSFirmwareStore::folderPath() + "/K27.bin.gz";
        if (c.bytes) {
            ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(*c.bytes)));
        }
        // The outer optional says whether the callback has run, the inner one what it brought.
        // With a single optional, "answered with nothing" would look the same as "not answered
        // yet".
        std::optional<std::optional<KSFirmwareObject>> answer;
        std::thread::id answeredOn;
        // The callback writes to locals of this loop round by reference, so the wait below must
        // see it run before they go out of scope.
        KSFirmwareStore::verifyDownloadedImage([&](const std::optional<KSFirmwareObject>& r) {
            answer = r;
            answeredOn = std::this_thread::get_id();
        });
        // The main loop has not run since the call, so an answer posted to it cannot have arrived
        // yet, however fast the digest was worked out.
        EXPECT_FALSE(answer) << "never inside the call";
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
        EXPECT_EQ(answeredOn, std::this_thread::get_id()) << "answered on the main loop";
        EXPECT_EQ(answer->has_value(), c.ready);
        EXPECT_EQ(KSFirmwareStore::isDownloadReady(), c.ready);
        // A spoiled image goes with its record; a missing one leaves the record to the others.
        EXPECT_EQ(std::filesystem::exists(path), c.ready);
        // For the cut image both operands are false and the record must be gone. For "file gone"
        // the second is true, so the record must remain although nothing is ready.
        EXPECT_EQ(KSFirmwareStore::downloadedRecord().has_value(), c.ready || !c.bytes);
    }
}

// A download that begins takes the record with the image it replaces: its partial file under the
// release's name never counts as ready, and a check already under way answers nothing and leaves
// the file being written alone (it may have read half of it).
TEST_F(KSFirmwareStoreTest, ADownloadThatBeginsEndsTheOldImageAndNoCheckTouchesItsFile) {
    const std::string image = "DASHCAM-K27 FIRMWARE V-0.08.003 gzip bytes";
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString(KSRequestManager::kSerialNumberKey, "K27AB1CN0123456789AB");
    defaults.setString(KSFirmwareVersion::kCameraVersionKey, "V-0.08.002");
    KSFirmwareObject record;
    record.setFirmwareCode(std::string("V-0.08.003"));
    record.setSave(true);
    record.setDownloadedFileName(std::string("K27.bin.gz"));
    record.setMd5Code(platform::md5Hex(image));
    KSFirmwareStore::storeDownloadedRecord(record);
    const std::string path = KSFirmwareStore::folderPath() + "/K27.bin.gz";
    ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(image)));
    // Sets the starting point: without it, the later "not ready" could come from a badly prepared
    // record instead of the download that began.
    ASSERT_TRUE(KSFirmwareStore::isDownloadReady());

    std::optional<std::optional<KSFirmwareObject>> answer;
    KSFirmwareStore::verifyDownloadedImage([&](const std::optional<KSFirmwareObject>& r) { answer = r; });
    // The same release downloaded again: the folder is emptied and its first bytes arrive.
    KSFirmwareStore::imageDownloadBegins();
    std::filesystem::remove(path);
    const std::string partial = image.substr(0, 8);
    ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(partial)));
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord()) << "the record went with its image";
    EXPECT_FALSE(KSFirmwareStore::isDownloadReady()) << "a present, non-empty file is not ready";
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
    // The callback still runs, but with nothing in it. This holds even if the check read the whole
    // old image before it was removed.
    EXPECT_FALSE(answer->has_value());
    EXPECT_EQ(platform::readFile(path), platform::dataFromString(partial)) << "the download's file is untouched";

    // Nor does a later check or a forgetting of the old record touch it.
    answer.reset();
    KSFirmwareStore::verifyDownloadedImage([&](const std::optional<KSFirmwareObject>& r) { answer = r; });
    // The answer was reset above, so this waits for the second check and cannot pass on the first
    // one's result.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(10)));
    EXPECT_FALSE(answer->has_value());
    // The old record still names K27.bin.gz, which is now the new download's file. Deleting by
    // that name alone would take away the bytes being written.
    KSFirmwareStore::forgetDownloadedImage(record);
    EXPECT_EQ(platform::readFile(path), platform::dataFromString(partial));

    // Checked after its end and stored, the new image is ready.
    ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString(image)));
    // The record is stored only after the whole file is in place. The other way round, the partial
    // file would count as ready, because the quick question asks only for a file that isn't empty.
    KSFirmwareStore::storeDownloadedRecord(record);
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady());
}

TEST_F(KSFirmwareStoreTest, WithoutASerialNumberTheRecordIsStillKeptAndFound) {
    platform::UserDefaults::standard().remove(KSRequestManager::kSerialNumberKey);
    KSFirmwareObject record;
    record.setFirmwareCode("V-0.08.003");
    record.setSave(true);
    record.setDownloadedFileName("K27.bin.gz");
    KSFirmwareStore::storeDownloadedRecord(record);
    ASSERT_TRUE(platform::writeFileAtomically(KSFirmwareStore::folderPath() + "/K27.bin.gz", platform::dataFromString("gz")));
    // Each of the key's two parts becomes "(null)" when there is no serial number, so storing and
    // looking up still meet at the same key.
    EXPECT_EQ(KSFirmwareObject::fromUserDefaults("(null)(null)"), record);
    // Here the camera's version is passed in directly instead of being read from the defaults.
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady(std::string("V-0.08.002")));
}

TEST_F(KSFirmwareStoreTest, DigestsCompareWhateverTheCaseAndRenameMovesToTheKey) {
    std::string path = KSFirmwareStore::folderPath() + "/K27.bin.gz";
    ASSERT_TRUE(platform::writeFileAtomically(path, platform::dataFromString("image")));
    std::string digest = platform::md5Hex(std::string_view("image"));
    std::string upper = digest;
    // toupper is undefined for negative values other than EOF, and a plain char may be negative,
    // hence the cast through unsigned char.
    for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    KSFirmwareObject record;
    // The mismatches cover a digest of the right length but wrong value, one with its first
    // character missing (31 instead of 32), an empty one and none.
    for (auto [md5, match] : {std::pair<std::optional<std::string>, bool>{digest, true}, {upper, true},
                              {std::string(32, '0'), false}, {digest.substr(1), false}, {std::string(), false},
                              {std::nullopt, false}}) {
        record.setMd5Code(md5);
        EXPECT_EQ(KSFirmwareStore::digestMatchesRecord(KSFirmwareStore::md5OfFile(path), record), match)
            << md5.value_or("<none>");
    }
    record.setMd5Code(digest);
    // The record holds the right digest here, so only the missing file can make the comparison
    // fail.
    EXPECT_FALSE(KSFirmwareStore::digestMatchesRecord(KSFirmwareStore::md5OfFile(path + ".gone"), record));

    platform::UserDefaults::standard().setString(KSRequestManager::kSerialNumberKey, "K27AB1US0123");
    // "K27AB1US0123" gives the key "K27ABUS". The file takes that name without any extension, and
    // the new name is returned.
    EXPECT_EQ(KSFirmWareUtil::renameFileName("K27.bin.gz"), "K27ABUS");
    EXPECT_TRUE(std::filesystem::exists(KSFirmwareStore::folderPath() + "/K27ABUS"));
    EXPECT_EQ(KSFirmWareUtil::renameFileName("K27.bin.gz"), std::nullopt);  // gone now
    EXPECT_EQ(KSFirmWareUtil::renameFileName("../K27ABUS"), std::nullopt);
}

}  // namespace
