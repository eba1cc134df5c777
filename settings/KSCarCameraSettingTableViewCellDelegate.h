#pragma once
#include <memory>

class KSCarCameraSetting;
class KSCarCameraSettingTableViewCell;

// Told when the user flips a row's switch; the row's valueToSet already holds the new option.
class KSCarCameraSettingTableViewCellDelegate {
public:
    virtual ~KSCarCameraSettingTableViewCellDelegate() = default;
    virtual void onSwithChange(KSCarCameraSettingTableViewCell& cell, const std::shared_ptr<KSCarCameraSetting>& setting) = 0;
};
