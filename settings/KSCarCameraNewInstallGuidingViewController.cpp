/*
 * Lists two guides and plays the region's installation video on request. Selecting a row pushes a
 * paged guide whose type comes from a small table, while playView checks the network before it
 * hands over to showVideoViewController. On system 8 and later one player is kept for the screen's
 * lifetime and restarted for each request; its status observer starts the first playback once the
 * media is ready.
 */
#include "settings/KSCarCameraNewInstallGuidingViewController.h"

#include <cstdlib>

#include "foundation/ui/UIImageYYAdditions.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/net/NetworkStatusMonitor.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/MoviePlayerViewController.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/PlayerViewController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "settings/KSGuidingViewController.h"

using namespace platform;

namespace {
// The key does double duty: it looks up the row's title and ends the cell's accessibility
// identifier.
struct Row {
    const char* key;
    int guideType;
};
// Indexed by table row, so the order here is the order on screen. The count of 2 is repeated in
// numberOfRows, cellForRow and didSelectRow; a new entry has to change all of them.
constexpr Row kRows[] = {{"setting_install_guiding", 3}, {"setting_adas_use_tutorial", 2}};
}  // namespace

KSCarCameraNewInstallGuidingViewController::KSCarCameraNewInstallGuidingViewController() {
    setHidesBottomBarWhenPushed(true);
}

// The token has meaning only once a player exists, hence the single check for both. Pausing
// matters because a player screen may still share the player and would otherwise keep it running.
KSCarCameraNewInstallGuidingViewController::~KSCarCameraNewInstallGuidingViewController() {
    if (player_) {
        player_->pause();
        player_->removeObserver(statusToken_);
    }
}

// A true answer selects the world address and false the Chinese one, which the function's name
// does not tell.
std::string KSCarCameraNewInstallGuidingViewController::guideVideoUrl() {
    return KSRequestManager::getCurrentCountryBySystemRegion() ? kWorldGuideVideoUrl : kChinaGuideVideoUrl;
}

void KSCarCameraNewInstallGuidingViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    baseSetDefaultNavLeftButtonIsBack();
    if (auto item = baseButtonItemLeft(); item && item->customView) item->customView->setAccessibilityIdentifier("install-guide-back");
    baseInteractivePopGestureRecognizerEnable(false);
    setTitle(Localization::string("setting_install_guide"));
    // The title and back button are already set, so without a table only the header and the reload
    // are skipped.
    if (!tableView()) return;
    auto picture = Picture::named("install_header_pic");
    const double w = tableView()->bounds().width();
    // A missing picture gives an empty header, never a division by its width.
    const double h = picture && picture->size().width > 0 ? w * picture->size().height / picture->size().width : 0;
    auto header = make<ImageView>(Rect(0, 0, w, h));
    header->setImage(picture);
    tableView()->setTableHeaderView(header);
    tableView()->reloadData();
}

void KSCarCameraNewInstallGuidingViewController::viewWillAppear(bool animated) {
    TableViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        // No picture (a clear one: nothing would fall back to the bars' common picture): the
        // bar shows its tint, the app's blue.
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::clearColor(), Size(1, 1)));
    }
}

std::shared_ptr<TableViewCell> KSCarCameraNewInstallGuidingViewController::cellForRow(TableView& table,
                                                                                      IndexPath indexPath) {
    auto cell = table.dequeueReusableCell("reuseIdentifier");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "reuseIdentifier");
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    if (indexPath.row >= 0 && indexPath.row < 2) {
        cell->textLabel().setText(Localization::string(kRows[indexPath.row].key));
        cell->setAccessibilityIdentifier(std::string("install-guide-row-") + kRows[indexPath.row].key);
    }
    return cell;
}

void KSCarCameraNewInstallGuidingViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    if (indexPath.row >= 0 && indexPath.row < 2) {
        auto guide = std::make_shared<KSGuidingViewController>();
        guide->setHidesBottomBarWhenPushed(true);
        // Set before the push, so the guide already knows its type when its view loads.
        guide->setGuideType(kRows[indexPath.row].guideType);
        if (auto* nav = navigationController()) nav->pushViewController(guide, true);
    }
    // Runs for an unknown row too, so no row stays highlighted.
    table.deselectRow(indexPath, true);
}

void KSCarCameraNewInstallGuidingViewController::playView(KSInstallGuidingView&) {
    const auto status = NetworkStatusMonitor::shared().status();
    if (status == NetworkStatus::NotReachable) {
        QuickNoteView::toastInView(view(), Localization::string("square_no_network"));
        return;
    }
    if (status == NetworkStatus::ViaWiFi) {
        showVideoViewController();
        return;
    }
    if (status == NetworkStatus::ViaWWAN) {
        auto weak = weakSelf(this);
        // Cancelling needs no work because nothing has been loaded or presented yet, so its
        // handler is null. Only the continue button leads to the video.
        DDAlertView::alertViewWithTitle(Localization::string("app_tips"),
                                        Localization::string("look_video_will_use_more_4G"), nullptr,
                                        Localization::string("app_cancel"),
                                        [weak](int) {
                                            if (auto self = weak.lock()) self->showVideoViewController();
                                        },
                                        {Localization::string("app_continue")})
            ->show();
    }
}

void KSCarCameraNewInstallGuidingViewController::showVideoViewController() {
    const std::string url = guideVideoUrl();
    // The number is read from the front of the version text, so "10.3.1" becomes 10.3 and passes;
    // comparing the texts would place "10" before "8".
    if (std::atof(Device::systemVersion().c_str()) >= 8.0) {
        // The address matters only when the player is first made. A later request rewinds that
        // same player, even if the region has changed since.
        if (player_) {
            player_->seek(0);
            player_->play();
        } else {
            player_ = MediaPlayer::create(url);
            auto weak = weakSelf(this);
            // The screen owns the player and the player keeps this block, so a strong capture
            // would be a cycle in which neither is freed.
            statusToken_ = player_->addStatusObserver([weak](MediaPlayer::Status s) {
                if (auto self = weak.lock()) self->observeStatus(s);
            });
            // A player that is ready at once reports no change.
            if (player_->status() == MediaPlayer::Status::ReadyToPlay) player_->play();
        }
        // Each request gets a new player screen around the shared player.
        auto screen = std::make_shared<PlayerViewController>();
        screen->setPlayer(player_);
        presentViewController(screen, true);
        return;
    }
    // Older systems get a new movie screen each time; player_ stays null, so the destructor has
    // nothing to undo.
    auto movie = std::make_shared<MoviePlayerViewController>(url);
    presentViewController(movie, true);
    movie->play();
}

void KSCarCameraNewInstallGuidingViewController::observeStatus(MediaPlayer::Status status) {
    if (status == MediaPlayer::Status::ReadyToPlay && player_) player_->play();
}
