#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Error.h"

// What the feedback form sends: the contact (recognised as an e-mail address, a mobile number
// or a QQ number), the problem text, the phone's details and the app's whole log, written into
// one file in the log folder ("K27_<yyyyMMddHHmmss>.txt"). Uploading asks the maker's log
// service for an address by the camera's serial number and PUTs the file there; the file is
// deleted whatever the outcome, and exactly one of the two blocks then runs on the main loop.
//
// Main thread only. The HTTP requests run on the HTTP client's thread; their completions come
// back on the main loop. A submission keeps the model alive until its block has run.
class KSFeedBackModel : public std::enable_shared_from_this<KSFeedBackModel> {
public:
    enum ContactType : std::int64_t { kContactOther = 0, kContactMail = 1, kContactPhone = 2, kContactQQ = 3 };
    // The serial number asked for when the camera's is not known (the form of a camera's).
    static constexpr const char* kFallbackSerialNumber = "K2701AUS000000000000";
    static constexpr const char* kUploadUrlPath = "log/getUploadUrl?serialNumber=";
    // The last recognised contact, offered by the form next time.
    static constexpr const char* kContactInfoKey = "user_default_info";

    using SuccessBlock = std::function<void(const nlohmann::json& answer)>;
    // The error is nothing when no upload address was obtained.
    using FaildBlock = std::function<void(const std::optional<platform::Error>& error)>;

    const std::string& contactInfo() const { return contactInfo_; }
    // Also sets the contact's type.
    void setContactInfo(const std::string& contact);
    std::int64_t contactInfoType() const { return contactInfoType_; }
    const std::string& descriptionProblemString() const { return descriptionProblemString_; }
    void setDescriptionProblemString(const std::string& text) { descriptionProblemString_ = text; }
    const std::string& uploadDataPath() const { return uploadDataPath_; }
    // The feedback file's bytes, read now; nothing when the file does not exist.
    std::optional<std::string> uploadData() const;

    // Keeps each given block (an empty one leaves the earlier in place), builds the file and
    // starts the upload. Returns at once.
    void doUploadLogWithSuccessBlock(SuccessBlock success, FaildBlock faild);

    // 1 mail, 2 phone, 3 QQ, 0 other; each pattern must match the whole text, tried in that order.
    static std::int64_t contactInfoTypeWithContactString(const std::string& contact);
    static bool isMailboxString(const std::string& s);
    static bool isPhoneNumber(const std::string& s);
    static bool isQQNumber(const std::string& s);

    // ---- Steps of a submission.
    // Writes the file afresh: contact, problem, phone details, then the app log.
    void startAppendUploadData();
    // Appends text at the end of the feedback file (made when missing).
    void appendTxtFileWithString(const std::string& text);
    // Appends the app log in 500-byte chunks, under the log's own lock so that no line being
    // written and no halving of the log tears the copy. A missing log adds nothing.
    void appendLogWithLog();
    // A new feedback file's path; the log folder is made when missing.
    static std::string FilePathInDocumentByFileName();
    static std::string uploadLogName();
    // "iPhone name:..\nsystem version:..\nphone model:..\napp name:..\napp version:..\nfirmware version:..\n"
    static std::string phoneInformation();
    void doUploadLogFile();
    // Asks the log service for an upload address (the serial percent-encoded as a query value).
    void appendUploadURLWithSNCode(const std::string& serialNumber);
    void startUploadLogFileWithURL(const std::string& url);
    // Deletes the feedback file, ignoring errors.
    void cleanTempLogFile();

    const SuccessBlock& success() const { return success_; }
    const FaildBlock& faild() const { return faild_; }

private:
    void finishWithFailure(const std::optional<platform::Error>& error);

    std::string contactInfo_;
    std::int64_t contactInfoType_ = kContactOther;
    std::string descriptionProblemString_;
    std::string uploadDataPath_;
    SuccessBlock success_;
    FaildBlock faild_;
};
