#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/screens/TableViewController.h"
#include "platform/ui/ImagePickerController.h"

namespace platform {
class Button;
class ImageView;
}  // namespace platform

// The settings tab's root screen (root of tab 3): a header picture, a row of three large
// buttons (camera settings, forum, frequent questions) and a list of four entries (install
// guide, instructions, feedback, about). The install-guide entry carries a badge until the
// user has opened it once, which also ends the tab bar's badge over this tab.
class KSSettingRootTableViewController : public TableViewController,
                                         public platform::ImagePickerControllerDelegate {
public:
    static constexpr int kBadgeTag = 3333;

    // Makes this screen the root of the tab bar's settings tab. The app calls it once at start-up.
    static void installRootHooks();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(platform::TableView&) override { return 2; }
    int numberOfRows(platform::TableView&, int section) override;
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath indexPath) override;
    std::optional<double> heightForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::optional<double> heightForHeader(platform::TableView&, int) override { return 20.0; }
    std::optional<double> heightForFooter(platform::TableView&, int section) override {
        return section == 0 ? 0.1 : 50.0;
    }
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    // The buttons of the first row, by tag: 1 camera settings (only while the camera is linked),
    // 2 the forum page of the region, 3 the frequent questions.
    void clickCellButton(platform::Button& sender);
    // Leaving the camera's Wi-Fi with the camera settings in the stack goes back here with a toast.
    void baseNetworkDidChange() override;
    // A tap on the header offers the phone's pictures to replace it.
    void singleTapHeaderImage();
    void imagePickerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                  const platform::ImagePickerInfo& info) override;

    const std::vector<std::string>& strButtonTitles() const { return strButtonTitles_; }
    const std::vector<std::string>& strTitles() const { return strTitles_; }
    platform::ImageView* badgeImageView() const { return badgeImageView_.get(); }
    platform::ImageView* headerImageView() const { return mHeaderImageView_.get(); }

private:
    void buildButtonRow(platform::TableViewCell& cell, double tableWidth);

    std::shared_ptr<platform::ImageView> mHeaderImageView_;
    std::vector<std::string> strButtonTitles_;
    std::vector<std::string> strTitles_;
    std::shared_ptr<platform::ImageView> badgeImageView_;
    std::optional<platform::IndexPath> badgeIndexPath_;
};
