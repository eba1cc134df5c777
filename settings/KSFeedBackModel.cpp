/*
 * Gathers a feedback report into one text file and uploads it in two HTTP steps. The file is
 * complete before the first request starts; that request obtains an upload address, and the second
 * PUTs the file there. uploadDataPath_ ties the steps together: it is set when the file is begun,
 * used by each append, read for the PUT and used again for the deletion. Both completions hold a
 * shared_ptr to the model, so the model must be owned by one when a submission starts.
 */
#include "settings/KSFeedBackModel.h"

#include "settings/KSLogUploadUrlModel.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/JsonText.h"
#include "platform/JsonValue.h"
#include "platform/Locale.h"
#include "platform/PercentEncoding.h"
#include "platform/Regex.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kLogChunk = 500;

// Each pattern describes eleven digits beginning with 1, and one match is enough. Spaces, dashes
// or a country prefix make a number match none of them.
const char* const kPhonePatterns[] = {
    "^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$",
    "^1(34[0-8]|(3[5-9]|5[017-9]|8[278])\\d)\\d{7}$",
    "^1(3[0-2]|5[256]|8[56])\\d{8}$",
    "^1((33|53|8[09])[0-9]|349)\\d{7}$",
};

// When the matcher gives no result at all, the text counts as not matching.
bool whole(const char* pattern, const std::string& s) { return platform::Regex::matchesWhole(pattern, s).value_or(false); }

// A single write may take fewer bytes than asked, so the loop goes on from where it stopped. On
// false, part of the data may already be in the file.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// A value without a strict text form becomes empty, which makes doUploadLogFile use the fallback
// serial number.
std::string textValue(const nlohmann::json& v) { return platform::JsonValue::strictText(v).value_or(""); }
}  // namespace

void KSFeedBackModel::setContactInfo(const std::string& contact) {
    contactInfo_ = contact;
    contactInfoType_ = contactInfoTypeWithContactString(contact);
}

std::optional<std::string> KSFeedBackModel::uploadData() const {
    if (uploadDataPath_.empty()) return std::nullopt;
    // The path stays set after the file has been deleted, so a failed open is the normal result
    // once a submission is over.
    std::ifstream in(uploadDataPath_, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t KSFeedBackModel::contactInfoTypeWithContactString(const std::string& contact) {
    // No text can fit two kinds: a mail address needs an "@", a phone number starts with 1 and the
    // third pattern starts with "d". The order therefore does not affect the result.
    if (isMailboxString(contact)) return kContactMail;
    if (isPhoneNumber(contact)) return kContactPhone;
    if (isQQNumber(contact)) return kContactQQ;
    return kContactOther;
}

bool KSFeedBackModel::isMailboxString(const std::string& s) {
    // The last part of the domain must be two to four letters, so an address ending in ".info"
    // passes while one ending in ".museum" is classed as other.
    return whole("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}", s);
}

bool KSFeedBackModel::isPhoneNumber(const std::string& s) {
    for (const char* p : kPhonePatterns)
        if (whole(p, s)) return true;
    return false;
}

// The pattern is the service's own: a "d" and five to ten digits from 1 to 9.
bool KSFeedBackModel::isQQNumber(const std::string& s) { return whole("d[1-9]{5,10}", s); }

void KSFeedBackModel::doUploadLogWithSuccessBlock(SuccessBlock success, FaildBlock faild) {
    if (success) success_ = std::move(success);
    if (faild) faild_ = std::move(faild);
    startAppendUploadData();
    doUploadLogFile();
}

std::string KSFeedBackModel::uploadLogName() {
    // The time goes down to the second only, so two submissions within one second get the same
    // name.
    platform::DateFormatter formatter("yyyyMMddHHmmss");
    return "K27_" + formatter.format(platform::WallClock::now()) + ".txt";
}

std::string KSFeedBackModel::FilePathInDocumentByFileName() {
    return (fs::path(JJLogFile::logFolderPath()) / uploadLogName()).string();
}

std::string KSFeedBackModel::phoneInformation() {
    // An unknown camera version is written as the text "(null)", so the line is present in every
    // report.
    std::string version = KSFirmwareVersion::cameraVersion().value_or("(null)");
    return "iPhone name:" + platform::Device::name() + "\nsystem version:" + platform::Device::systemVersion() +
           "\nphone model:" + platform::Device::model() + "\napp name:" + platform::Bundle::displayName() +
           "\napp version:" + platform::Bundle::shortVersion() + "\nfirmware version:" + version + "\n";
}

void KSFeedBackModel::startAppendUploadData() {
    // The path has to be set first, since all the appends below write to it. Their order is the
    // order of the sections in the report.
    uploadDataPath_ = FilePathInDocumentByFileName();
    // A file left over from a submission in the same second is never appended to.
    { std::ofstream truncate(uploadDataPath_, std::ios::binary | std::ios::trunc); }
    appendTxtFileWithString(contactInfo_.empty() ? "no contact information.\n"
                                                 : "user contact information:\n" + contactInfo_ + "\n");
    appendTxtFileWithString(descriptionProblemString_.empty()
                                ? "no problem description.\n"
                                : "problem description:\n" + descriptionProblemString_ + "\n");
    const std::string info = phoneInformation();
    appendTxtFileWithString(info.empty() ? "unknown phone information.\n" : "user phone information:\n" + info + "\n");
    appendLogWithLog();
}

void KSFeedBackModel::appendTxtFileWithString(const std::string& text) {
    int fd = ::open(uploadDataPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A section that cannot be written is dropped silently and the submission goes on.
    if (fd < 0) return;
    writeAll(fd, text.data(), text.size());
    ::close(fd);
}

void KSFeedBackModel::appendLogWithLog() {
    auto& log = JJLogFile::sharedYYLog();
    const std::string logPath = JJLogFile::logFilePath();
    // The lock is held from before the size is measured until the copy ends, so the size stays
    // valid for the whole loop.
    std::lock_guard guard(log.lock());
    int in = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    int out = ::open(uploadDataPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0) {
        ::close(in);
        return;
    }
    // Seeking to the end yields the size; the second seek returns to the start for reading.
    const off_t size = ::lseek(in, 0, SEEK_END);
    ::lseek(in, 0, SEEK_SET);
    off_t copied = 0;
    char chunk[kLogChunk];
    // Full chunks are copied while at least 500 bytes remain; the tail is handled below. A log of
    // 1200 bytes takes two rounds and leaves 200, and one of exactly 500 takes one round and
    // leaves nothing.
    while (size - copied > static_cast<off_t>(kLogChunk - 1)) {
        ssize_t n = ::read(in, chunk, kLogChunk);
        if (n <= 0 || !writeAll(out, chunk, static_cast<std::size_t>(n))) break;
        // Progress counts the bytes really read, so a short read only means more rounds.
        copied += n;
    }
    if (size > copied) {
        std::string rest(static_cast<std::size_t>(size - copied), '\0');
        ssize_t n = ::read(in, rest.data(), rest.size());
        if (n > 0) writeAll(out, rest.data(), static_cast<std::size_t>(n));
    }
    ::close(out);
    ::close(in);
}

void KSFeedBackModel::doUploadLogFile() {
    auto serial = KSUserDefaultsUtils::valueWithKey(KSRequestManager::kSerialNumberKey);
    std::string sn = textValue(serial);
    appendUploadURLWithSNCode(sn.empty() ? kFallbackSerialNumber : sn);
}

void KSFeedBackModel::appendUploadURLWithSNCode(const std::string& serialNumber) {
    platform::HttpRequest request;
    request.url = std::string(KSRequestManager::kLogBaseUrl) + kUploadUrlPath +
                  platform::PercentEncoding::escapeQueryValue(serialNumber);
    // The client's idle time-out ends a silent log service; its completion comes on the main loop.
    auto self = shared_from_this();
    platform::HttpClient::shared().start(
        std::move(request), [self](const platform::HttpResponse& response, const std::optional<platform::Error>& error) {
            std::optional<KSLogUploadUrlModel> model;
            if (!error && response.isSuccess()) model = KSLogUploadUrlModel::modelWithJSONText(response.body);
            // A transport error, an HTTP error status, an unreadable body and an unusable model
            // all end the same way: the failure block runs without an error value.
            if (!model || !model->isUsable()) {
                self->finishWithFailure(std::nullopt);
                return;
            }
            self->startUploadLogFileWithURL(model->uploadUrl);
        });
}

void KSFeedBackModel::startUploadLogFileWithURL(const std::string& url) {
    platform::HttpRequest request;
    request.method = "PUT";
    request.url = url;
    // The whole file is read into memory here, so the request does not depend on the file
    // afterwards.
    request.body = uploadData().value_or(std::string());
    // No header of the app's own: an empty value keeps curl from adding its form type.
    request.headers.emplace_back("Content-Type", "");
    auto self = shared_from_this();
    platform::HttpClient::shared().start(
        std::move(request), [self](const platform::HttpResponse& response, const std::optional<platform::Error>& error) {
            if (error) {
                self->finishWithFailure(error);
                return;
            }
            nlohmann::json answer;  // null for an empty body
            // An empty body is an acceptable answer and reaches the success block as JSON null. A
            // body that is not empty has to parse.
            bool readable = response.body.empty();
            if (!readable) {
                answer = platform::JsonText::parse(response.body);
                readable = !answer.is_discarded();
            }
            if (!response.isSuccess() || !readable) {
                // The HTTP status becomes the error code: a 403 gives code 403 and a text ending
                // in "(HTTP 403)". A success status with an unparsable body also comes here, with
                // its own status as the code.
                self->finishWithFailure(platform::Error{"KSFeedBackModel", static_cast<int>(response.status),
                                                        "the upload was refused (HTTP " +
                                                            std::to_string(response.status) + ")"});
                return;
            }
            // The file is deleted before the block runs. A block that starts another submission
            // sets a new path, and deleting afterwards would remove the new file.
            self->cleanTempLogFile();
            if (self->success_) self->success_(answer);
        });
}

void KSFeedBackModel::finishWithFailure(const std::optional<platform::Error>& error) {
    // The deletion comes first for the same reason as after a success.
    cleanTempLogFile();
    if (faild_) faild_(error);
}

void KSFeedBackModel::cleanTempLogFile() {
    if (uploadDataPath_.empty()) return;
    // With an error code argument remove reports problems there instead of throwing, so a failed
    // deletion cannot keep the caller's block from running.
    std::error_code ignored;
    fs::remove(uploadDataPath_, ignored);
}
