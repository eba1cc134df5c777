/*
 * Shows the settings start page: a header picture the user can replace, a row of three large
 * buttons and a list of entries. Two constant tables drive the buttons and the list; viewDidLoad
 * turns their keys into titles before the table reloads, and cellForRow, buildButtonRow and
 * didSelectRow then work by index into those tables. The badge and the header picture depend on
 * stored values: opening the install guide sets a flag that viewWillAppear reads to drop the
 * badge, and a picked picture is saved and read again by the next viewDidLoad.
 */
#include "settings/KSSettingRootTableViewController.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "app/KSAppShellHooks.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/KSWebHosts.h"
#include "foundation/DDUserData.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/QuickNoteView.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "link/KSCarCameraConnection.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"
#include "settings/FrequentlyAskedQuestionsViewController.h"
#include "settings/KSCarCameraAboutViewController.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSCarCameraWebViewController.h"
#include "link/KSSocketServer.h"
#include "platform/ui/GestureRecognizer.h"
#include "settings/GpsTestViewController.h"
#include "settings/KSCarCameraNewInstallGuidingViewController.h"
#include "settings/KSFeedBackViewController.h"

using namespace platform;

namespace {
const Color kTextColor = Color::white(0.3);

struct Entry {
    const char* key;
    const char* icon;
};
// The order is fixed: buildButtonRow gives these the tags 1 to 3, and clickCellButton chooses by
// tag. Moving an entry here without changing that method would put a title on another button's
// action.
constexpr Entry kRootButtons[] = {
    {"setting_recorder_setting", "icon_setting"}, {"setting_forum", "icon_forum"}, {"setting_common_problem", "icon_faq"}};

// The list's rows in order, each with what a tap on it does. A row without a key is never shown
// (the GPS test, a fifth row reached only by its index); such rows come after the shown ones.
struct RootRow {
    const char* key;
    const char* icon;
    void (*open)(KSSettingRootTableViewController& screen, TableView& table, IndexPath indexPath);
};
constexpr RootRow kRootRows[] = {
    {"setting_install_guide", "icon_gongju",
     [](KSSettingRootTableViewController& screen, TableView&, IndexPath) {
         if (auto* nav = screen.navigationController())
             nav->pushViewController(std::make_shared<KSCarCameraNewInstallGuidingViewController>(), true);
         // Ends the badge: viewWillAppear finds this flag set when the user comes back from the
         // guide.
         KSUserDefaultsUtils::saveBoolValue(true, KSCarCameraTabBarController::kHaveLoadInstallGuidingKey);
     }},
    {"setting_instructions", "icon_description",
     [](KSSettingRootTableViewController& screen, TableView& table, IndexPath indexPath) {
         // The instructions in the phone's language: Chinese first, then Korean, else English.
         auto page = std::make_shared<KSCarCameraWebViewController>();
         auto* cell = table.cellForRow(indexPath);
         page->setTitle(cell ? cell->textLabel().text() : Localization::string("setting_instructions"));
         std::string path = KSSystemInfoUtil::isChineseLanguage() ? "/zu_driving_recorder/guide.html"
                            : KSSystemInfoUtil::iskoreaLanguage() ? "/vururura/guide_kr.html"
                                                                  : "/vururura/guide_us.html";
         page->setWebURL(std::string("http://") + KSWebHosts::kWebSiteHost + path);
         if (auto* nav = screen.navigationController()) nav->pushViewController(page, true);
     }},
    {"setting_problem_feedback", "icon_edit",
     [](KSSettingRootTableViewController& screen, TableView&, IndexPath) {
         auto* nav = screen.navigationController();
         if (!nav) return;
         auto feedback = std::make_shared<KSFeedBackViewController>();
         feedback->setHidesBottomBarWhenPushed(true);
         nav->pushViewController(feedback, true);
     }},
    {"setting_about", "icon_info",
     [](KSSettingRootTableViewController& screen, TableView&, IndexPath) {
         if (auto* nav = screen.navigationController())
             nav->pushViewController(std::make_shared<KSCarCameraAboutViewController>(), true);
     }},
    {nullptr, nullptr,
     [](KSSettingRootTableViewController& screen, TableView&, IndexPath) {
         // The test screen opens only while the recorder's socket is connected; otherwise a short
         // note asks for the connection.
         if (!KSSocketServer::sharedSocketServer().isConnected()) {
             QuickNoteView::toasWithText(Localization::string("setting_connect_driving_recorder_first"));
         } else if (auto* nav = screen.navigationController()) {
             auto gps = std::make_shared<GpsTestViewController>();
             gps->setHidesBottomBarWhenPushed(true);
             nav->pushViewController(gps, true);
         }
     }},
};
// Gives 4, as the fifth row has no key. A plain count is enough only because rows without a key
// stand last: the same index then fits both kRootRows and strTitles_.
constexpr int kShownRows = static_cast<int>(
    std::count_if(std::begin(kRootRows), std::end(kRootRows), [](const RootRow& r) { return r.key != nullptr; }));
}  // namespace

void KSSettingRootTableViewController::installRootHooks() {
    KSAppShellHooks::shared().setting = [] { return std::make_shared<KSSettingRootTableViewController>(); };
}

void KSSettingRootTableViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    strButtonTitles_.clear();
    strTitles_.clear();
    for (const auto& b : kRootButtons) strButtonTitles_.push_back(Localization::string(b.key));
    for (const auto& r : kRootRows)
        if (r.key) strTitles_.push_back(Localization::string(r.key));

    auto title = make<Label>();
    title->setFont(Font::systemFont(16));
    title->setTextColor(Color::rgb255(29, 73, 123));
    title->setText(Localization::string("square_setting"));
    title->sizeToFit();
    navigationItem().setTitleView(title);

    // The header keeps the proportions of the bundle's picture whatever picture it shows.
    auto placeholder = Picture::named("body_bg_page.jpg");
    const double w = view().bounds().width();
    // For a view 375 wide, a picture of 750 by 400 gives a height of 200. Without a picture, or
    // with one of zero width, the height is half the width, here 187.5, which also avoids dividing
    // by zero.
    const double h = placeholder && placeholder->size().width > 0
                         ? w * placeholder->size().height / placeholder->size().width
                         : w / 2;
    mHeaderImageView_ = make<ImageView>(Rect(0, 0, w, h));
    mHeaderImageView_->setImage(placeholder);
    mHeaderImageView_->setContentMode(ContentMode::ScaleAspectFill);
    mHeaderImageView_->setClipsToBounds(true);
    mHeaderImageView_->setUserInteractionEnabled(true);
    // A stored picture replaces the bundle's only when its data can be decoded, so unreadable data
    // leaves the placeholder in view.
    if (auto png = DDUserData::sharedAPPConfig().settingHeaderImage())
        if (auto picture = Picture::fromData(*png, Screen::scale())) mHeaderImageView_->setImage(picture);
    mHeaderImageView_->setAccessibilityIdentifier("setting-header");
    // The screen owns the header and the header its recogniser, so a strong capture here would
    // close a cycle and neither would be released.
    std::weak_ptr<ViewController> weakHeader = weak_from_this();
    mHeaderImageView_->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weakHeader](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<KSSettingRootTableViewController>(weakHeader.lock()))
            self->singleTapHeaderImage();
    }));
    // Comes last because the cells built by the reload read the title lists filled above.
    if (tableView()) {
        tableView()->setTableHeaderView(mHeaderImageView_);
        tableView()->reloadData();
    }
}

void KSSettingRootTableViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    // cellForRow hands out a finished cell again without rebuilding it, so the badge has to be
    // taken off here once the flag is set.
    if (badgeImageView_ && tableView() && KSUserDefaultsUtils::boolValueWithKey(KSCarCameraTabBarController::kHaveLoadInstallGuidingKey)) {
        badgeImageView_->removeFromSuperview();
        badgeImageView_.reset();
        badgeIndexPath_.reset();
    }
}

int KSSettingRootTableViewController::numberOfRows(TableView&, int section) { return section == 0 ? 1 : kShownRows; }

// The button row is as high as buildButtonRow makes its buttons, a third of the table's width: 125
// for a width of 375.
std::optional<double> KSSettingRootTableViewController::heightForRow(TableView& table, IndexPath indexPath) {
    return indexPath.section == 0 ? table.bounds().width() / 3 : 44.0;
}

std::shared_ptr<TableViewCell> KSSettingRootTableViewController::cellForRow(TableView& table, IndexPath indexPath) {
    char id[48];
    // Each position has its own identifier, so a reused cell already has the right content and is
    // returned as it is. With a shared identifier the buttons and the badge could turn up in the
    // wrong row.
    std::snprintf(id, sizeof id, "section%d_row%d", indexPath.section, indexPath.row);
    if (auto cell = table.dequeueReusableCell(id)) return cell;
    auto cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, id);
    if (indexPath.section == 0) {
        buildButtonRow(*cell, table.bounds().width());
        return cell;
    }
    // An index outside the titles gets an empty cell; past this point the row is valid for
    // kRootRows as well.
    if (indexPath.row < 0 || indexPath.row >= static_cast<int>(strTitles_.size())) return cell;
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->imageView().setImage(Picture::named(kRootRows[indexPath.row].icon));
    cell->textLabel().setText(strTitles_[static_cast<std::size_t>(indexPath.row)]);
    cell->textLabel().setFont(Font::systemFont(16));
    cell->textLabel().setTextColor(kTextColor);
    cell->setAccessibilityIdentifier(std::string("setting-row-") + kRootRows[indexPath.row].key);
    // The install-guide entry carries the badge until the guide has been opened.
    if (!KSUserDefaultsUtils::boolValueWithKey(KSCarCameraTabBarController::kHaveLoadInstallGuidingKey) && indexPath.row == 0) {
        auto badge = make<ImageView>(Picture::named("tab_badge_image"));
        const double sw = Screen::bounds().width;
        // The centre lies 50/414 of the screen width in from the right: at 364 on a screen 414
        // wide. A cell with no height yet uses 22, half of the 44 that heightForRow gives.
        badge->setCenter({sw - sw * 50 / 414, cell->bounds().height() / 2 > 0 ? cell->bounds().height() / 2 : 22});
        badge->setTag(kBadgeTag);
        cell->addSubview(badge);
        badgeImageView_ = badge;
        badgeIndexPath_ = indexPath;
    }
    return cell;
}

void KSSettingRootTableViewController::buildButtonRow(TableViewCell& cell, double tableWidth) {
    cell.selectionStyle = TableViewCellSelectionStyle::None;
    cell.setBackgroundColor(Color::white(240.0 / 255.0));
    // Two gaps of 0.5 separate the three buttons, hence the 1 taken off: a table 376 wide gives b
    // = 125, with buttons at 0, 125.5 and 251, ending at 376. The cell's grey shows through the
    // gaps as thin lines.
    const double b = (tableWidth - 1) / 3, h = tableWidth / 3;
    const double scale = Screen::scale();
    std::weak_ptr<ViewController> weak = weak_from_this();
    for (int i = 0; i < 3; ++i) {
        auto button = make<Button>(ButtonType::Custom, Rect(i * (b + 0.5), 0, b, h));
        button->setTag(i + 1);
        button->setAccessibilityIdentifier(std::string("setting-button-") + kRootButtons[i].key);
        button->setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::whiteColor(), {b * scale, h * scale}));
        button->setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::white(0.9), {b * scale, h * scale}),
                                   StateHighlighted);
        auto label = make<Label>();
        label->setText(strButtonTitles_[static_cast<std::size_t>(i)]);
        label->setFont(Font::systemFont(16));
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setTextColor(kTextColor);
        label->sizeToFit();
        const double lh = label->frame().height();
        // The offset of 30 less the 20 of extra height leaves 10 below the label. With h = 125 and
        // lh = 20 it runs from 75 to 115.
        label->setFrame(Rect(0, h - lh - 30, b, lh + 20));
        button->addSubview(label);
        auto icon = make<ImageView>(Picture::named(kRootButtons[i].icon));
        const Size is = icon->frame().size;
        // The icon sits above the label with a gap of 15 on a screen 375 wide, scaled for other
        // widths. With the label's top at 75 and an icon 30 high, y is 30.
        icon->setFrame(Rect((b - is.width) / 2, label->frame().y() - 15 * Screen::bounds().width / 375 - is.height,
                            is.width, is.height));
        button->addSubview(icon);
        button->addAction(TouchUpInside, [weak](Control& c) {
            if (auto self = std::static_pointer_cast<KSSettingRootTableViewController>(weak.lock()))
                self->clickCellButton(static_cast<Button&>(c));
        });
        cell.contentView().addSubview(button);
    }
}

void KSSettingRootTableViewController::clickCellButton(Button& sender) {
    if (sender.tag() == 1) {
        // Needs both a stored value under the connection key and the phone on the camera's Wi-Fi;
        // if either is lacking, the user gets a note instead of the settings screen.
        if (!KSUserDefaultsUtils::valueWithKey(KSCarCameraConnection::kIsConnectKey).is_null() && KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) {
            if (auto* nav = navigationController()) nav->pushViewController(std::make_shared<KSCarCameraSettingController>(), true);
        } else {
            QuickNoteView::toasWithText(Localization::string("setting_connect_recorder"));
        }
    } else if (sender.tag() == 2) {
        auto page = std::make_shared<KSCarCameraWebViewController>();
        page->setTitle(Localization::string("setting_forum"));
        // True leads to the English pages of the web site, false to a board on the forum host.
        page->setWebURL(KSRequestManager::getCurrentCountryBySystemRegion()
                            ? std::string("http://") + KSWebHosts::kWebSiteHost + "/en/"
                            : std::string("http://") + KSWebHosts::kForumHost + "/forum.php?mod=forumdisplay&fid=54");
        if (auto* nav = navigationController()) nav->pushViewController(page, true);
    } else if (sender.tag() == 3) {
        if (auto* nav = navigationController())
            nav->pushViewController(std::make_shared<FrequentlyAskedQuestionsViewController>(), true);
    }
}

void KSSettingRootTableViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    table.deselectRow(indexPath, true);
    // Checked against the whole table, not kShownRows, so index 4 still reaches the row without a
    // key.
    if (indexPath.section != 1 || indexPath.row < 0 || indexPath.row >= static_cast<int>(std::size(kRootRows))) return;
    kRootRows[indexPath.row].open(*this, table, indexPath);
}

// Closes the camera settings once the phone is no longer on the camera's Wi-Fi. The whole stack is
// searched, since other screens may lie above the settings screen; popping to this screen removes
// them too.
void KSSettingRootTableViewController::baseNetworkDidChange() {
    if (KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) return;
    auto* nav = navigationController();
    if (!nav) return;
    for (const auto& vc : nav->viewControllers()) {
        if (!dynamic_cast<KSCarCameraSettingController*>(vc.get())) continue;
        nav->popToViewController(this, true);
        QuickNoteView::toasWithText(Localization::string("setting_phone_shut_connect_camera"));
        // Stops at once, since the pop may have changed the stack being walked.
        return;
    }
}

void KSSettingRootTableViewController::singleTapHeaderImage() {
    auto picker = std::make_shared<ImagePickerController>();
    picker->sourceType = ImagePickerController::SourceType::PhotoLibrary;
    // Editing has to stay on: the finish callback takes only the edited image.
    picker->allowsEditing = true;
    picker->barBackgroundImage = UIImageYYAdditions::imageWithColor(Color::rgb255(29, 73, 123), Size{1, 1});
    picker->barTintColor = Color::white(250.0 / 255.0);
    picker->delegate = std::dynamic_pointer_cast<ImagePickerControllerDelegate>(shared_from_this());
    presentViewController(picker, true);
}

// Anything but an edited image leaves the header and the stored record unchanged, yet the picker
// is dismissed in both cases.
void KSSettingRootTableViewController::imagePickerDidFinishPickingMediaWithInfo(ImagePickerController& picker,
                                                                                const ImagePickerInfo& info) {
    if (info.mediaType == ImagePickerInfo::kMediaTypeImage && info.editedImage) {
        if (mHeaderImageView_) mHeaderImageView_->setImage(info.editedImage);
        auto& record = DDUserData::sharedAPPConfig();
        // Stored as PNG data, which viewDidLoad turns back into a picture; savedata has to follow
        // so that the record it saves holds the new one.
        record.setSettingHeaderImage(info.editedImage->pngData());
        record.savedata();
    }
    picker.dismissViewController(true);
}
