#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/screens/DDBaseViewController.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "platform/ui/TableView.h"
#include "settings/KSCarCameraPickerViewDelegate.h"
#include "settings/KSCarCameraSettingHeaderViewDelegate.h"
#include "settings/KSCarCameraSettingTableViewCellDelegate.h"

class KSAdasTipsView;
class KSCarCameraPickerView;
class KSCarCameraSetting;
class KSGroupedUITableViewSection;

// The connected camera's settings: a grouped table of the camera's values, read once when the
// screen first appears (3014), each change sent through the camera's command set (a plain
// send, the chain that pauses recording, or the chain that keeps the resolution and driver
// assistance apart), format and factory reset behind a confirmation, and the firmware and
// camera Wi-Fi screens. Camera-bound; the tab bar is hidden while it is pushed. Main thread only.
//
// A chain that turned one setting off to turn another on reads all settings again after a
// failure too, so the table never shows a value the camera does not hold.
class KSCarCameraSettingController : public DDBaseViewController,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate,
                                     public KSHTTPCommandServerDelegate,
                                     public KSCarCameraSettingHeaderViewDelegate,
                                     public KSCarCameraSettingTableViewCellDelegate,
                                     public KSCarCameraPickerViewDelegate {
public:
    static constexpr const char* kCellIdentifier = "CarCameraSettingCell";

    KSCarCameraSettingController();
    ~KSCarCameraSettingController() override;

    bool isCameraBoundScreen() const override { return true; }

    // Lets the UI kit's screens that offer the camera settings (the paged container and the
    // live view) make this screen; the app calls it at start-up.
    static void installBaseScreenHook();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    int numberOfSections(platform::TableView&) override;
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::shared_ptr<platform::View> viewForHeader(platform::TableView& table, int section) override;
    std::shared_ptr<platform::View> viewForFooter(platform::TableView& table, int section) override;
    std::optional<double> heightForHeader(platform::TableView&, int) override { return 40.0; }
    std::optional<double> heightForFooter(platform::TableView&, int) override { return 20.0; }
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    void baseConnectCameraFailed() override;

    void onSwithChange(KSCarCameraSettingTableViewCell& cell, const std::shared_ptr<KSCarCameraSetting>& setting) override;
    void showPickerView(KSCarCameraPickerView& sheet, const std::shared_ptr<KSCarCameraSetting>& setting) override;
    void setSettingFaild();
    void getAllSettingAndRefUI();
    void headerViewSwitchButtonValueChanged(bool value, std::int64_t headerViewType) override;
    void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpRequestFaild(KSHTTPCommandSever&, long) override {}
    void setSettingDisplayWithResult(const nlohmann::json& result);
    // The answer of a sent setting: the waiting overlay goes and the table shows the answer.
    std::function<void(const nlohmann::json&)> settingShown();

    const std::vector<std::shared_ptr<KSGroupedUITableViewSection>>& settingArray() const { return settingArray_; }
    void setSettingArray(std::vector<std::shared_ptr<KSGroupedUITableViewSection>> sections);
    platform::TableView* settingGroupedTableView() const { return settingGroupedTableView_.get(); }
    const std::shared_ptr<KSCarCameraPickerView>& pickerView() const { return pickerView_; }
    const std::shared_ptr<KSAdasTipsView>& adasTipView() const { return adasTipView_; }
    bool isNeedRefData() const { return isNeedRefData_; }

private:
    std::shared_ptr<KSCarCameraSetting> rowWithParm(const std::string& parm) const;
    void selectFirmwareRow();
    void confirmAction(const std::shared_ptr<KSCarCameraSetting>& row);
    void reload();

    bool isNeedRefData_ = true;
    std::vector<std::shared_ptr<KSGroupedUITableViewSection>> settingArray_;
    std::shared_ptr<platform::TableView> settingGroupedTableView_;
    std::shared_ptr<KSCarCameraPickerView> pickerView_;
    std::shared_ptr<KSAdasTipsView> adasTipView_;
};
