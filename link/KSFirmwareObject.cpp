/*
 * Carries a firmware description in from the server and in and out of user defaults, with
 * different reading rules for each source. modelWithDictionary() converts leniently, while
 * initWithCoder() accepts only the types encodeWithCoder() writes. For storage, archivedData()
 * wraps the encoded values with a class name, and unarchive() checks that wrapper before a field
 * is read. A bad wrapper therefore loses the whole object, a bad field only itself.
 */
#include "link/KSFirmwareObject.h"

#include "foundation/KSUserDefaultsUtils.h"
#include "platform/JsonValue.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"

namespace {

// The class name the archive is written under and must carry to be read back.
constexpr const char* kArchiveClass = "KSFirmwareObject";

// The server's answer is read by the mapper's lenient rules (platform::JsonValue): a number
// given for a text becomes its decimal text, a numeric text given for a number its value.
KSFirmwareObject::Text mappedText(const nlohmann::json& answer, const char* key) {
    return platform::JsonValue::text(platform::JsonValue::member(answer, key));
}

std::int32_t mappedInt(const nlohmann::json& answer, const char* key) {
    return platform::JsonValue::intValue(platform::JsonValue::member(answer, key));
}

bool mappedBool(const nlohmann::json& answer, const char* key) {
    return platform::JsonValue::boolValue(platform::JsonValue::member(answer, key));
}

// Keyed decoding is strict about types, unlike the mapper: the archive is our own writing, and a
// value of another type there is damage, read as absent.
KSFirmwareObject::Text decodedText(const nlohmann::json& coder, const char* key) {
    return platform::JsonValue::strictText(platform::JsonValue::member(coder, key));
}

// Missing and mistyped values both give 0, so a caller cannot tell them from a stored 0. The text
// "12" gives 0 here, where mappedInt() would give 12.
std::int32_t decodedInt(const nlohmann::json& coder, const char* key) {
    auto it = coder.find(key);
    if (it == coder.end() || !it->is_number_integer()) return 0;
    return platform::JsonValue::intValue(*it);
}

// Only a JSON true gives true; a 1 gives false. The type test precedes get<bool>(), which throws
// on other types.
bool decodedBool(const nlohmann::json& coder, const char* key) {
    auto it = coder.find(key);
    return it != coder.end() && it->is_boolean() && it->get<bool>();
}

// An absent text is written as null, not as "", so that absent and empty stay distinct when read
// back.
nlohmann::json textValue(const KSFirmwareObject::Text& t) { return t ? nlohmann::json(*t) : nlohmann::json(); }

}  // namespace

// An answer that is not an object gives a default object, not an error, so the result alone does
// not show that the answer was unusable.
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

// These keys are the stored format and must match initWithCoder(). A key renamed in both would
// still make archives already saved read back as absent, 0 or false for that field.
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
    // Each inner list is a pair starting with a string, so the json library builds an object from
    // them rather than an array; unarchive() relies on that to find both keys.
    return platform::KeyedArchive::archive({{"class", kArchiveClass}, {"values", encodeWithCoder()}});
}

std::optional<KSFirmwareObject> KSFirmwareObject::unarchive(const platform::Data& data) {
    auto root = platform::KeyedArchive::unarchive(data);
    if (!root || !root->is_object()) return std::nullopt;
    auto cls = root->find("class");
    auto values = root->find("values");
    // The end() tests stand before each dereference and rely on short-circuiting. An empty
    // "values" object passes and gives an object with default fields.
    if (cls == root->end() || *cls != kArchiveClass || values == root->end() || !values->is_object())
        return std::nullopt;
    return initWithCoder(*values);
}

// The archive is bytes, so dataValue() turns it into a value the defaults can hold;
// fromUserDefaults() reverses this with dataFromValue().
void KSFirmwareObject::saveToUserDefaults(const std::string& key) const {
    KSUserDefaultsUtils::saveValue(platform::UserDefaults::dataValue(archivedData()), key);
}

// Gives nothing both when the key holds no data and when the data fails the wrapper check; the
// caller cannot tell which.
std::optional<KSFirmwareObject> KSFirmwareObject::fromUserDefaults(const std::string& key) {
    auto data = platform::UserDefaults::dataFromValue(KSUserDefaultsUtils::valueWithKey(key));
    if (!data) return std::nullopt;
    return unarchive(*data);
}
