#pragma once
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/TableViewCell.h"
#include "settings/KSCarCameraSettingTableViewCellDelegate.h"

class KSCarCameraSetting;

// One row of the camera settings table, drawn by the row's type: a switch, a value with or
// without a disclosure mark, a title with a mark, or a refresh icon. The firmware row marks a
// newer release the maker's server announced. A flip of the switch becomes a change request to
// the delegate. Main thread only.
class KSCarCameraSettingTableViewCell : public platform::TableViewCell {
public:
    static constexpr int kSwitchTag = 400;

    KSCarCameraSettingTableViewCell(platform::TableViewCellStyle style, std::string reuseIdentifier);

    const std::shared_ptr<KSCarCameraSetting>& carCamearSetting() const { return carCamearSetting_; }
    // Stores the row and redraws the cell for it (with null it only stores).
    void setCarCamearSetting(std::shared_ptr<KSCarCameraSetting> setting);
    // The switch's action: the row's valueToSet becomes the option of the new state, then the
    // delegate is told.
    void switchAction(platform::Control& sender);

    platform::Switch& switchButton() const { return *switchButton_; }
    std::weak_ptr<KSCarCameraSettingTableViewCellDelegate> delegate;

private:
    void showSetting();

    std::shared_ptr<platform::Switch> switchButton_;
    std::shared_ptr<KSCarCameraSetting> carCamearSetting_;
};
