#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class KSGroupedUITableViewSection;

// One row of the camera settings table: its title, the value the camera is believed to hold,
// its options in the camera's index order, and the option waiting for the camera's answer.
// Plain record, main thread only. The builder turns the camera's all-settings answer (3014)
// into the whole table; a rebuild makes every record anew.
class KSCarCameraSetting {
public:
    using Text = std::optional<std::string>;

    // Row types.
    enum Type : std::int64_t { Switch = 0, Picker = 1, Display = 2, Navigate = 3, Action = 4, DateTime = 5 };

    // A row: its title, the value shown, the options of a picker, its type (Type) and the
    // camera command it sets (parm).
    KSCarCameraSetting(Text title, Text currentValue, std::optional<std::vector<std::string>> values,
                       std::int64_t settingType, Text customParm);

    // The table for an all-settings answer (code -> {Cmd, Status}; null reads as empty): three
    // sections, recording, driver assistance, equipment. Stores the camera's serial number and
    // firmware version in user defaults when the answer has them.
    static std::vector<std::shared_ptr<KSGroupedUITableViewSection>> getSettingsWithCameraInfo(
        const nlohmann::json& answer);

    // The position of the current value among the options; none when it is not one of them.
    std::optional<std::size_t> indexOfCurrentValue() const;

    Text settingName;
    Text currentvalue;
    std::optional<std::vector<std::string>> values;
    Text valueToSet;
    Text parm;
    std::int64_t settingType = 0;
    Text detailText;
};
