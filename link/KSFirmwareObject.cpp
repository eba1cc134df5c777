#include "link/KSFirmwareObject.h"

#include <cmath>
#include <limits>

#include "foundation/KSUserDefaultsUtils.h"
#include "platform/KeyedArchive.h"
#include "platform/TextValue.h"
#include "platform/UserDefaults.h"

namespace {

// A value of the server's answer as text, the way the mapper converts it: a text stays, a number
// becomes its decimal text, anything else is absent.
KSFirmwareObject::Text mappedText(const nlohmann::json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    if (it->is_boolean()) return std::string(it->get<bool>() ? "1" : "0");
    if (it->is_number_integer()) return it->dump();
    if (it->is_number_float()) {
        double d = it->get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
        return it->dump();
    }
    return std::nullopt;
}

std::int32_t clampInt(long double v) {
    if (std::isnan(static_cast<double>(v))) return 0;
    if (v >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (v <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A value as a 32-bit integer: numbers are truncated (and kept in range), texts are read from
// their start, anything else is 0.
std::int32_t mappedInt(const nlohmann::json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end()) return 0;
    if (it->is_number_integer()) {
        return it->is_number_unsigned() ? clampInt(static_cast<long double>(it->get<std::uint64_t>()))
                                        : clampInt(static_cast<long double>(it->get<std::int64_t>()));
    }
    if (it->is_number_float()) return clampInt(it->get<double>());
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_string()) return platform::TextValue::intValue(it->get<std::string>());
    return 0;
}

bool mappedBool(const nlohmann::json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) return platform::TextValue::boolValue(it->get<std::string>());
    return false;
}

// Keyed decoding is strict about types: a value of another type reads as absent.
KSFirmwareObject::Text decodedText(const nlohmann::json& coder, const char* key) {
    auto it = coder.find(key);
    if (it == coder.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::int32_t decodedInt(const nlohmann::json& coder, const char* key) {
    auto it = coder.find(key);
    if (it == coder.end() || !it->is_number_integer()) return 0;
    return mappedInt(coder, key);
}

bool decodedBool(const nlohmann::json& coder, const char* key) {
    auto it = coder.find(key);
    return it != coder.end() && it->is_boolean() && it->get<bool>();
}

nlohmann::json textValue(const KSFirmwareObject::Text& t) { return t ? nlohmann::json(*t) : nlohmann::json(); }

}  // namespace

KSFirmwareObject KSFirmwareObject::modelWithDictionary(const nlohmann::json& answer) {
    KSFirmwareObject o;
    if (!answer.is_object()) return o;
    o.setOriginMd5Code(mappedText(answer, "originMd5Code"));
    o.setCode(mappedInt(answer, "code"));
    o.setFirmwareMemo(mappedText(answer, "firmwareMemo"));
    o.setFirmwareCode(mappedText(answer, "firmwareCode"));
    o.setHardwareCode(mappedText(answer, "hardwareCode"));
    o.setFirmwareSize(mappedInt(answer, "firmwareSize"));
    o.setUploadTime(mappedText(answer, "uploadTime"));
    o.setMd5Code(mappedText(answer, "md5Code"));
    o.setFirmwareUrl(mappedText(answer, "firmwareUrl"));
    o.setDownloadedFileName(mappedText(answer, "downloadedFileName"));
    o.setSave(mappedBool(answer, "save"));
    return o;
}

nlohmann::json KSFirmwareObject::encodeWithCoder() const {
    nlohmann::json c = nlohmann::json::object();
    c["md5Code"] = textValue(md5Code_);
    c["code"] = code_;
    c["firmwareMemo"] = textValue(firmwareMemo_);
    c["firmwareCode"] = textValue(firmwareCode_);
    c["firmwareUrl"] = textValue(firmwareUrl_);
    c["hardwareCode"] = textValue(hardwareCode_);
    c["downloadedFileName"] = textValue(downloadedFileName_);
    c["uploadTime"] = textValue(uploadTime_);
    c["originMd5Code"] = textValue(originMd5Code_);
    c["firmwareSize"] = firmwareSize_;
    c["save"] = save_;
    return c;
}

KSFirmwareObject KSFirmwareObject::initWithCoder(const nlohmann::json& coder) {
    KSFirmwareObject o;
    if (!coder.is_object()) return o;
    o.setMd5Code(decodedText(coder, "md5Code"));
    o.setCode(decodedInt(coder, "code"));
    o.setFirmwareMemo(decodedText(coder, "firmwareMemo"));
    o.setFirmwareCode(decodedText(coder, "firmwareCode"));
    o.setFirmwareUrl(decodedText(coder, "firmwareUrl"));
    o.setHardwareCode(decodedText(coder, "hardwareCode"));
    o.setDownloadedFileName(decodedText(coder, "downloadedFileName"));
    o.setUploadTime(decodedText(coder, "uploadTime"));
    o.setOriginMd5Code(decodedText(coder, "originMd5Code"));
    o.setFirmwareSize(decodedInt(coder, "firmwareSize"));
    o.setSave(decodedBool(coder, "save"));
    return o;
}

platform::Data KSFirmwareObject::archivedData() const {
    return platform::KeyedArchive::archive({{"class", "KSFirmwareObject"}, {"values", encodeWithCoder()}});
}

std::optional<KSFirmwareObject> KSFirmwareObject::unarchive(const platform::Data& data) {
    auto root = platform::KeyedArchive::unarchive(data);
    if (!root || !root->is_object()) return std::nullopt;
    auto cls = root->find("class");
    auto values = root->find("values");
    if (cls == root->end() || *cls != "KSFirmwareObject" || values == root->end() || !values->is_object())
        return std::nullopt;
    return initWithCoder(*values);
}

void KSFirmwareObject::saveToUserDefaults(const std::string& key) const {
    KSUserDefaultsUtils::saveValue(platform::UserDefaults::dataValue(archivedData()), key);
}

std::optional<KSFirmwareObject> KSFirmwareObject::fromUserDefaults(const std::string& key) {
    auto data = platform::UserDefaults::dataFromValue(KSUserDefaultsUtils::valueWithKey(key));
    if (!data) return std::nullopt;
    return unarchive(*data);
}
