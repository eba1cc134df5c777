/*
 * Plays a bundled clip in a loop behind a button that is made on demand. viewDidLoad creates the
 * player and its layer and registers two observers: one starts playback when the item becomes
 * ready, the other rewinds and plays again at each end. Both reach the controller through a weak
 * pointer, and the destructor takes them off the player. The button does not depend on the player;
 * it exists from the first call of bottomButton.
 */
#include "app/KSCarCameraFirstLaunchVideoViewController.h"

#include "foundation/UIDeviceDeviceInfo.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

using namespace platform;

namespace {
const Color kNormalGrey = Color::white(180.0 / 255.0);
const Color kHighlightedGrey = Color::white(90.0 / 255.0);
}  // namespace

// player_ is null when the view was never loaded. The layer and callers of player() share the
// player, so it can outlive this screen and has to be paused here.
KSCarCameraFirstLaunchVideoViewController::~KSCarCameraFirstLaunchVideoViewController() {
    if (player_) {
        player_->pause();
        player_->removeObserver(statusObserver_);
        player_->removeObserver(endObserver_);
    }
}

const char* KSCarCameraFirstLaunchVideoViewController::videoName() {
    return UIDeviceDeviceInfo::isIphone4Size() ? kVideoName4Size : kVideoName;
}

void KSCarCameraFirstLaunchVideoViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    view().setBackgroundColor(Color::blackColor());

    const auto path = Bundle::pathForResource(videoName(), "mp4");
    // A missing file is only logged: create still gets the bare file name, so the rest of the
    // set-up runs the same way.
    if (!path) Log::write(std::string("first-launch video: no bundle video ") + videoName() + ".mp4");
    player_ = MediaPlayer::create(path ? "file://" + *path : std::string(videoName()) + ".mp4");
    playerLayer_ = std::make_shared<PlayerLayer>();
    playerLayer_->player = player_;
    playerLayer_->setFrame(view().bounds());
    view().layer().addSublayer(playerLayer_);

    // The player keeps these callbacks and the controller keeps the player, so a strong capture
    // would form a cycle and the destructor would never run.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<KSCarCameraFirstLaunchVideoViewController>(weak.lock()); };
    statusObserver_ = player_->addStatusObserver([self](MediaPlayer::Status status) {
        if (auto s = self()) s->statusChanged(status);
    });
    endObserver_ = player_->addEndObserver([self] {
        if (auto s = self()) s->playbackFinished();
    });
    // A player that is ready at once reports no change.
    if (player_->status() == MediaPlayer::Status::ReadyToPlay) player_->play();
}

Button& KSCarCameraFirstLaunchVideoViewController::bottomButton() {
    // Later calls return the same button, so actions added by a caller stay in place.
    if (bottomButton_) return *bottomButton_;
    const Rect bounds = view().bounds();
    const double w = bounds.width(), h = bounds.height();
    // Margins of 20 at the sides and below: a 320 x 480 view gives Rect(20, 416, 280, 44).
    auto button = make<Button>(ButtonType::System, Rect(20, h - 44 - 20, w - 40, 44));
    button->layer().setBorderWidth(1.5);
    button->layer().setBorderColor(kNormalGrey);
    button->layer().setCornerRadius(5);
    button->setTitle(Localization::string("use_at_once"));
    button->titleLabel().setFont(Font::systemFont(18));
    button->setTitleColor(kNormalGrey);
    button->setTitleColor(kHighlightedGrey, StateHighlighted);
    button->setAccessibilityIdentifier("first-launch-video-button");
    // The actions work on the control they are handed and capture nothing, so the button holds no
    // reference to the controller.
    button->addAction(TouchDown | TouchDragEnter, [](Control& c) { highlightedBorderColor(static_cast<Button&>(c)); });
    button->addAction(TouchDragOutside, [](Control& c) { normalBorderColor(static_cast<Button&>(c)); });
    view().addSubview(button);
    bottomButton_ = button;
    return *bottomButton_;
}

void KSCarCameraFirstLaunchVideoViewController::highlightedBorderColor(Button& button) {
    button.layer().setBorderColor(kHighlightedGrey);
}

void KSCarCameraFirstLaunchVideoViewController::normalBorderColor(Button& button) {
    button.layer().setBorderColor(kNormalGrey);
}

void KSCarCameraFirstLaunchVideoViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    Application::shared().setStatusBarHidden(true);
}

void KSCarCameraFirstLaunchVideoViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    Application::shared().setStatusBarHidden(false);
}

void KSCarCameraFirstLaunchVideoViewController::playbackFinished() {
    if (!player_) return;
    player_->seek(0);
    player_->play();
}

// Other statuses are ignored, so a failed item leaves the black background and the button.
void KSCarCameraFirstLaunchVideoViewController::statusChanged(MediaPlayer::Status status) {
    if (status == MediaPlayer::Status::ReadyToPlay && player_) player_->play();
}
