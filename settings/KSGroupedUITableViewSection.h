#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Picture.h"

class KSCarCameraSetting;

// One section of the camera settings table: a title for its header, its rows in display order,
// and whether it shows them. Section types: 0 recording, 1 driver assistance, 3 equipment; a
// type-2 section would get a collapse switch in its header. Plain record, main thread only.
class KSGroupedUITableViewSection {
public:
    KSGroupedUITableViewSection(std::optional<std::string> title, platform::PicturePtr image);

    void addRecord(std::shared_ptr<KSCarCameraSetting> record);
    std::size_t getRecordNum() const { return records.size(); }

    bool isExpand = true;
    std::optional<std::string> title;
    std::vector<std::shared_ptr<KSCarCameraSetting>> records;
    platform::PicturePtr image;
    std::int64_t settingType = 0;
};
