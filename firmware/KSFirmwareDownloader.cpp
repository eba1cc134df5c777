#include "firmware/KSFirmwareDownloader.h"

#include <atomic>
#include <filesystem>
#include <system_error>

#include "firmware/KSFirmwareDownloadManager.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "platform/net/NetworkMap.h"

namespace {
// The largest body a test allows; 0: the camera's largest image.
std::atomic<std::uint64_t> largestBodyForTesting{0};
}  // namespace

void KSFirmwareDownloader::setFreeSpaceSourceForTesting(FreeSpaceSource source) {
    KSFirmwareStore::setFreeSpaceSourceForTesting(std::move(source));
}

void KSFirmwareDownloader::setLargestBodyForTesting(std::optional<std::uint64_t> bytes) {
    largestBodyForTesting = bytes.value_or(0);
}

KSFirmwareDownloader::KSFirmwareDownloader(std::string url, std::string folder)
    : url_(std::move(url)), folder_(std::move(folder)) {
    if (auto name = KSFirmwareStore::fileNameForUrl(url_)) path_ = folder_ + "/" + *name;
}

void KSFirmwareDownloader::start() { KSFirmwareDownloadManager::sharedInstance().addDownload(shared_from_this()); }

std::optional<platform::Error> KSFirmwareDownloader::prepare(platform::DownloadQueue::Item& item) const {
    auto parts = platform::parseUrl(url_);
    if (!parts || (parts->scheme != "http" && parts->scheme != "https") || path_.empty())
        return platform::Error{kErrorDomain, BadUrl, "not a firmware image address: " + url_};
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    if (!std::filesystem::is_directory(folder_, ec))
        return platform::Error{kErrorDomain, FolderFailed, "the firmware folder cannot be made"};
    item.url = url_;
    item.path = path_;
    item.resume = false;  // every start empties the folder: no partial file to continue
    item.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    item.timeout = std::chrono::seconds(30);
    // Release addresses may move the image elsewhere (a file host, another region).
    item.maxRedirects = kMaxRedirects;
    // The compressed image is never larger than the image it holds.
    const std::uint64_t largest = largestBodyForTesting;
    item.maxBodyBytes = static_cast<std::int64_t>(largest ? largest : KSFirmwareUnpacker::kLargestImage);
    return std::nullopt;
}

bool KSFirmwareDownloader::report(const platform::DownloadReport& r) {
    // Only the image's own answer counts: not an error page, not a redirect on the way to it.
    if (cancelled_ || r.status < 200 || r.status > 299) return true;
    const std::int64_t received = r.bodyStart + r.received;
    const std::int64_t expected = r.expected >= 0 ? r.bodyStart + r.expected : 0;
    // A report always follows some bytes, so the room is checked against what is still to
    // come; an unknown free space lets the download go on.
    if (!spaceChecked_ && r.expected >= 0) {
        spaceChecked_ = true;
        const std::int64_t rest = r.expected - r.received;
        const auto free = KSFirmwareStore::freeSpace(folder_);
        if (rest > 0 && free && *free < static_cast<std::uint64_t>(rest)) return false;
    }
    double remaining = -1;
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (expected > 0 && r.received > 0 && elapsed > 0)
        remaining = static_cast<double>(expected - received) / (static_cast<double>(r.received) / elapsed);
    float fraction = expected > 0 ? static_cast<float>(static_cast<double>(received) / static_cast<double>(expected)) : 0.f;
    if (progress_) progress_(received, expected, remaining, fraction);
    return true;
}

void KSFirmwareDownloader::fail(const platform::Error& e) {
    if (cancelled_) return;
    cancelled_ = true;  // nothing more after the error and its completion
    auto error = error_;
    auto completion = completion_;
    if (error) error(e);
    if (completion) completion(false, path_);
}

void KSFirmwareDownloader::complete(const platform::HttpResponse& response, const std::optional<platform::Error>& error) {
    if (cancelled_) return;
    if (error) {
        const bool tooLarge = error->domain == platform::kNetErrorDomain && error->code == platform::kNetErrorTooLarge;
        if (tooLarge) {
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
        fail({kErrorDomain, tooLarge ? TooLarge : Transport, error->description});
        return;
    }
    if (response.status >= 400 || !response.isSuccess()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
        fail({kErrorDomain, HttpStatus, "the server answered " + std::to_string(response.status)});
        return;
    }
    cancelled_ = true;
    if (completion_) completion_(true, path_);
}
