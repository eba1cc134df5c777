#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

// One firmware release of the camera as the maker's server announces it, with the app's own
// bookkeeping of its download. Kept as a keyed archive in user defaults: the latest release
// known from the server under kServerFirmwareInfoKey, and the release whose download finished
// under a key made from the camera's serial number. Texts may be absent (nil on the phone).
class KSFirmwareObject {
public:
    static constexpr const char* kServerFirmwareInfoKey = "qtz_server_firmware_info";

    using Text = std::optional<std::string>;

    // The record from the firmware request's whole answer: each property from the top-level
    // field of its name, converted to its type; missing or unusable fields leave it absent or 0.
    static KSFirmwareObject modelWithDictionary(const nlohmann::json& answer);

    // The keyed values, one per property, under the property names.
    nlohmann::json encodeWithCoder() const;
    // A record from keyed values; a missing or mistyped key leaves its property absent, 0 or false.
    static KSFirmwareObject initWithCoder(const nlohmann::json& coder);

    // The record as keyed-archive bytes, and back. Bytes that are not an archive of a record
    // read as none.
    platform::Data archivedData() const;
    static std::optional<KSFirmwareObject> unarchive(const platform::Data& data);

    // The archive stored under a user-default key (written to disk), and read back: none when
    // nothing, or nothing decodable, is stored there.
    void saveToUserDefaults(const std::string& key) const;
    static std::optional<KSFirmwareObject> fromUserDefaults(const std::string& key);

    const Text& originMd5Code() const { return originMd5Code_; }
    void setOriginMd5Code(Text v) { originMd5Code_ = std::move(v); }
    std::int32_t code() const { return code_; }
    void setCode(std::int32_t v) { code_ = v; }
    const Text& firmwareMemo() const { return firmwareMemo_; }
    void setFirmwareMemo(Text v) { firmwareMemo_ = std::move(v); }
    const Text& firmwareCode() const { return firmwareCode_; }
    void setFirmwareCode(Text v) { firmwareCode_ = std::move(v); }
    const Text& hardwareCode() const { return hardwareCode_; }
    void setHardwareCode(Text v) { hardwareCode_ = std::move(v); }
    std::int32_t firmwareSize() const { return firmwareSize_; }
    void setFirmwareSize(std::int32_t v) { firmwareSize_ = v; }
    const Text& uploadTime() const { return uploadTime_; }
    void setUploadTime(Text v) { uploadTime_ = std::move(v); }
    const Text& md5Code() const { return md5Code_; }
    void setMd5Code(Text v) { md5Code_ = std::move(v); }
    const Text& firmwareUrl() const { return firmwareUrl_; }
    void setFirmwareUrl(Text v) { firmwareUrl_ = std::move(v); }
    const Text& downloadedFileName() const { return downloadedFileName_; }
    void setDownloadedFileName(Text v) { downloadedFileName_ = std::move(v); }
    bool save() const { return save_; }
    void setSave(bool v) { save_ = v; }

    bool operator==(const KSFirmwareObject&) const = default;

private:
    Text originMd5Code_;
    std::int32_t code_ = 0;
    Text firmwareMemo_;
    Text firmwareCode_;
    Text hardwareCode_;
    std::int32_t firmwareSize_ = 0;
    Text uploadTime_;
    Text md5Code_;
    Text firmwareUrl_;
    Text downloadedFileName_;
    bool save_ = false;
};
