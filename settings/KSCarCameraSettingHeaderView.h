#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "settings/KSCarCameraSettingHeaderViewDelegate.h"

class KSGroupedUITableViewSection;

// The header of a camera settings section: its title in light grey and, for a type-2 section
// only, a switch that collapses and expands it. A flip is reported with the state from before
// the flip, to which the switch returns until the table is rebuilt. Main thread only.
class KSCarCameraSettingHeaderView : public platform::View {
public:
    KSCarCameraSettingHeaderView(const platform::Rect& frame, std::int64_t viewType);

    void setSettingSection(std::shared_ptr<KSGroupedUITableViewSection> section);
    void headerViewSwitchValueChanged(platform::Control& sender);
    void layoutSubviews() override;

    bool canSwitch() const { return canSwitch_; }
    platform::Label& headerViewTitle() const { return *headerViewTitle_; }
    platform::Switch* headerViewSwitch() const { return headerViewSwitch_.get(); }
    platform::ImageView* headerViewIcon() const { return headerViewIcon_.get(); }
    std::int64_t settingType() const { return settingType_; }
    const std::shared_ptr<KSGroupedUITableViewSection>& settingSection() const { return settingSection_; }
    std::weak_ptr<KSCarCameraSettingHeaderViewDelegate> delegate;

private:
    void addSwitchForViewWithType(std::int64_t type);

    bool canSwitch_ = false;
    std::shared_ptr<platform::ImageView> headerViewIcon_;  // never created: no section has an icon
    std::shared_ptr<platform::Label> headerViewTitle_;
    std::shared_ptr<platform::Switch> headerViewSwitch_;
    std::int64_t settingType_ = 0;
    std::shared_ptr<KSGroupedUITableViewSection> settingSection_;
};
