/*
 * Plays one local video, library item or folder file, and handles its deletion and sharing on top
 * of the base player screen. The constructor turns the record into a URL. The status observer then
 * drives the screen: status 1 starts playback, and status 2 disables the controls and tags the
 * play button, which clickPlayButton reads later. Sharing and deleting both note whether the video
 * was playing before they pause it, and resume it only in that case. Blocks handed to other
 * objects hold the screen weakly, so it may go away while a sheet or a library request is pending.
 */
#include "album/KSCarCameraLocalVideoDetailViewController.h"

#include <filesystem>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "album/KSLocalAlbumMedia.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "foundation/ui/DDActionSheet.h"
#include "foundation/ui/DDAlertView.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/PercentEncoding.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Layer.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/Window.h"
#include "share/QQZoneActivity.h"

using namespace platform;

namespace {
using platform::L;

// The URL a record plays from: a library video's own URL, a folder file's file:// URL.
std::string urlOf(const KSLocalAlbumMedia* media) {
    if (!media) return {};
    // Type 1 reads the library asset; any other type is treated as a file with a local path.
    // Whatever is missing gives an empty URL.
    if (media->mediaType() == 1) return media->alAsset() ? media->alAsset()->url : std::string();
    if (media->localURL().empty()) return {};
    return "file://" + PercentEncoding::escape(media->localURL(), "-._~/:");
}

// The phone's system version as a number ("9.3" is 9.3; unreadable is 0).
double systemVersion() {
    // stod reads the leading number, so "9.3.1" gives 9.3, and it throws on text without one. The
    // resulting 0 makes clickShareButton take the branch for versions below 8.
    try {
        return std::stod(Device::systemVersion());
    } catch (...) {
        return 0;
    }
}

std::shared_ptr<ActivityViewController> activitySheet(const std::string& url,
                                                       std::vector<std::shared_ptr<Activity>> activities) {
    auto sheet = std::make_shared<ActivityViewController>(std::vector<ActivityItem>{ActivityURL{url}}, std::move(activities));
    sheet->excludedActivityTypes = {ActivityType::PostToWeibo};
    return sheet;
}
}  // namespace

KSCarCameraLocalVideoDetailViewController::KSCarCameraLocalVideoDetailViewController(std::shared_ptr<KSLocalAlbumMedia> media)
    : mediaInfo_(std::move(media)) {
    setUrl(urlOf(mediaInfo_.get()));
}

KSCarCameraLocalVideoDetailViewController::~KSCarCameraLocalVideoDetailViewController() {
    // The player can outlive the screen, so the observer is taken off here. During destruction the
    // call reaches this class's own override.
    if (player()) removeObserverFromPlayerItem(player());
}

void KSCarCameraLocalVideoDetailViewController::viewDidLoad() {
    KSCarCameraBaseVideoDetailViewController::viewDidLoad();
    setTitle(L("album_video_detail"));
    // The screen holds the bar item through its navigation item, so a strong capture in the
    // handler would keep the screen alive in a cycle.
    auto weak = weakSelf(this);
    auto trash = BarButtonItem::withImage(
        Picture::named("icon_delete_nor") ? Picture::named("icon_delete_nor")->withRenderingMode(Picture::RenderingMode::AlwaysOriginal)
                                          : nullptr,
        [weak] {
            if (auto self = weak.lock()) self->clickTrashItem();
        });
    navigationItem().setRightBarButtonItem(trash);
}

void KSCarCameraLocalVideoDetailViewController::addObserverToPlayerItem(const std::shared_ptr<MediaPlayer>& item) {
    if (!item) return;
    auto weak = weakSelf(this);
    // The player stores this callback, so capturing the shared_ptr would make the player own
    // itself. The raw pointer is only passed along as the observed object.
    MediaPlayer* raw = item.get();
    // There is room for one token only, so the observer of an earlier player has to be removed
    // before another is added, or its token is lost.
    statusObserver_ = item->addStatusObserver([weak, raw](MediaPlayer::Status status) {
        if (auto self = weak.lock()) self->observeValueForKeyPath("status", raw, {{"new", static_cast<int>(status)}});
    });
}

void KSCarCameraLocalVideoDetailViewController::removeObserverFromPlayerItem(const std::shared_ptr<MediaPlayer>& item) {
    if (item && statusObserver_) item->removeObserver(statusObserver_);
    // Zero means no observer, so a second removal does nothing.
    statusObserver_ = 0;
}

void KSCarCameraLocalVideoDetailViewController::observeValueForKeyPath(const std::string& keyPath, MediaPlayer* object,
                                                                       const nlohmann::json& change) {
    if (keyPath != "status") {
        KSCarCameraBaseVideoDetailViewController::observeValueForKeyPath(keyPath, object, change);
        return;
    }
    // A missing or non-integer "new" value counts as 0, which matches neither branch below and
    // changes nothing.
    const int status = change.is_object() && change.contains("new") && change["new"].is_number_integer()
                           ? change["new"].get<int>()
                           : 0;
    if (status == 1) {
        setPlayerStatus(kStatusPaused);
        play();
    } else if (status == 2) {
        shareButton()->setEnabled(false);
        fullScreenButton()->setEnabled(false);
        // From now on a press of the play button shows the alert again instead of reaching the
        // base class's playback.
        playButton()->setTag(kFailedPlayButtonTag);
        // The placeholder picture over the player.
        auto placeholder = std::make_shared<Layer>();
        // A sublayer's frame is in its parent's coordinates, so the origin is 0, 0 and only the
        // size comes from the player layer.
        placeholder->setFrame(Rect(0, 0, playerLayer()->bounds().width(), playerLayer()->bounds().height()));
        placeholder->setContents(Picture::named("video_background.jpg"));
        playerLayer()->addSublayer(placeholder);
        showCannotPlayAlert();
    }
}

void KSCarCameraLocalVideoDetailViewController::showCannotPlayAlert() {
    DDAlertView::alertViewWithTitle(L("app_tips"), UIDeviceDeviceInfo::platformInfo() + L("iphone_cannot_support_video_to_play"),
                                    {}, L("app_confirm"), {}, {})
        ->show();
}

void KSCarCameraLocalVideoDetailViewController::clickPlayButton(Button& sender) {
    if (sender.tag() == kFailedPlayButtonTag) {
        showCannotPlayAlert();
        return;
    }
    KSCarCameraBaseVideoDetailViewController::clickPlayButton(sender);
}

void KSCarCameraLocalVideoDetailViewController::clickShareButton(Button&) {
    // Read before pause(), which would otherwise hide whether the video had been playing. A video
    // the user had already paused stays paused after the sheet closes.
    const bool wasPlaying = playerStatus() == kStatusPlaying;
    pause();
    auto sheet = activitySheet(url(), {std::make_shared<QQZoneActivity>()});
    auto weak = weakSelf(this);
    auto resume = [weak, wasPlaying] {
        if (auto self = weak.lock(); self && wasPlaying) self->play();
    };
    // Phones before system version 8 call the older completion.
    if (systemVersion() < 8)
        sheet->completionHandler = [resume](std::optional<std::string>, bool) { resume(); };
    else
        sheet->completionWithItemsHandler = [resume](std::optional<std::string>, bool, const std::vector<ActivityItem>&,
                                                     std::optional<Error>) { resume(); };
    presentViewController(sheet, true);
}

void KSCarCameraLocalVideoDetailViewController::shareViewMoreButtonClicked(KSShareView&) {
    presentViewController(activitySheet(url(), {}), true);
}

void KSCarCameraLocalVideoDetailViewController::resumeIfNeeded() {
    if (mIsNeedResumePlay) play();
}

void KSCarCameraLocalVideoDetailViewController::clickTrashItem() {
    if (!mediaInfo_) return;
    // Saved before pausing, for resumeIfNeeded to use if the deletion is cancelled or fails.
    mIsNeedResumePlay = playerStatus() == kStatusPlaying;
    pause();
    auto weak = weakSelf(this);
    if (mediaInfo_->mediaType() == 1) {
        std::vector<PhotoAsset> assets;
        // A record without its asset sends an empty list, which the manager answers with false, so
        // the screen stays and playback resumes if it was running.
        if (mediaInfo_->alAsset()) assets.push_back(*mediaInfo_->alAsset());
        KSCarCameraLocalAlbumManager::shareInstance().deleteAlbumFileiOS8(
            assets, [weak](bool success, const std::optional<Error>&, const std::optional<PhotoAsset>&) {
                // The answer arrives later, on the main loop, where navigation is allowed; by then
                // the screen may already be gone.
                auto self = weak.lock();
                if (!self) return;
                if (success) {
                    if (auto* nav = self->navigationController()) nav->popViewController(true);
                } else {
                    self->resumeIfNeeded();
                }
            });
    } else if (mediaInfo_->mediaType() == 2) {
        auto* window = Application::shared().keyWindow();
        if (!window) return;
        // Copied so that the confirm block can delete the file and post the notification even if
        // the screen no longer exists.
        const std::string path = mediaInfo_->localURL();
        // The first block belongs to the cancel button and the second to the confirm button, each
        // placed before its label.
        auto sheet = DDActionSheet::actionSheetWithTitle(
            L("album_sure_delete_video"),
            [weak] {
                if (auto self = weak.lock()) self->resumeIfNeeded();
            },
            L("app_cancel"),
            [weak, path] {
                // Removal errors are ignored: the page reloads and the screen goes in any case.
                std::error_code ec;
                // The error_code overload does not throw for a file that is already gone or
                // locked, so the notification and the pop still follow.
                std::filesystem::remove(path, ec);
                NotificationCenter::defaultCenter().post(KSLocalAlbumMedia::kSandBoxFileChangeNotification);
                if (auto self = weak.lock())
                    if (auto* nav = self->navigationController()) nav->popViewController(true);
            },
            L("app_confirm"), {}, {});
        sheet->showInView(*window);
    }
}
