/*
 * Plays one video in two layouts: an upright one with the picture above a bar and buttons, and a
 * full-screen one turned on its side. viewDidLoad builds the views and the player, then registers
 * the observers that feed the labels and the slider. A change of orientation or a full-screen
 * button leads to transFormPlayer, which turns bgView_ and hands its new size to viewTransition;
 * that size, wider than tall or not, decides the layout. play and pause keep playerStatus_ and the
 * button images in step, while a slider drag pauses the player without touching either. The
 * callbacks registered with controls, observers and the run loop hold the controller weakly.
 */
#include "player/KSCarCameraBaseVideoDetailViewController.h"

#include <numbers>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
constexpr const char* kHideBarKey = "hideBar";
constexpr double kNavBarHeight = 30;

// With a null highlighted name the button has its normal picture alone, as the bar's play button
// does until setPlayImages gives it both.
std::shared_ptr<Button> imageButton(const char* normal, const char* highlighted) {
    auto button = std::make_shared<Button>(ButtonType::Custom);
    button->setImage(Picture::named(normal));
    if (highlighted) button->setImage(Picture::named(highlighted), StateHighlighted);
    return button;
}

// A missing picture counts as zero by zero, so the layout sums still work and the button merely
// takes no room.
Size imageSize(const char* name) {
    auto picture = Picture::named(name);
    return picture ? picture->size() : Size{};
}

// shared_from_this yields a base class pointer, hence the cast. It needs a controller already
// owned by a shared_ptr, so this must not be called from the constructor or the destructor.
template <class T>
std::weak_ptr<T> weakOf(T* self) {
    return std::static_pointer_cast<T>(self->shared_from_this());
}
}  // namespace

KSCarCameraBaseVideoDetailViewController::KSCarCameraBaseVideoDetailViewController() {
    setHidesBottomBarWhenPushed(true);
}

// player_ is empty when the view was not loaded, so the notification centre is cleaned up outside
// that branch as well. The time observer is still set here if viewWillDisappear has not run, and
// cancelPerforms drops a pending hideBar.
KSCarCameraBaseVideoDetailViewController::~KSCarCameraBaseVideoDetailViewController() {
    if (player_) {
        player_->pause();
        removeNotification();
        removeObserverFromPlayerItem(player_);
    }
    NotificationCenter::defaultCenter().removeObserver(this, Application::DidBecomeActiveNotification);
    NotificationCenter::defaultCenter().removeObserver(this, Application::WillResignActiveNotification);
    observeOrientation(false);
    if (mPlayerTimeObserver && player_) player_->removeObserver(*mPlayerTimeObserver);
    RunLoop::main().cancelPerforms(this);
}

// The order matters: the origin frames are set before the controls that are measured against them,
// and the labels and the slider exist before addProgressObserver registers the callback that
// writes to them.
void KSCarCameraBaseVideoDetailViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    baseSetDefaultNavLeftButtonIsBack();
    baseInteractivePopGestureRecognizerEnable(false);
    view().setBackgroundColor(Color::rgb255(28, 28, 28));
    const Rect bounds = view().bounds();
    const double W = bounds.width(), H = bounds.height();

    bgView_ = std::make_shared<View>(bounds);
    bgView_->setAccessibilityIdentifier("player.background");
    view().addSubview(bgView_);

    player_ = MediaPlayer::create(url_);
    playerLayer_ = std::make_shared<PlayerLayer>();
    playerLayer_->player = player_;
    // A 16:9 picture whose bottom edge is the screen's middle line.
    mPlayerOriginFrame = Rect(0, H / 2 - 9 * W / 16, W, 9 * W / 16);
    // In a view of 320 by 480 the frame is (0, 60, 320, 180): 9 * 320 / 16 is 180, and 240 - 180
    // is 60. The member is kept so that viewTransition can put the picture back after full screen.
    playerLayer_->setFrame(mPlayerOriginFrame);
    bgView_->layer().addSublayer(playerLayer_);

    // Starts 40 points below the middle line, so at y 280 in a view 480 high. viewTransition
    // restores this frame when full screen ends.
    mBottomOriginFrame = Rect(0, H / 2 + 40, W, 60);
    bottomBarView_ = std::make_shared<View>(mBottomOriginFrame);
    bottomBarView_->setAccessibilityIdentifier("player.bottomBar");
    bgView_->addSubview(bottomBarView_);

    addCentreButtons();
    addBottomBarControls();
    addProgressObserver();
    addNotification();
    addObserverToPlayerItem(player_);

    auto weak = weakOf(this);
    // Sits on the root view, around all the controls. Window::sendTouch withholds a tap that lands
    // on an enabled control from recognisers outside it, so pressing a button does not also toggle
    // the bars.
    view().addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = weak.lock()) self->singleTap();
    }));

    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(this, Application::DidBecomeActiveNotification, [weak](const Notification&) {
        if (auto self = weak.lock()) self->recvAppDidBecomeActiveNotification();
    });
    // Turning the device is ignored while the application is inactive; the handler above starts
    // the observation again when it becomes active.
    center.addObserver(this, Application::WillResignActiveNotification, [weak](const Notification&) {
        if (auto self = weak.lock()) self->recvAppWillResignActiveNotification();
    });
    observeOrientation(true);
}

// The play button at the middle, with the share button left of it and the full-screen button
// right of it.
void KSCarCameraBaseVideoDetailViewController::addCentreButtons() {
    const double W = view().bounds().width(), H = view().bounds().height();
    auto weak = weakOf(this);
    playButton_ = imageButton("icon_play", "icon_play_pre");
    const Size playSize = imageSize("icon_play");
    // The bottom bar ends at H / 2 + 100, which leaves 44 points between it and this button. In a
    // view 480 high the bar ends at 340 and the button starts at 384.
    playButton_->setFrame(Rect((W - playSize.width) / 2, H / 2 + 144, playSize.width, playSize.height));
    playButton_->setAccessibilityIdentifier("player.play");
    playButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->clickPlayButton(static_cast<Button&>(c));
    });
    bgView_->addSubview(playButton_);

    shareButton_ = imageButton("icon_share_nor", "icon_share_pre");
    const Size shareSize = imageSize("icon_share_nor");
    // Placed from the play button's frame, which must therefore be set first: 50 points to its
    // left and centred on the same horizontal line.
    shareButton_->setFrame(Rect(playButton_->frame().minX() - 50 - shareSize.width,
                                playButton_->frame().midY() - shareSize.height / 2, shareSize.width, shareSize.height));
    shareButton_->setAccessibilityIdentifier("player.share");
    shareButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->clickShareButton(static_cast<Button&>(c));
    });
    bgView_->addSubview(shareButton_);

    fullScreenButton_ = imageButton("icon_full_screen_nor", "icon_full_screen_pre");
    const Size fullSize = imageSize("icon_full_screen_nor");
    fullScreenButton_->setFrame(Rect(playButton_->frame().maxX() + 50, playButton_->frame().midY() - fullSize.height / 2,
                                     fullSize.width, fullSize.height));
    fullScreenButton_->setAccessibilityIdentifier("player.fullScreen");
    fullScreenButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->clickFullScreenButton(static_cast<Button&>(c));
    });
    bgView_->addSubview(fullScreenButton_);
}

// The bottom bar's time labels and progress slider, and the buttons it takes in full screen.
void KSCarCameraBaseVideoDetailViewController::addBottomBarControls() {
    const double W = view().bounds().width();
    auto weak = weakOf(this);
    // Both labels are sized to the text "00:00" and keep that size, so the bar's layout does not
    // shift as the time runs; a longer time is shrunk to fit instead.
    auto timeLabel = [](const char* id) {
        auto label = std::make_shared<Label>();
        label->setBackgroundColor(Color::clearColor());
        label->setFont(Font::systemFont(12));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setText("00:00");
        label->sizeToFit();
        label->setTextColor(Color::whiteColor());
        label->setTextAlignment(TextAlignment::Center);
        label->setAccessibilityIdentifier(id);
        return label;
    };
    barTimePlayedLabel_ = timeLabel("player.played");
    barTimeRemaindingLabel_ = timeLabel("player.remaining");
    // One size serves both labels, since they were measured with the same text and font.
    const Size labelSize = barTimePlayedLabel_->frame().size;
    const double labelY = (mBottomOriginFrame.height() - labelSize.height) / 2;
    barTimePlayedLabel_->setFrame(Rect(5, labelY, labelSize.width, labelSize.height));
    barTimeRemaindingLabel_->setFrame(Rect(W - 5 - labelSize.width, labelY, labelSize.width, labelSize.height));
    bottomBarView_->addSubview(barTimePlayedLabel_);
    bottomBarView_->addSubview(barTimeRemaindingLabel_);

    // This button and the exit button are made here but not added to the bar; viewTransition adds
    // them for full screen and takes them out again afterwards.
    barPlayButton_ = imageButton("icon_play", nullptr);
    barPlayButton_->setAccessibilityIdentifier("player.barPlay");
    barPlayButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->clickPlayButton(static_cast<Button&>(c));
    });
    barExitFullScreenButton_ = imageButton("ic_fullscreen_exit_nor_", "ic_fullscreen_exit_pre_");
    barExitFullScreenButton_->setAccessibilityIdentifier("player.exitFullScreen");
    barExitFullScreenButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->clickExitFullScreenButton(static_cast<Button&>(c));
    });

    barProgressSlider_ = std::make_shared<Slider>();
    barProgressSlider_->setBackgroundColor(Color::clearColor());
    barProgressSlider_->thumbImage = Picture::named("ic_point_");
    barProgressSlider_->minimumTrackTintColor = Color::whiteColor();
    barProgressSlider_->minimumValue = 0;
    barProgressSlider_->maximumValue = 1;
    barProgressSlider_->continuous = true;
    barProgressSlider_->setAccessibilityIdentifier("player.slider");
    barProgressSlider_->addAction(TouchDown, [weak](Control& c) {
        if (auto self = weak.lock()) self->swipeProgressSliderStart(static_cast<Slider&>(c));
    });
    // All three events end a drag. If one were left out, a drag ending that way would not reach
    // swipeProgressSliderEnd, and a video that had been playing would stay paused.
    barProgressSlider_->addAction(TouchUpInside | TouchUpOutside | TouchCancel, [weak](Control& c) {
        if (auto self = weak.lock()) self->swipeProgressSliderEnd(static_cast<Slider&>(c));
    });
    barProgressSlider_->addAction(ValueChanged, [weak](Control& c) {
        if (auto self = weak.lock()) self->swipeProgressSlider(static_cast<Slider&>(c));
    });
    const Rect played = barTimePlayedLabel_->frame(), remaining = barTimeRemaindingLabel_->frame();
    // Fills the space between the labels with a gap of 5 on both sides. With W 320 and labels 34
    // wide, the played label ends at 39 and the remaining one starts at 281, so the slider starts
    // at 44 and is 232 wide.
    mBarSliderOriginFrame = Rect(played.maxX() + 5, played.minY(), remaining.minX() - 5 - (played.maxX() + 5), played.height());
    barProgressSlider_->setFrame(mBarSliderOriginFrame);
    bottomBarView_->addSubview(barProgressSlider_);
}

// Removes the earlier registration first, so turning it on twice, as viewDidLoad and then the
// activation handler do, leaves one observer.
void KSCarCameraBaseVideoDetailViewController::observeOrientation(bool on) {
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, Device::kOrientationDidChangeNotification);
    // Must come before weakOf: the destructor calls this with false, when no shared pointer to the
    // controller can be made any more.
    if (!on) return;
    auto weak = weakOf(this);
    center.addObserver(this, Device::kOrientationDidChangeNotification, [weak](const Notification&) {
        if (auto self = weak.lock()) self->recvDeviceOrientationChangeNotify();
    });
}

void KSCarCameraBaseVideoDetailViewController::recvAppDidBecomeActiveNotification() { observeOrientation(true); }

void KSCarCameraBaseVideoDetailViewController::recvAppWillResignActiveNotification() { observeOrientation(false); }

// The orientation goes on as a plain number; transFormPlayer acts on 1, 3 and 4 and leaves the
// screen as it is for other values.
void KSCarCameraBaseVideoDetailViewController::recvDeviceOrientationChangeNotify() {
    transFormPlayer(static_cast<int>(Device::orientation()));
}

void KSCarCameraBaseVideoDetailViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    // Resetting the token keeps the destructor from removing the same observer again.
    if (mPlayerTimeObserver) {
        if (player_) player_->removeObserver(*mPlayerTimeObserver);
        mPlayerTimeObserver.reset();
    }
    // Undoes what this screen did to shared bars: full screen hides the status bar, and
    // viewWillAppear made the navigation bar translucent.
    Application::shared().setStatusBarHidden(false, StatusBarAnimation::None);
    if (auto* nav = navigationController()) nav->navigationBar().setTranslucent(mNavTranslucent);
}

void KSCarCameraBaseVideoDetailViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        // A clear bar over the dark screen; the next screen sets its own.
        nav->navigationBar().setBackgroundImage(Picture::make(Image(1, 1)));
        // Read before the next line overwrites it, so that viewWillDisappear can give the bar its
        // former setting back.
        mNavTranslucent = nav->navigationBar().isTranslucent();
        nav->navigationBar().setTranslucent(true);
    }
}

// The upright and the full-screen play button change together, so the one that is out of sight
// already has the right picture when the layout switches. A button not yet made is skipped.
void KSCarCameraBaseVideoDetailViewController::setPlayImages(const char* normal, const char* highlighted) {
    for (const auto& button : {playButton_, barPlayButton_}) {
        if (!button) continue;
        button->setImage(Picture::named(normal));
        button->setImage(Picture::named(highlighted), StateHighlighted);
    }
}

// Sets the player, the status and the images in one go. clickPlayButton decides by playerStatus_,
// so starting the player without this method would leave the next press acting on a stale status.
void KSCarCameraBaseVideoDetailViewController::play() {
    if (player_) player_->play();
    playerStatus_ = kStatusPlaying;
    setPlayImages("icon_stop", "icon_stop_pre");
}

void KSCarCameraBaseVideoDetailViewController::pause() {
    if (player_) player_->pause();
    playerStatus_ = kStatusPaused;
    setPlayImages("icon_play", "icon_play_pre");
}

void KSCarCameraBaseVideoDetailViewController::swipeProgressSlider(Slider& sender) {
    if (!player_) return;
    const double range = sender.maximumValue - sender.minimumValue;
    // Written as a negation so that a range that is not a number is refused along with zero and
    // negative ones; the division below needs a positive range.
    if (!(range > 0)) return;
    // The slider's place is turned into a fraction: on the 0 to 1 slider, the value 0.25 asks for
    // a quarter of the duration. When seekSeconds gives no value, the player stays where it is.
    if (auto seconds = seekSeconds((sender.value() - sender.minimumValue) / range, player_->duration()))
        player_->seek(*seconds);
}

// The hide timer is stopped so that the bars do not slide away under the finger. Whether the video
// was playing is remembered for swipeProgressSliderEnd.
void KSCarCameraBaseVideoDetailViewController::swipeProgressSliderStart(Slider&) {
    cancelHideBar();
    if (playerStatus_ == kStatusPlaying) {
        mIsNeedResumePlay = true;
        // Paused for the drag only: the status and the buttons stay as they are.
        if (player_) player_->pause();
    } else {
        mIsNeedResumePlay = false;
    }
}

// Playback resumes only if the drag interrupted it. In full screen with the bars up, singleTap
// then slides them away, their timer having been cancelled when the drag began; in the upright
// layout it returns at once.
void KSCarCameraBaseVideoDetailViewController::swipeProgressSliderEnd(Slider&) {
    if (mIsNeedResumePlay) play();
    singleTap();
}

// A status other than paused or playing makes the press do nothing.
void KSCarCameraBaseVideoDetailViewController::clickPlayButton(Button&) {
    if (playerStatus_ == kStatusPaused)
        play();
    else if (playerStatus_ == kStatusPlaying)
        pause();
}

void KSCarCameraBaseVideoDetailViewController::shareViewMoreButtonClicked(KSShareView&) {}

void KSCarCameraBaseVideoDetailViewController::clickShareButton(Button&) {}

// With the device in LandscapeRight the picture takes orientation 4; otherwise, upright included,
// it takes 3.
void KSCarCameraBaseVideoDetailViewController::clickFullScreenButton(Button&) {
    transFormPlayer(Device::orientation() == DeviceOrientation::LandscapeRight ? 4 : 3);
}

void KSCarCameraBaseVideoDetailViewController::clickExitFullScreenButton(Button&) { transFormPlayer(1); }

// The call is filed under this object and kHideBarKey, the pair that cancelHideBar uses to find
// it. Callers cancel before scheduling, so the delay counts from the latest request.
void KSCarCameraBaseVideoDetailViewController::scheduleHideBar() {
    auto weak = weakOf(this);
    // kBarHideDelay is in seconds and may have a fraction, so it goes through a duration of
    // doubles before being cut to the run loop's unit.
    RunLoop::main().performAfter(this, kHideBarKey,
                                 std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(kBarHideDelay)),
                                 [weak] {
                                     if (auto self = weak.lock()) self->hideBar();
                                 });
}

void KSCarCameraBaseVideoDetailViewController::cancelHideBar() { RunLoop::main().cancelPerforms(this, kHideBarKey); }

void KSCarCameraBaseVideoDetailViewController::singleTap() {
    if (!bgView_) return;
    const Rect b = bgView_->bounds();
    // Taller than wide means the upright layout, where the bars do not slide and a tap has nothing
    // to do.
    if (b.height() > b.width()) return;
    // The top bar's position doubles as the shown flag: showBar puts it at 0 and hideBar at minus
    // its height, so no separate state has to be kept in step.
    if (navBarView_ && navBarView_->frame().minY() == 0) {
        hideBar();
    } else {
        showBar();
        cancelHideBar();
        scheduleHideBar();
    }
}

// Moves the bars vertically and keeps their x and size. With bgView_ 480 by 320 and a bar 60 high,
// the bottom bar goes to y 260. The top bar exists once full screen has been entered, hence the
// test.
void KSCarCameraBaseVideoDetailViewController::showBar() {
    View::animate(0.3, [this] {
        if (navBarView_) {
            Rect f = navBarView_->frame();
            navBarView_->setFrame(Rect(f.minX(), 0, f.width(), f.height()));
        }
        Rect f = bottomBarView_->frame();
        bottomBarView_->setFrame(Rect(f.minX(), bgView_->bounds().height() - f.height(), f.width(), f.height()));
    });
}

// Parks both bars just outside bgView_: in a 320 high view the bottom bar goes to y 320 and the 30
// high top bar to -30. Hiding hidden bars sets the same frames again, so a late timer does no
// harm.
void KSCarCameraBaseVideoDetailViewController::hideBar() {
    View::animate(0.3, [this] {
        if (navBarView_) {
            Rect f = navBarView_->frame();
            navBarView_->setFrame(Rect(f.minX(), -f.height(), f.width(), f.height()));
        }
        Rect f = bottomBarView_->frame();
        bottomBarView_->setFrame(Rect(f.minX(), bgView_->bounds().height(), f.width(), f.height()));
    });
}

void KSCarCameraBaseVideoDetailViewController::addNotification() {
    if (!player_) return;
    auto weak = weakOf(this);
    // Drops the previous end observer first, so a repeated call does not make playbackFinished run
    // twice for one ending.
    player_->removeObserver(endObserver_);
    endObserver_ = player_->addEndObserver([weak] {
        if (auto self = weak.lock()) self->playbackFinished();
    });
}

void KSCarCameraBaseVideoDetailViewController::removeNotification() {
    // Zero stands for no observer, so a second call skips this part. The rest of the method also
    // stops the application and orientation notifications, not just the player's.
    if (player_ && endObserver_) {
        player_->removeObserver(endObserver_);
        endObserver_ = 0;
    }
    auto& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, Application::DidBecomeActiveNotification);
    center.removeObserver(this, Application::WillResignActiveNotification);
    observeOrientation(false);
}

// Pausing first sets the status to paused, so the next press of the play button starts the video
// again from the beginning.
void KSCarCameraBaseVideoDetailViewController::playbackFinished() {
    pause();
    barProgressSlider_->setValue(0, true);
    // Copied before the played label is cleared: after a video that ended at "01:30", the right
    // label shows "01:30" and the left one "00:00".
    barTimeRemaindingLabel_->setText(barTimePlayedLabel_->text());
    barTimePlayedLabel_->setText("00:00");
    if (player_) player_->seek(0);
}

void KSCarCameraBaseVideoDetailViewController::addProgressObserver() {
    if (!player_) return;
    auto weak = weakOf(this);
    // Held weakly because the player keeps this callback; a shared pointer inside it would make
    // the player keep itself alive.
    std::weak_ptr<MediaPlayer> item = player_;  // the item current now: its duration
    mPlayerTimeObserver = player_->addPeriodicTimeObserver(1.0, [weak, item](double time) {
        auto self = weak.lock();
        auto player = item.lock();
        if (!self || !self->player_) return;
        // A player that is gone counts as duration 0. The fraction that comes back is scaled to
        // the slider's range, which is 0 to 1 here, so it is the slider's value as it stands.
        const auto texts = progressTexts(time, player ? player->duration() : 0);
        auto& slider = *self->barProgressSlider_;
        slider.setValue(texts.sliderFraction * (slider.maximumValue - slider.minimumValue), true);
        self->barTimePlayedLabel_->setText(texts.played);
        self->barTimeRemaindingLabel_->setText(texts.remaining);
    });
}

void KSCarCameraBaseVideoDetailViewController::addObserverToPlayerItem(const std::shared_ptr<MediaPlayer>&) {}

void KSCarCameraBaseVideoDetailViewController::removeObserverFromPlayerItem(const std::shared_ptr<MediaPlayer>&) {}

void KSCarCameraBaseVideoDetailViewController::observeValueForKeyPath(const std::string&, MediaPlayer*,
                                                                      const nlohmann::json&) {}

// Orientation 1 is upright, 3 a quarter turn and 4 three quarters; other values return before
// viewTransition, so neither the bars nor the layout change.
void KSCarCameraBaseVideoDetailViewController::transFormPlayer(int orientation) {
    if (!bgView_) return;
    double duration = 0.3;
    if (orientation == 1) {
        View::animate(duration, [this] {
            // The turn is undone before the frame is set, the mirror of the full-screen case,
            // which sets the frame before turning.
            bgView_->setTransform(AffineTransform::identity());
            bgView_->setFrame(view().bounds());
        });
    } else if (orientation == 3 || orientation == 4) {
        const Rect b = bgView_->bounds();
        // From one landscape side to the other the picture turns half round.
        if (b.width() > b.height()) duration = 0.5;
        View::animate(duration, [this, orientation] {
            const Rect bg = bgView_->bounds();
            // True only when coming from the upright layout. Between the two landscape sides the
            // size already fits, and just the angle changes.
            if (bg.height() > bg.width()) {
                // Same centre, sides swapped.
                const Rect v = view().bounds();
                // In a view of 320 by 480 this gives (-80, 80, 480, 320), whose centre (160, 240)
                // is the view's own. After the quarter turn the 480 side runs along the screen's
                // height and the picture fills the screen.
                bgView_->setFrame(Rect((v.width() - v.height()) / 2, (v.height() - v.width()) / 2, v.height(), v.width()));
            }
            bgView_->setTransform(AffineTransform::rotation(orientation == 3 ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2));
        });
    } else {
        return;
    }
    // Bounds, unlike the outline on the screen, are not affected by the turn, so the size is 480
    // by 320 in full screen and 320 by 480 upright. This relies on the animation block above
    // having set the frame by now.
    viewTransition(bgView_->bounds().size, duration);
}

void KSCarCameraBaseVideoDetailViewController::viewTransition(Size size, double duration) {
    const double a = size.width, b = size.height;
    auto* nav = navigationController();
    // Wider than tall selects full screen. The old timer is cancelled first so that the bars get
    // their whole delay after a turn from one side to the other.
    if (a > b) {
        cancelHideBar();
        scheduleHideBar();
        if (nav) nav->setNavigationBarHidden(true, true);
        Application::shared().setStatusBarHidden(true, StatusBarAnimation::Fade);
    } else {
        // Leaving full screen also cancels the timer, as a late hideBar would push the bottom bar
        // off its place in the upright layout.
        showBar();
        Application::shared().setStatusBarHidden(false, StatusBarAnimation::Fade);
        cancelHideBar();
        if (nav) nav->setNavigationBarHidden(false, true);
    }
    View::animate(duration, [this, a, b] {
        if (a > b) {
            playButton_->setHidden(true);
            shareButton_->setHidden(true);
            fullScreenButton_->setHidden(true);
            bottomBarView_->setBackgroundColor(Color::white(0, 0.3));
            // Made on the first full screen and then reused, being merely hidden in the upright
            // layout. It starts at y 0, which singleTap reads as shown.
            if (!navBarView_) {
                navBarView_ = std::make_shared<View>(Rect(0, 0, a, kNavBarHeight));
                navBarView_->setBackgroundColor(Color::white(0, 0.3));
                navBarView_->setAccessibilityIdentifier("player.navBar");
                bgView_->addSubview(navBarView_);
                auto back = std::make_shared<Button>(ButtonType::Custom, Rect(10, 0, 30, 30));
                back->setImage(Picture::named("back_button"));
                back->setAccessibilityIdentifier("player.back");
                auto weak = weakOf(this);
                back->addAction(TouchUpInside, [weak](Control& c) {
                    if (auto self = weak.lock()) self->clickExitFullScreenButton(static_cast<Button&>(c));
                });
                navBarView_->addSubview(back);
            }
            navBarView_->setHidden(false);
            playerLayer_->setFrame(Rect(0, 0, a, b));
            // The bottom bar keeps its shown or hidden state.
            const double barHeight = bottomBarView_->frame().height();
            // The bar counts as shown while its top is above bgView_'s lower edge. Coming from a
            // 320 by 480 view, its top at 280 is less than the new height of 320, so it is shown
            // and moves to 320 - 60 = 260.
            const bool shown = bottomBarView_->frame().minY() < bgView_->bounds().height();
            bottomBarView_->setFrame(Rect(0, shown ? b - barHeight : b, a, barHeight));
            // Both bar buttons take the exit picture's size, which keeps the two ends of the bar
            // symmetrical and lets one width serve the sums below.
            const Size exitSize = imageSize("ic_fullscreen_exit_nor_");
            const double w = exitSize.width, h = exitSize.height;
            barPlayButton_->setFrame(Rect(5, (barHeight - h) / 2, w, h));
            bottomBarView_->addSubview(barPlayButton_);
            Rect played = barTimePlayedLabel_->frame();
            // Leaves 5 before the play button and 5 after it: a button 30 wide puts the label at
            // 40.
            barTimePlayedLabel_->setFrame(Rect(w + 10, played.minY(), played.width(), played.height()));
            // Read again after the move, as the slider below starts from the label's new right
            // edge.
            played = barTimePlayedLabel_->frame();
            barExitFullScreenButton_->setFrame(Rect(a - 5 - w, barPlayButton_->frame().minY(), w, h));
            bottomBarView_->addSubview(barExitFullScreenButton_);
            const Rect remaining = barTimeRemaindingLabel_->frame();
            barTimeRemaindingLabel_->setFrame(Rect(barExitFullScreenButton_->frame().minX() - 5 - remaining.width(),
                                                   remaining.minY(), remaining.width(), remaining.height()));
            const Rect slider = barProgressSlider_->frame();
            // The 30 is six gaps of 5 between the bar's edges, buttons, labels and slider. With a
            // 480, labels 34 wide and buttons 30 wide, the slider starts at 79 and is 480 - (68 +
            // 30 + 60) = 322 wide; it ends at 401, 5 before the remaining label at 406.
            barProgressSlider_->setFrame(Rect(played.maxX() + 5, slider.minY(),
                                              a - (2 * played.width() + 30 + 2 * barPlayButton_->frame().width()),
                                              slider.height()));
        } else {
            playerLayer_->setFrame(mPlayerOriginFrame);
            bottomBarView_->setFrame(mBottomOriginFrame);
            // Restored before the labels, which are placed around the slider below.
            barProgressSlider_->setFrame(mBarSliderOriginFrame);
            bottomBarView_->setBackgroundColor(Color::clearColor());
            barExitFullScreenButton_->removeFromSuperview();
            barPlayButton_->removeFromSuperview();
            const Rect slider = barProgressSlider_->frame();
            const Rect played = barTimePlayedLabel_->frame(), remaining = barTimeRemaindingLabel_->frame();
            // The slider's saved frame took its y from this label, so its minY is the label's
            // original height in the bar.
            barTimePlayedLabel_->setFrame(Rect(5, slider.minY(), played.width(), played.height()));
            // Gives back the original place: a slider ending at 276 puts the label at 281, as
            // addBottomBarControls did in a bar 320 wide.
            barTimeRemaindingLabel_->setFrame(Rect(slider.maxX() + 5, slider.minY(), remaining.width(), remaining.height()));
            // Still empty if full screen has not been entered yet, for instance when the first
            // orientation reported is upright.
            if (navBarView_) navBarView_->setHidden(true);
            playButton_->setHidden(false);
            shareButton_->setHidden(false);
            fullScreenButton_->setHidden(false);
        }
    });
}
