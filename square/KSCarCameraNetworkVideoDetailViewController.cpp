/*
 * Connects the reports of a streaming media item to the base player screen. The observers put on
 * the item turn its status and property reports into observeValueForKeyPath() calls, which start
 * playback, ask about mobile data, move the buffer bar or turn the spinner. A periodic observer
 * drives tick(), which refreshes the slider and time labels. The player status and
 * mIsNeedResumePlay tie these paths to the alert and the share sheets: once itemFailed() has set
 * the status to not ready and cleared the flag, the later answers from those sheets no longer
 * start playback.
 */
#include "square/KSCarCameraNetworkVideoDetailViewController.h"

#include <cmath>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/TextValue.h"
#include "platform/ui/Activity.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "share/KSShareView.h"
#include "square/KSSquareFeed.h"

using namespace platform;

namespace {
using platform::L;
constexpr std::uint64_t kShareTypeWebPage = 2;
}  // namespace

KSCarCameraNetworkVideoDetailViewController::KSCarCameraNetworkVideoDetailViewController(std::string url) {
    setUrl(std::move(url));
}

// Missing values become empty strings. Title and share link are set before the push, so the screen
// has them when it appears. With a null nav the player is still made and returned, only not shown.
std::shared_ptr<KSCarCameraNetworkVideoDetailViewController> KSCarCameraNetworkVideoDetailViewController::pushOn(
    NavigationController* nav, const std::optional<std::string>& url, const std::optional<std::string>& title,
    const std::optional<std::string>& shareUrl) {
    auto player = std::make_shared<KSCarCameraNetworkVideoDetailViewController>(url.value_or(""));
    player->setTitle(title.value_or(""));
    player->setSquareShareURL(shareUrl.value_or(""));
    if (nav) nav->pushViewController(player, true);
    return player;
}

// The base runs first because the slider and background that take the new views come from it. Both
// views are null until this has run, which is why the code using them checks for that. The layout
// comes last, when both exist.
void KSCarCameraNetworkVideoDetailViewController::viewDidLoad() {
    KSCarCameraBaseVideoDetailViewController::viewDidLoad();
    barBufferProgressView_ = make<ProgressView>();
    barBufferProgressView_->setBackgroundColor(Color::clearColor());
    barBufferProgressView_->trackTintColor = Color::clearColor();
    barBufferProgressView_->progressTintColor = Color::white(1, 0.4);
    // Lies on top of the slider, so it must not take the touches meant for dragging.
    barBufferProgressView_->setUserInteractionEnabled(false);
    barBufferProgressView_->setAccessibilityIdentifier("player-buffer");
    if (auto slider = barProgressSlider()) slider->addSubview(barBufferProgressView_);
    waitingActivityView_ = make<ActivityIndicatorView>(ActivityIndicatorStyle::White);
    waitingActivityView_->setAccessibilityIdentifier("player-spinner");
    if (auto bg = bgView()) bg->addSubview(waitingActivityView_);
    layoutStreamingViews();
}

// Places the buffer bar in the slider's own coordinates and the spinner by the player layer's
// frame. Has to run again whenever either changes size.
void KSCarCameraNetworkVideoDetailViewController::layoutStreamingViews() {
    if (auto slider = barProgressSlider(); slider && barBufferProgressView_) {
        const Rect b = slider->bounds();
        // Leaves 2 points free at each end: a slider 200 wide and 30 high gives a bar 196 wide at
        // x 2, y 14. A slider narrower than 4 gives width 0, not a negative one.
        const double w = std::max(0.0, b.size.width - 4);
        barBufferProgressView_->setFrame(Rect(b.origin.x + (b.size.width - w) / 2, b.origin.y + b.size.height / 2 - 1, w, 2));
    }
    if (auto layer = playerLayer(); layer && waitingActivityView_) {
        const Rect f = layer->frame();
        waitingActivityView_->setCenter({f.size.width / 2, f.origin.y + f.size.height / 2});
    }
}

// Registers both observers and keeps their tokens for removal. The callbacks hold the screen
// weakly, so a report arriving after it is gone does nothing, and hold the item as a plain
// pointer, so that its own observers do not keep it alive.
void KSCarCameraNetworkVideoDetailViewController::addObserverToPlayerItem(const std::shared_ptr<MediaPlayer>& item) {
    if (!item) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    MediaPlayer* raw = item.get();
    itemObservers_.push_back(item->addStatusObserver([weak, raw](MediaPlayer::Status s) {
        // Turns the status into the number the "status" branch reads: 1 ready, 2 failed, 0 for
        // anything else, which that branch ignores.
        if (auto self = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(weak.lock()))
            self->observeValueForKeyPath("status", raw, {{"new", s == MediaPlayer::Status::ReadyToPlay ? 1 : s == MediaPlayer::Status::Failed ? 2 : 0}});
    }));
    itemObservers_.push_back(item->addPropertyObserver([weak, raw](const std::string& key) {
        auto self = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(weak.lock());
        if (!self) return;
        // Keys other than the two below travel with an empty object; for the loaded ranges the
        // receiver reads the values from the item itself.
        nlohmann::json change = nlohmann::json::object();
        if (key == MediaPlayer::kPlaybackBufferEmptyKey) change["new"] = raw->isPlaybackBufferEmpty();
        if (key == MediaPlayer::kPlaybackLikelyToKeepUpKey) change["new"] = raw->isPlaybackLikelyToKeepUp();
        self->observeValueForKeyPath(key, raw, change);
    }));
}

// Must be given the item the tokens came from. The list does not record which item that was, so
// the old item's observers have to go before a new item's are added. The tokens are forgotten even
// when item is null.
void KSCarCameraNetworkVideoDetailViewController::removeObserverFromPlayerItem(const std::shared_ptr<MediaPlayer>& item) {
    if (item)
        for (auto token : itemObservers_) item->removeObserver(token);
    itemObservers_.clear();
}

double KSCarCameraNetworkVideoDetailViewController::bufferProgress(const std::vector<MediaPlayer::TimeRange>& ranges,
                                                                   double duration) {
    if (!std::isfinite(duration) || duration <= 0) return 0;
    // Only the first range counts, so data loaded beyond a gap does not show. A range from 10
    // lasting 50 in a video of 200 gives 60 / 200 = 0.3.
    const MediaPlayer::TimeRange first = ranges.empty() ? MediaPlayer::TimeRange{} : ranges.front();
    const double end = first.start + first.duration;
    // Checked before the clamp, because std::clamp would let a NaN through to the bar.
    if (!std::isfinite(end)) return 0;
    return std::clamp(end / duration, 0.0, 1.0);
}

// Handles the streaming keys here and hands any other key to the base. The views may still be null
// when a report comes.
void KSCarCameraNetworkVideoDetailViewController::observeValueForKeyPath(const std::string& keyPath, MediaPlayer* object,
                                                                        const nlohmann::json& change) {
    if (keyPath == "status") {
        // value() throws on JSON that is not an object, so such a change reads as 0 and is
        // ignored.
        const int status = change.is_object() ? change.value("new", 0) : 0;
        if (status == 2) {
            itemFailed();
            return;
        }
        if (status != 1) return;
        // Set before the network is looked at: the screen leaves "not ready" even if nothing
        // starts by itself, and the warning's "continue" plays only when the status is no longer
        // "not ready".
        setPlayerStatus(kStatusPaused);
        switch (KSSquareFeed::networkStatus()) {
            case NetworkStatus::ViaWiFi:
                play();
                break;
            case NetworkStatus::ViaWWAN: {
                // Playback stays paused until alertViewClickedButtonAtIndex() gets the answer.
                alert_ = std::make_shared<AlertView>(L("app_tips"), L("look_video_will_use_more_4G"), L("app_continue"),
                                                     std::vector<std::string>{L("album_no")});
                alert_->delegate = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(shared_from_this());
                alert_->show();
                break;
            }
            // With any other network state nothing starts and no question is asked; the item just
            // stays paused.
            default:
                break;
        }
    } else if (keyPath == MediaPlayer::kLoadedTimeRangesKey) {
        if (object && barBufferProgressView_)
            barBufferProgressView_->setProgress(bufferProgress(object->loadedTimeRanges(), object->duration()), true);
    } else if (keyPath == MediaPlayer::kPlaybackBufferEmptyKey) {
        // A lost item waits for nothing: a stall its engine told late shows no spinner.
        if (waitingActivityView_ && !waitingActivityView_->isAnimating() && !isLost())
            waitingActivityView_->startAnimating();
    } else if (keyPath == MediaPlayer::kPlaybackLikelyToKeepUpKey) {
        // Only a turning spinner marks a stall to recover from, so a keep-up report without one
        // changes nothing.
        if (waitingActivityView_ && waitingActivityView_->isAnimating()) {
            waitingActivityView_->stopAnimating();
            // Only playback that was running goes on: not while the warning waits for an
            // answer, nor after the user paused.
            if (playerStatus() == kStatusPlaying) play();
        }
    } else {
        KSCarCameraBaseVideoDetailViewController::observeValueForKeyPath(keyPath, object, change);
    }
}

// Asks the item itself rather than the screen's player status, which is also "not ready" before
// loading. No item counts as not lost.
bool KSCarCameraNetworkVideoDetailViewController::isLost() const {
    return playerItem() && playerItem()->status() == MediaPlayer::Status::Failed;
}

void KSCarCameraNetworkVideoDetailViewController::itemFailed() {
    // Nothing moves that the user cannot stop, and nothing claims to play: the picture holds where
    // it is, the play buttons show the play image and stop answering, the slider takes no drag
    // and the spinner goes, as nothing more will come.
    pause();
    // Follows pause() so that "not ready" is the status that remains; the alert and the share
    // button both test for it.
    setPlayerStatus(kStatusNotReady);
    // The share sheet may be open when the item fails; with the flag cleared, closing it does not
    // start playback.
    mIsNeedResumePlay = false;
    if (auto slider = barProgressSlider()) slider->setEnabled(false);
    if (waitingActivityView_) waitingActivityView_->stopAnimating();
}

void KSCarCameraNetworkVideoDetailViewController::playbackFinished() {
    // A lost item stays as it stopped, its play buttons inactive.
    if (!isLost()) KSCarCameraBaseVideoDetailViewController::playbackFinished();
}

void KSCarCameraNetworkVideoDetailViewController::alertViewClickedButtonAtIndex(AlertView&, int index) {
    // Drops the screen's reference whichever button was pressed, so mobileDataAlert() returns null
    // from here on.
    alert_.reset();
    if (index == 0) {
        if (playerStatus() != kStatusNotReady) play();  // not an item that failed meanwhile
    } else if (index == 1) {
        if (auto* nav = navigationController()) nav->popViewController(true);
    }
}

// Asks for a call for each second of playback and keeps the token in mPlayerTimeObserver. The weak
// pointer keeps the observer from prolonging the screen's life.
void KSCarCameraNetworkVideoDetailViewController::addProgressObserver() {
    auto item = playerItem();
    if (!item) return;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Called as the video's own time moves on, so none comes while a stall holds the picture.
    mPlayerTimeObserver = item->addPeriodicTimeObserver(1.0, [weak](double time) {
        if (auto self = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(weak.lock()))
            self->tick(time);
    });
}

void KSCarCameraNetworkVideoDetailViewController::tick(double time) {
    auto item = playerItem();
    if (!item) return;
    // The duration of the item as it is now: unknown until loaded, and perhaps never for a stream.
    const auto texts = progressTexts(time, item->duration());
    if (auto slider = barProgressSlider()) slider->setValue(static_cast<float>(texts.sliderFraction));
    if (auto played = barTimePlayedLabel()) played->setText(texts.played);
    if (auto remaining = barTimeRemaindingLabel()) remaining->setText(texts.remaining);
    // Moving time proves that the stall is over. Unlike the keep-up branch this does not call
    // play().
    if (waitingActivityView_ && waitingActivityView_->isAnimating()) waitingActivityView_->stopAnimating();
}

void KSCarCameraNetworkVideoDetailViewController::viewTransition(Size size, double duration) {
    KSCarCameraBaseVideoDetailViewController::viewTransition(size, duration);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Laying out inside the animation block moves the bar and spinner along with the rest of the
    // transition instead of making them jump.
    View::animate(duration, [weak] {
        if (auto self = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(weak.lock()))
            self->layoutStreamingViews();
    });
}

void KSCarCameraNetworkVideoDetailViewController::clickShareButton(Button&) {
    // Recorded before pause(), which would otherwise hide that the video was running. A video
    // already paused gives false and stays paused after sharing.
    mIsNeedResumePlay = playerStatus() == kStatusPlaying;
    // An item not ready, or lost, has nothing playing, and its play buttons stay inactive.
    if (playerStatus() != kStatusNotReady) pause();
    // The sheet comes from shareInstance() rather than being made here, so link, texts and
    // delegate are all set again before each show.
    auto& sheet = KSShareView::shareInstance();
    sheet.setShareType(kShareTypeWebPage);
    sheet.setShareURL(squareShareURL_);
    sheet.setTitle(L("album_kestro_recorder_share"));
    sheet.setText(title());
    sheet.setLabelTitle(L("album_share_video"));
    sheet.setDelegate(std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(shared_from_this()));
    sheet.show();
}

void KSCarCameraNetworkVideoDetailViewController::shareViewCancelShare(KSShareView&) {
    // True only if the video was playing when sharing began and has not failed since.
    if (mIsNeedResumePlay) play();
}

void KSCarCameraNetworkVideoDetailViewController::shareViewMoreButtonClicked(KSShareView&) {
    // Without a share link the video's own address is shared instead. The first share sheet has no
    // such fallback and gets the link as it is, even empty.
    const std::string link = squareShareURL_.empty() ? url() : squareShareURL_;
    auto sheet = std::make_shared<ActivityViewController>(std::vector<ActivityItem>{ActivityURL{link}},
                                                          std::vector<std::shared_ptr<Activity>>{});
    sheet->excludedActivityTypes = {ActivityType::PostToWeibo};
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto resume = [weak] {
        auto self = std::static_pointer_cast<KSCarCameraNetworkVideoDetailViewController>(weak.lock());
        if (self && self->mIsNeedResumePlay) self->play();
    };
    // The older completion below system version 8, the newer one otherwise; both whatever the outcome.
    if (TextValue::doubleValue(Device::systemVersion()) < 8)
        sheet->completionHandler = [resume](std::optional<std::string>, bool) { resume(); };
    else
        sheet->completionWithItemsHandler = [resume](std::optional<std::string>, bool, const std::vector<ActivityItem>&,
                                                    std::optional<Error>) { resume(); };
    presentViewController(sheet, true);
}
