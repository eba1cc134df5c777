/*
 * Keeps the facts about the downloaded firmware image: a record in the user defaults, under a key
 * taken from the serial number, and the file it names in one folder. A beginning download drops
 * that record and raises a counter; a record stored afterwards makes the image available again.
 * Readers first make a cheap check of record and file, while the full check hashes the file in the
 * background and decides on the main loop. The counter ties the two halves of that check together,
 * so a result read before a newer download is dropped.
 */
#include "firmware/KSFirmwareStore.h"

#include <filesystem>
#include <system_error>

#include "firmware/KSFirmWareUtil.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSFileUtil.h"
#include "link/KSFirmwareVersion.h"
#include "platform/Data.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

namespace {
KSFirmwareStore::FreeSpaceSource& freeSpaceSource() {
    static KSFirmwareStore::FreeSpaceSource source;
    return source;
}

// Downloads begun into the firmware folder (main thread): a check begun before the latest one
// speaks of an image that is gone.
std::uint64_t& imageDownloads() {
    static std::uint64_t n = 0;
    return n;
}

// Compares the digests as written, case included, unlike sameDigest: the question here is whether
// it is the same stored record. Two absent values count as equal.
bool sameRecordImage(const KSFirmwareObject& a, const KSFirmwareObject& b) {
    return a.downloadedFileName() == b.downloadedFileName() && a.md5Code() == b.md5Code();
}
}  // namespace

std::string KSFirmwareStore::folderPath() { return KSFileUtil::getFilePath(KSFirmwareVersion::kFolderName); }

bool KSFirmwareStore::isPlainFileName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The length 3 is needed because the set ends in a NUL: without it the string would stop there
    // and a name holding a NUL would pass.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::optional<std::string> KSFirmwareStore::fileNameForUrl(const std::string& url) {
    std::string path = url.substr(0, url.find_first_of("?#"));
    auto slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!isPlainFileName(name)) return std::nullopt;
    return name;
}

KSFirmwareObject KSFirmwareStore::serverRecord() {
    return KSFirmwareObject::fromUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey).value_or(KSFirmwareObject{});
}

void KSFirmwareStore::storeServerAnswer(const nlohmann::json& answer) {
    KSFirmwareObject::modelWithDictionary(answer).saveToUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
}

std::optional<KSFirmwareObject> KSFirmwareStore::downloadedRecord() {
    auto key = KSFirmWareUtil::getFileNameFromSerialNumber();
    if (!key) return std::nullopt;
    return KSFirmwareObject::fromUserDefaults(*key);
}

void KSFirmwareStore::storeDownloadedRecord(const KSFirmwareObject& record) {
    if (auto key = KSFirmWareUtil::getFileNameFromSerialNumber()) record.saveToUserDefaults(*key);
}

// The count goes up even without a serial number key. The record goes before the new file is
// complete, so a partial file is not offered under the old record.
void KSFirmwareStore::imageDownloadBegins() {
    ++imageDownloads();
    if (auto key = KSFirmWareUtil::getFileNameFromSerialNumber()) platform::UserDefaults::standard().remove(*key);
}

// The name comes from stored data and is joined to the folder, so it is checked again here: one
// with a separator could point outside the folder.
std::optional<std::string> KSFirmwareStore::downloadedFilePath(const KSFirmwareObject& record) {
    if (!record.downloadedFileName() || !isPlainFileName(*record.downloadedFileName())) return std::nullopt;
    return folderPath() + "/" + *record.downloadedFileName();
}

// Looks only at the record's save mark and at a regular, non-empty file; the content is not
// hashed, so a damaged image still passes here.
std::optional<KSFirmwareObject> KSFirmwareStore::usableDownloadedRecord() {
    auto record = downloadedRecord();
    if (!record || !record->save()) return std::nullopt;
    auto path = downloadedFilePath(*record);
    if (!path) return std::nullopt;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    auto size = std::filesystem::file_size(*path, ec);
    if (ec || size == 0) return std::nullopt;
    return record;
}

void KSFirmwareStore::verifyDownloadedImage(VerifiedBlock done) {
    auto record = usableDownloadedRecord();
    if (!record) {
        platform::RunLoop::main().post([done] {
            if (done) done(std::nullopt);
        });
        return;
    }
    // Has a value here: usableDownloadedRecord gives a record only after finding its path.
    const std::string path = *downloadedFilePath(*record);
    const std::uint64_t downloads = imageDownloads();
    // Reading a whole image takes a while: never on the main thread.
    platform::BackgroundQueue::global().async([record = *record, path, done, downloads] {
        const auto digest = md5OfFile(path);
        platform::RunLoop::main().post([record, path, digest, done, downloads] {
            if (downloads != imageDownloads()) {
                // A download began meanwhile: what was read may be its partial file.
                if (done) done(std::nullopt);
                return;
            }
            if (digestMatchesRecord(digest, record)) {
                if (done) done(record);
                return;
            }
            // An unreadable file also ends here, since it has no digest to match, and so does a
            // record without one.
            JJLOGF("downloaded firmware %s no longer matches its digest: deleted", path.c_str());
            forgetDownloadedImage(record);
            if (done) done(std::nullopt);
        });
    });
}

void KSFirmwareStore::forgetDownloadedImage(const KSFirmwareObject& record) {
    // Only the record that was checked: a newer one stored meanwhile, or a download begun since
    // (which took the record away), keeps the folder.
    auto stored = downloadedRecord();
    if (!stored || !sameRecordImage(*stored, record)) return;
    // A failed removal is ignored and the record still goes, so the image is no longer offered.
    if (auto path = downloadedFilePath(record)) {
        std::error_code ec;
        std::filesystem::remove(*path, ec);
    }
    if (auto key = KSFirmWareUtil::getFileNameFromSerialNumber()) platform::UserDefaults::standard().remove(*key);
}

std::uint64_t KSFirmwareStore::imageDownloadsBegun() { return imageDownloads(); }

std::optional<std::uint64_t> KSFirmwareStore::freeSpace(const std::string& folder) {
    // A source that answers nothing leaves the space unknown; the file system is not asked
    // instead.
    if (freeSpaceSource()) return freeSpaceSource()(folder);
    std::error_code ec;
    const auto space = std::filesystem::space(folder, ec);
    if (ec) return std::nullopt;
    return static_cast<std::uint64_t>(space.available);
}

void KSFirmwareStore::setFreeSpaceSourceForTesting(FreeSpaceSource source) { freeSpaceSource() = std::move(source); }

bool KSFirmwareStore::isDownloadReady() { return isDownloadReady(cameraVersion()); }

bool KSFirmwareStore::isDownloadReady(const std::optional<std::string>& version) {
    auto record = usableDownloadedRecord();
    return record && KSFirmwareVersion::isNewer(record->firmwareCode(), version);
}

std::optional<std::string> KSFirmwareStore::cameraVersion() {
    return KSFirmwareVersion::cameraVersion();
}

std::optional<std::string> KSFirmwareStore::md5OfFile(const std::string& path) {
    auto bytes = platform::readFile(path);
    if (!bytes) return std::nullopt;
    return platform::md5Hex(*bytes);
}

// Folds ASCII letters only, independent of the locale: "9AF0" equals "9af0". Two empty strings are
// equal, which is why digestMatchesRecord rules out an empty digest first.
bool KSFirmwareStore::sameDigest(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool KSFirmwareStore::digestMatchesRecord(const std::optional<std::string>& digest, const KSFirmwareObject& record) {
    return digest && record.md5Code() && !record.md5Code()->empty() && sameDigest(*digest, *record.md5Code());
}
