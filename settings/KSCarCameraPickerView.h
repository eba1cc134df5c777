#pragma once
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PickerView.h"
#include "settings/KSCarCameraPickerViewDelegate.h"

class KSCarCameraSetting;

// The sheet that slides up from the bottom when a picker row of the camera settings is
// selected: the row's title, one wheel of its options and a confirm button. It reports a
// confirmed option when it differs from the one shown at opening, or when the row's value was
// none of the options (then any confirmed option is a change). The dimmed area cancels.
// Main thread only.
class KSCarCameraPickerView : public platform::Control,
                              public platform::PickerViewDataSource,
                              public platform::PickerViewDelegate {
public:
    static constexpr std::int64_t kNotFound = LLONG_MAX;
    static constexpr double kPanelHeight = 300;
    static constexpr double kAnimationDuration = 0.3;

    KSCarCameraPickerView(const platform::Rect& frame, std::shared_ptr<KSCarCameraSetting> setting);

    // The option shown at opening (kNotFound or negative: the first, and any confirmation counts).
    void setIndex(std::int64_t index) { index_ = index; }
    std::int64_t index() const { return index_; }
    std::int64_t selected() const { return selected_; }

    void showPicker();
    void btnDoneClick();
    void btnCancelClick();

    int numberOfComponents(platform::PickerView&) override { return 1; }
    int numberOfRows(platform::PickerView&, int component) override;
    std::string titleForRow(platform::PickerView&, int row, int component) override;
    void didSelectRow(platform::PickerView&, int row, int component) override;

    const std::shared_ptr<KSCarCameraSetting>& setting() const { return setting_; }
    platform::PickerView* pickerView() const { return pickerView_.get(); }
    platform::View* viewBottom() const { return viewBottom_.get(); }
    std::weak_ptr<KSCarCameraPickerViewDelegate> delegate;

private:
    void hide();

    std::shared_ptr<platform::View> viewBottom_;
    std::int64_t selected_ = 0;
    std::shared_ptr<platform::PickerView> pickerView_;
    std::shared_ptr<KSCarCameraSetting> setting_;
    std::vector<std::string> listOfItems_;
    std::int64_t index_ = 0;
    bool startedOffOptions_ = false;
    bool hiding_ = false;  // confirmed or cancelled: a second tap while it slides out does nothing
};
