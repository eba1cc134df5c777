/*
 * Keeps the app's configuration fields in memory and moves them to and from one dictionary in the
 * user defaults. The shared instance loads that dictionary when it is created; the setters then
 * touch memory alone, so a change outlives the instance only once savedata() has run. Saving can
 * also fill unset fields, and isnotNeedCover is left out of the record, so it starts false in each
 * new instance.
 */
#include "foundation/DDUserData.h"

#include <nlohmann/json.hpp>

#include "platform/Bundle.h"
#include "platform/Image.h"
#include "platform/JsonValue.h"
#include "platform/UserDefaults.h"
#include "platform/services/SharedSlot.h"

namespace {
std::optional<std::string> stringEntry(const nlohmann::json& record, const char* key) {
    return platform::JsonValue::strictText(platform::JsonValue::member(record, key));
}

// The boolean value of an entry: a text reads as the phone reads "1", "YES" or "0"; a number or
// a flag as itself.
bool boolEntry(const nlohmann::json& record, const char* key) {
    return platform::JsonValue::boolValue(platform::JsonValue::member(record, key));
}

// Decodes the bundled JPEG and encodes it again as PNG, the form the field holds; a missing
// resource, a failed decode or an empty encoding gives nullopt.
std::optional<platform::Data> defaultHeaderImage() {
    auto jpeg = platform::Bundle::dataForResource(DDUserData::kDefaultHeaderImage, "jpg");
    if (!jpeg) return std::nullopt;
    auto image = platform::Image::decode(*jpeg);
    if (!image) return std::nullopt;
    auto png = image->pngData();
    if (png.empty()) return std::nullopt;
    return png;
}
}  // namespace

DDUserData& DDUserData::sharedAPPConfig() {
    return *platform::sharedSlot<DDUserData>().get([] {
        std::shared_ptr<DDUserData> data(new DDUserData());
        data->readdata();
        return data;
    });
}

void DDUserData::resetShared() { platform::sharedSlot<DDUserData>().reset(); }

void DDUserData::savedata() {
    nlohmann::json record = nlohmann::json::object();
    // An unset cache text becomes a single blank in the field itself, while lastestVersion's
    // default below goes into the record alone.
    if (!stringServiceAppConfigCache_) stringServiceAppConfigCache_ = " ";
    record["stringServiceAppConfigCache"] = *stringServiceAppConfigCache_;
    record["isBeforeLaunchedApp"] = isBeforeLaunchedApp_ ? "1" : "0";
    // Without a usable picture the entry is left out; the other fields are saved all the same.
    if (auto png = settingHeaderImage()) record["settingHeaderImage"] = platform::UserDefaults::dataValue(*png);
    record["isChangeWifiPassword"] = isChangeWifiPassword_ ? "1" : "0";
    record["lastestVersion"] = lastestVersion_.value_or(kDefaultLastestVersion);

    auto& store = platform::UserDefaults::standard();
    store.setObject(kUserDataKey, record);
    store.synchronize();
}

void DDUserData::readdata() {
    nlohmann::json record = platform::UserDefaults::standard().object(kUserDataKey);
    // No record (or something that is not one): the fields keep their values.
    if (!record.is_object()) return;
    setStringServiceAppConfigCache(stringEntry(record, "stringServiceAppConfigCache"));
    setIsBeforeLaunchedApp(boolEntry(record, "isBeforeLaunchedApp"));
    auto image = record.find("settingHeaderImage");
    // A record without a picture clears the field, so the next settingHeaderImage() call falls
    // back to the bundle's picture.
    setSettingHeaderImage(image == record.end() ? std::nullopt : platform::UserDefaults::dataFromValue(*image));
    // True just when the entry comes back as the text "1", the form savedata() writes; an empty
    // optional compares unequal and gives false.
    setIsChangeWifiPassword(stringEntry(record, "isChangeWifiPassword") == "1");
    setLastestVersion(stringEntry(record, "lastestVersion"));
}

std::optional<platform::Data> DDUserData::settingHeaderImage() {
    // A failed load leaves the field unset, so the next call tries again.
    if (!settingHeaderImage_) settingHeaderImage_ = defaultHeaderImage();
    return settingHeaderImage_;
}

void DDUserData::setSettingHeaderImage(std::optional<platform::Data> png) { settingHeaderImage_ = std::move(png); }

void DDUserData::setIsnotNeedCover(bool value) {
    std::lock_guard guard(UserLock);
    isnotNeedCover_ = value;
}
