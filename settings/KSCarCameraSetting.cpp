/*
 * Turns the camera's JSON answer into the sections and rows of the settings screen. Each row
 * carries the code of its setting, and small builders fill in its value: option rows translate the
 * camera's index into one of their texts, display rows show the Status as it is, and plain rows
 * ignore the answer. Building the list also stores the serial number and firmware version in the
 * user defaults. Titles and most options are localized while the rows are built.
 */
#include "settings/KSCarCameraSetting.h"

#include <algorithm>

#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/JsonValue.h"
#include "settings/KSGroupedUITableViewSection.h"

namespace {

using SettingRow = std::shared_ptr<KSCarCameraSetting>;
using Options = std::vector<std::string>;

using platform::L;

// The position is the camera's index, 0 for off and 1 for on, so the order must not change. The
// texts are fixed words, not localized ones.
const Options& switchOptions() {
    static const Options options = {"off", "on"};
    return options;
}

// The answer's entry for a code, or null.
const nlohmann::json* entry(const nlohmann::json& answer, const std::string& code) {
    // The returned pointer refers into the answer and is good only while that answer lives. An
    // answer that is not an object has no entries.
    if (!answer.is_object()) return nullptr;
    auto it = answer.find(code);
    return it == answer.end() ? nullptr : &*it;
}

// The entry's Status as text (platform::JsonValue); none when the entry or its Status is missing.
std::optional<std::string> statusText(const nlohmann::json* e) {
    return e ? platform::JsonValue::text(platform::JsonValue::member(*e, "Status")) : std::nullopt;
}

// The Status as the camera's index: the signed decimal at the start of its text; anything
// unreadable is 0, and a number too large for any option list saturates.
long long statusIndex(const nlohmann::json* e) {
    return e ? platform::JsonValue::longLongValue(platform::JsonValue::member(*e, "Status")) : 0;
}

// A row with options: the camera's index picks the option when it names one.
SettingRow optionRow(const nlohmann::json& answer, const char* code, const std::string& title, Options options,
              const std::string& initial, std::int64_t type) {
    // The options are moved into the row here, so the lines below must read row->values and not
    // the emptied parameter.
    auto row = std::make_shared<KSCarCameraSetting>(title, initial, std::move(options), type, std::string(code));
    // A missing entry or Status reads as 0 and so picks the first option. The initial text remains
    // only for an index outside the list: with "off" and "on", Status 1 gives "on", while 2 or -1
    // leaves the initial value.
    const long long index = statusIndex(entry(answer, code));
    if (index >= 0 && index < static_cast<long long>(row->values->size()))
        row->currentvalue = (*row->values)[static_cast<std::size_t>(index)];
    return row;
}

SettingRow switchRow(const nlohmann::json& answer, const char* code, const char* titleKey) {
    return optionRow(answer, code, L(titleKey), switchOptions(), "on", KSCarCameraSetting::Switch);
}

// Without a Status the row has no current value at all, which differs from an empty text.
SettingRow displayRow(const nlohmann::json& answer, const char* code, const char* titleKey, std::int64_t type) {
    return std::make_shared<KSCarCameraSetting>(L(titleKey), statusText(entry(answer, code)), std::nullopt, type,
                                                std::string(code));
}

// Carries no value or options; the code and type are all that the row needs to open a screen or
// start an action.
SettingRow plainRow(const char* code, const char* titleKey, std::int64_t type) {
    return std::make_shared<KSCarCameraSetting>(L(titleKey), std::nullopt, std::nullopt, type, std::string(code));
}

}  // namespace

KSCarCameraSetting::KSCarCameraSetting(Text title, Text currentValue, std::optional<std::vector<std::string>> values,
                                       std::int64_t settingType, Text customParm)
    : settingName(std::move(title)),
      currentvalue(std::move(currentValue)),
      values(std::move(values)),
      parm(std::move(customParm)),
      settingType(settingType) {}

// Finds the option by exact text, so "on" in {"off", "on"} gives 1. An empty result means that
// there is no list, no value or no match, and must not be taken for index 0; if a text occurs
// twice, the first one wins.
std::optional<std::size_t> KSCarCameraSetting::indexOfCurrentValue() const {
    if (!values || !currentvalue) return std::nullopt;
    auto it = std::find(values->begin(), values->end(), *currentvalue);
    if (it == values->end()) return std::nullopt;
    return static_cast<std::size_t>(it - values->begin());
}

std::vector<std::shared_ptr<KSGroupedUITableViewSection>> KSCarCameraSetting::getSettingsWithCameraInfo(
    const nlohmann::json& answer) {
    auto record = std::make_shared<KSGroupedUITableViewSection>(L("camera_record"), nullptr);
    record->settingType = 0;
    // The options must stand in the order of the camera's indexes: Status 1 shows "1920x1080 60P".
    // Inserting one in the middle would shift the meaning of those after it.
    record->addRecord(optionRow(answer, "2002", L("setting_photo_quality"),
                                {"1920x1080 30P", "1920x1080 60P", "2304x1296 30P"}, "1920x1080 30P", Picker));
    record->addRecord(switchRow(answer, "2007", "setting_sound_record"));
    record->addRecord(optionRow(answer, "2011", L("setting_collision_detection"),
                                {L("setting_low_sensitivity"), L("setting_middle_sensitivity"),
                                 L("setting_hight_sensitivity")},
                                L("setting_middle"), Picker));
    record->addRecord(switchRow(answer, "2008", "setting_time_stamp"));
    record->addRecord(switchRow(answer, "2040", "setting_logo_watermark"));

    // The driver-assistance section's title is the same in every language.
    auto adas = std::make_shared<KSGroupedUITableViewSection>(std::string("ADAS"), nullptr);
    adas->settingType = 1;
    adas->addRecord(switchRow(answer, "2031", "setting_Intelligent_assisted_driving"));

    auto equipment = std::make_shared<KSGroupedUITableViewSection>(L("setting_equipment"), nullptr);
    // Not the section's position: this section is third in the returned list, at index 2, but has
    // type 3. Code that tells sections apart has to use one or the other consistently.
    equipment->settingType = 3;
    equipment->addRecord(plainRow("3003", "setting_WiFi_information_settings", Navigate));
    equipment->addRecord(optionRow(answer, "3033", L("setting_automatically_close_screen"),
                                   {L("setting_long_light"), L("setting_one_minute"), L("setting_five_minute"),
                                    L("setting_ten_minute")},
                                   L("setting_one_minute"), Picker));
    // Rows of settings some cameras lack: only when the answer lists them.
    for (auto [code, key] : {std::pair{"2050", "setting_group_row_standby_clock"},
                             std::pair{"2051", "setting_group_row_sounds_switch"},
                             std::pair{"3041", "setting_group_row_sounds_touch"}})
        if (entry(answer, code)) equipment->addRecord(switchRow(answer, code, key));
    equipment->addRecord(displayRow(answer, "3035", "setting_model", Display));
    equipment->addRecord(displayRow(answer, "3037", "setting_serial_number", Display));
    // Shows a value like the two rows above it, but its type is Navigate, as for the Wi-Fi row.
    equipment->addRecord(displayRow(answer, "3012", "setting_firmware_version", Navigate));
    equipment->addRecord(plainRow("3010", "setting_format_sd_card", Action));
    equipment->addRecord(plainRow("3011", "setting_restore_factory_settings", Action));

    // The saved serial number changes only when the answer has this entry. An entry without a
    // readable Status stores a JSON null over the old value, while a missing entry leaves the old
    // value in place.
    if (auto* e = entry(answer, "3037")) {
        auto v = statusText(e);
        KSUserDefaultsUtils::saveValue(v ? nlohmann::json(*v) : nlohmann::json(), KSRequestManager::kSerialNumberKey);
    }
    // Follows the same rule as the serial number, under the key that KSFirmwareVersion defines for
    // the camera's version.
    if (auto* e = entry(answer, "3012")) {
        auto v = statusText(e);
        KSUserDefaultsUtils::saveValue(v ? nlohmann::json(*v) : nlohmann::json(), KSFirmwareVersion::kCameraVersionKey);
    }
    return {record, adas, equipment};
}
