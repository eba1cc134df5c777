/*
 * Runs the live camera screen: it links to the car camera over Wi-Fi, plays its stream, and offers
 * full screen, snapshots and follow-up prompts. Connection progress reaches the screen through an
 * observer that either puts up a full-size connection panel or removes it and schedules a play
 * attempt. Play attempts end in one gate, which starts the stream only when the screen is shown,
 * the player is idle and the panel reports no failure. The flags for first load, visibility and
 * background decide whether an ended stream is recovered, so they are set before the player is
 * stopped. Delayed and asynchronous callbacks hold the screen weakly and are dropped once it is
 * gone.
 */
#include "app/live/KSCarCameraViewController.h"

#include <vector>

#include "app/KSAnalyticsControl.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/live/KSCameraStreamFullView.h"
#include "app/live/KSCarCameraControlPanelView.h"
#include "app/live/KSConnectView.h"
#include "app/live/KSLiveCameraEvent.h"
#include "app/live/KSLivePrompts.h"
#include "app/live/KSLiveScreens.h"
#include "app/live/KSLiveViewLayout.h"
#include "app/live/KSLiveWiFiLink.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/KSModalAnimation.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/DDGPSSender.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

using platform::L;
using platform::Rect;

KSCarCameraViewController::KSCarCameraViewController()
    : connection_(KSCarCameraConnection::create()), stream_(std::make_shared<KSLiveStreamPlayer>()) {}

// The foreground check's timer and a player still held end with their objects.
KSCarCameraViewController::~KSCarCameraViewController() {
    // Handlers made by onTap, observe and performLater hold only weak references, so none would
    // reach this object by now. The removals take the entries registered under this owner out of
    // the shared centre and the main run loop.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner(), KSCarCameraNotification::kName);
    center.removeObserver(owner());
    platform::RunLoop::main().cancelPerforms(owner());
}

std::shared_ptr<KSCarCameraViewController> KSCarCameraViewController::create() {
    return std::make_shared<KSCarCameraViewController>();
}

// ---- Building the screen

void KSCarCameraViewController::viewDidLoad() {
    KSTabBaseViewController::viewDidLoad();
    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::LightContent, false);
    // Observing starts before the bar buttons and the capture controls exist, which is why the bar
    // helpers further down check their pointers for null.
    observeConnection();
    setEarlierNetworkMac(std::nullopt);
    stream_->resetPlayStatus();
    // Both modal animation methods dereference this controller without a check, so it has to exist
    // before a transition is asked for.
    modalAnimationController_ = std::make_shared<KSModalAnimation>();
    view().setBackgroundColor(platform::Color::rgb(1, 0, 1));
    addStreamView();
    // The player draws into the layout's player view, so this follows addStreamView. Player
    // callbacks come back through a weak delegate.
    stream_->attach(layout_->playerView(), weakSelf(static_cast<KSMediaPlayerDelegate*>(this)));
    addCaptureControlView();
    layout_->addFullScreenViews(view());
    // The full-screen view has to be in the layout before its delegate can be set, hence the order
    // with addFullScreenViews.
    fullView().delegate = weakSelf(static_cast<KSCameraStreamFullViewDelegate*>(this));
    onTap(transitionButton(), &KSCarCameraViewController::actionButtonClick);
    currentViewOrientation_ = 1;  // portrait: the app never turns its interface
    setupNavigationbar();
}

// Hands the layout two callbacks: one opens the detail screen for a photo, the other sets the
// full-screen button's visibility. Both do nothing once the screen is gone.
void KSCarCameraViewController::addStreamView() {
    auto weak = weakSelf(this);
    layout_->addStreamView(
        view(),
        [weak](const std::optional<platform::PhotoAsset>& asset) {
            if (auto self = weak.lock()) self->push(KSLiveScreens::imageDetail(asset));
        },
        [weak] {
            // The button follows the player: shown while it is playing, hidden otherwise, so full
            // screen is not offered over a still picture.
            if (auto self = weak.lock()) self->transitionButton().setHidden(!self->mediaPlayer()->isPlaying());
        });
}

void KSCarCameraViewController::addCaptureControlView() {
    auto weak = weakSelf(this);
    layout_->addCaptureControlView(view(), [weak](platform::Button&) {
        if (auto self = weak.lock()) self->takeSnapshot(false);
    });
}

void KSCarCameraViewController::setupNavigationbar() {
    rightButton_ = KSLiveViewLayout::barButton("camera_setting_normal", "camera_setting_highlight",
                                               "camera_setting_disable", "live_settings");
    // clickOnSettingButton takes no button argument, so a small wrapper adapts it to the signature
    // onTap expects.
    onTap(*rightButton_, [](KSCarCameraViewController& self, platform::Button*) { self.clickOnSettingButton(); });
    rightBarButton_ = platform::BarButtonItem::withCustomView(rightButton_);
    navigationItem().setRightBarButtonItem(rightBarButton_);

    leftButton_ = KSLiveViewLayout::barButton("camera_wifi_power_nor", "camera_wifi_power_pre",
                                              "camera_wifi_power_disable", "live_wifi_power");
    onTap(*leftButton_, &KSCarCameraViewController::clickOnWIFIPowerDownButton);
    leftBarButton_ = platform::BarButtonItem::withCustomView(leftButton_);
    navigationItem().setLeftBarButtonItem(leftBarButton_);
    // Stays hidden until carCameraConnectSuccess shows both bar buttons, because powering down the
    // camera's Wi-Fi makes sense only with a link.
    leftButton_->setHidden(true);
    setNavigationItemTitle();
}

void KSCarCameraViewController::setNavigationItemTitle() {
    navigationItem().setTitleView(KSLiveViewLayout::titleView());
}

// Binds a touch-up action to a control without keeping the screen alive. The control is cast to
// Button unchecked, so pass only buttons when the action uses that argument.
void KSCarCameraViewController::onTap(platform::Control& control,
                                      std::function<void(KSCarCameraViewController&, platform::Button*)> action) {
    auto weak = weakSelf(this);
    control.addAction(
        platform::TouchUpInside,
        [weak, action](platform::Control& c) {
            if (auto self = weak.lock()) action(*self, static_cast<platform::Button*>(&c));
        },
        owner());
}

// Wraps a member function so that it can outlive the screen: the weak pointer is locked at call
// time, and a call after destruction does nothing. Timers, notifications and link callbacks in
// this class rely on it.
std::function<void()> KSCarCameraViewController::whileAlive(void (KSCarCameraViewController::*action)()) {
    return [weak = weakSelf(this), action] {
        if (auto self = weak.lock()) ((*self).*action)();
    };
}

// Registers under owner(), so the matching removeObserver calls find the entry. Observing the same
// name again without removing it first would add another registration.
void KSCarCameraViewController::observe(const std::string& name, void (KSCarCameraViewController::*action)()) {
    platform::NotificationCenter::defaultCenter().addObserver(
        owner(), name, [call = whileAlive(action)](const platform::Notification&) { call(); });
}

// Does nothing when there is no navigation controller or the screen is null, so callers may pass a
// factory's result straight in.
void KSCarCameraViewController::push(const std::shared_ptr<platform::ViewController>& screen) {
    if (auto* nav = navigationController(); nav && screen) nav->pushViewController(screen, true);
}

// ---- Appearing and disappearing

void KSCarCameraViewController::viewWillAppear(bool animated) {
    KSTabBaseViewController::viewWillAppear(animated);
    DDGPSSender::shareDDGpsSender().startGPsMonitor();
    registerLocalNotification();

    auto& center = platform::NotificationCenter::defaultCenter();
    // Removed before being added again, so that repeated appearances do not leave the foreground
    // and background handlers registered twice.
    center.removeObserver(owner(), platform::Application::WillEnterForegroundNotification);
    center.removeObserver(owner(), platform::Application::DidEnterBackgroundNotification);
    observe(platform::Application::WillEnterForegroundNotification, &KSCarCameraViewController::whenTheEnterForeground);
    observe(platform::Application::DidEnterBackgroundNotification, &KSCarCameraViewController::whenTheEnterBackground);

    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::Default, false);
    // Set on every appearance because the Wi-Fi settings path in goChangeWifiPassword clears this
    // image after its push.
    if (auto* nav = navigationController())
        nav->navigationBar().setBackgroundImage(platform::Picture::named("root_navbar_bg"));
    KSHTTPCommandSever::shareHttpSever().setDelegate(weakSelf(static_cast<KSHTTPCommandServerDelegate*>(this)));
    // Must be true before a play attempt is made: tryToPlayRTSP starts nothing while it is false,
    // and an ended stream is not recovered.
    isCurrentViewShow_ = true;
    playRTSP();
    platform::Application::shared().setIdleTimerDisabled(true);
    // Tested after playRTSP, which may already have changed the connection state. With the panel
    // up the navigation bar stays hidden; otherwise the snapshot button is held disabled for two
    // seconds.
    if (errorView_ && errorView_->superview()) {
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    } else {
        unenableUserControlAlfterDelay();
    }
}

// Undoes what appearing set up. Pending work is cancelled and the visibility flag cleared before
// the stream stops, so an end-of-stream callback that arrives during the stop does not probe the
// camera or replay.
void KSCarCameraViewController::viewWillDisappear(bool animated) {
    KSTabBaseViewController::viewWillDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner(), platform::Application::WillEnterForegroundNotification);
    center.removeObserver(owner(), platform::Application::DidEnterBackgroundNotification);
    // Drops the owner's delayed work; a play attempt queued one second ahead, for example, would
    // otherwise fire after the user has left.
    platform::RunLoop::main().cancelPerforms(owner());
    isCurrentViewShow_ = false;
    stopPlay();
    platform::Application::shared().setIdleTimerDisabled(false);
    // The layout pointer is checked first because fullView() returns a reference. Leaving full
    // screen here also brings back the navigation, tab and status bars for the next screen.
    if (layout_->fullView() && !fullView().isHidden()) cameraStreamFullView(fullView());
}

// Schedules a member function on the main run loop, with the delay in seconds. The work is filed
// under owner() and a key, so viewWillDisappear and the destructor can cancel it together.
void KSCarCameraViewController::performLater(const char* key, double delay,
                                             void (KSCarCameraViewController::*action)()) {
    platform::RunLoop::main().performAfter(owner(), key, platform::RunLoop::seconds(delay), whileAlive(action));
}

// ---- Link check and connection sequence

void KSCarCameraViewController::playRTSPEntailConnectCarmera() {
    // Without a usable camera Wi-Fi link no command is sent; the panel asks the user to switch
    // networks instead.
    if (KSLiveWiFiLink::canTalkToCamera()) {
        playRTSPAfterCheckConnect();
        return;
    }
    carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
}

// Chooses between replaying and connecting. A known camera only needs the panel removed and a play
// attempt one second later; an unknown one gets the panel and then the whole connection sequence.
void KSCarCameraViewController::playRTSPAfterCheckConnect() {
    if (connection_->isCameraKnown()) {
        // While the first connection is under way its own completion schedules the play, so a
        // second request from here is ignored.
        if (isFirstLoad_) return;
        userControlIsEnable();
        carCameraConnectSuccess();
        performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
        return;
    }
    // Puts the panel on screen before the sequence starts, because carCameraConnecting only
    // changes the panel's status and does not add it to the view. It also clears isFirstLoad_
    // through stopPlay, so it has to run before the Lock step sets that flag.
    carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
    connection_->noteCameraUnknown();
    // A sequence already in progress is left to finish rather than started a second time.
    if (connection_->isConnecting()) return;
    runConnectionSequence();
}

void KSCarCameraViewController::observeConnection() {
    auto weak = weakSelf(this);
    connection_->setObserver({
        [weak](const KSCarCameraConnection& c) {
            if (auto self = weak.lock()) self->connectionChanged(c);
        },
        [weak](bool) {
            // Whatever the result: a play attempt that finds the player playing does nothing.
            if (auto self = weak.lock())
                self->performLater("tryToPlayRTSP", 0.5, &KSCarCameraViewController::tryToPlayRTSP);
        },
    });
}

// Turns connection states into what the user sees. Within Connecting only the Lock and Settings
// steps matter here: Lock marks the start, and Settings is where the card's presence is acted on.
void KSCarCameraViewController::connectionChanged(const KSCarCameraConnection& c) {
    using State = KSCarCameraConnection::State;
    using Step = KSCarCameraConnection::Step;
    switch (c.state()) {
        case State::Connecting:
            if (c.step() == Step::Lock) {
                carCameraConnecting();
                // Marked before 8001 goes out: a refusal that answers at once runs the failure
                // inside the call, and its stop must find the mark to clear.
                isFirstLoad_ = true;
            } else if (c.step() == Step::Settings) {
                modeCommandAnswered(c.hasCard());
            }
            break;
        case State::Connected:
            userControlIsEnable();
            carCameraConnectSuccess();
            // Reaching Connected without having read the settings is allowed. The panel still goes
            // away, but no version is reported and no prompts are offered.
            if (!c.settingsRead()) break;
            if (c.firmwareVersion()) KSAnalyticsControl::eventGetVersionVersion(*c.firmwareVersion());
            offerPromptsAfterSettings(c.firmwareVersion(), c.hasCard());
            break;
        case State::Failed:
            // Failed must carry an error, since its code is read directly below. Only a failure of
            // command 8001 takes down the waiting indicator here.
            if (c.failedCommand() == 8001) hideWaiting();
            KSAnalyticsControl::eventCameraConnectWithSuccess(false, c.error()->code);
            commandSendFaildWithError(*c.error());
            break;
        case State::Idle:
            break;
    }
}

// A missing card counts as a failed connection in the analytics but does not stop the sequence.
// With a card the event is (true, 0); without one it is (false, -13) and the user sees a toast.
void KSCarCameraViewController::modeCommandAnswered(bool hasCard) {
    KSAnalyticsControl::eventCameraConnectWithSuccess(hasCard, hasCard ? 0 : -13);
    if (!hasCard) QuickNoteView::toastInView(view(), L("app_check_sd_card"), -100);
    const int status = DDGPSSender::shareDDGpsSender().authorizationStatus();
    // Statuses 3 and 4 skip the GPS reminder; any other status starts its animation one second
    // later.
    if (status != 3 && status != 4)
        performLater("gpsChackAnimation", 1.0, &KSCarCameraViewController::gpsChackAnimation);
}

void KSCarCameraViewController::afterConnectSuccessDo() {
    userControlIsEnable();
    carCameraConnectSuccess();
    connection_->afterConnectSuccessDo();
}

void KSCarCameraViewController::commandSendFaildWithError(const platform::Error& error) {
    // Codes -25 and -254 mean the recorder is busy with an emergency recording. So -25 gives the
    // UrgentRecording panel and its text, while a code such as -7 gives ConnectFailed and the
    // retry text.
    const bool busy = error.code == -25 || error.code == -254;
    const std::int64_t state = busy ? KSConnectView::UrgentRecording : KSConnectView::ConnectFailed;
    const char* text = busy ? "camera_recorder_emergency_recording" : "camera_connect_recorder_failed_retry";
    carCameraConnectError(error, state);
    QuickNoteView::toastInView(view(), L(text), -100);
}

// The common way into any disconnected state: it stops the stream, restores controls a snapshot
// may have locked, leaves full screen and shows the panel with the given status. Calling it with
// the panel already up only refreshes the status, so repeated errors do not stack panels.
void KSCarCameraViewController::carCameraConnectError(const std::optional<platform::Error>& error,
                                                      std::int64_t status) {
    setEarlierNetworkMac(std::nullopt);
    stopPlay();
    setNavigationItemHidden(true);
    userControlIsEnable();
    transitionButton().setHidden(true);
    // Taking the button out and inserting it again fixes its depth just above the player view, so
    // the panel brought to the front afterwards covers it.
    transitionButton().removeFromSuperview();
    view().insertSubviewAbove(layout_->transitionButton(), &playerView());
    // No animation here: the view must be upright before the connection panel goes over it.
    if (!fullView().isHidden()) leaveFullScreenAtOnce();
    if (!errorView().superview()) {
        showConnectView();
        view().bringSubviewToFront(errorView_.get());
        setNavigationItemHidden(true);
    }
    // Code -1000 overrides the caller's choice: passed together with NeedSwitchWiFi, it still
    // shows ConnectFailed.
    if (error && error->code == -1000) status = KSConnectView::ConnectFailed;
    errorView_->setConnectStatus(status);
}

// Changes only the status. If the panel is not on screen it is created but not shown. Connecting
// is also the one status that lets tryToPlayRTSP go ahead while the panel is up.
void KSCarCameraViewController::carCameraConnecting() { errorView().setConnectStatus(KSConnectView::Connecting); }

void KSCarCameraViewController::carCameraConnectSuccess() {
    hidenConnectView();
    setNavigationItemHidden(false);
}

void KSCarCameraViewController::showConnectView() {
    view().addSubview(errorView().shared_from_this());
    stopPlay();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
}

// The panel is detached but kept, so its last status survives. Ask isConnectViewShown before
// trusting that status.
void KSCarCameraViewController::hidenConnectView() {
    if (errorView_) errorView_->removeFromSuperview();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

// Builds the panel on first use and reuses it afterwards. Code that must not create it reads
// errorView_ directly.
KSConnectView& KSCarCameraViewController::errorView() {
    if (!errorView_) {
        const Rect b = view().bounds();
        // The frame is taken from the bounds at first use and made 64 taller, so a view of 375 by
        // 603 gets a panel of 375 by 667.
        errorView_ = std::make_shared<KSConnectView>(Rect(0, 0, b.width(), b.height() + 64));
        onTap(errorView_->connectBtn(), &KSCarCameraViewController::switchWiFiLink);
        onTap(errorView_->guideBtn(), &KSCarCameraViewController::clickOnGuidingHelpButton);
    }
    return *errorView_;
}

bool KSCarCameraViewController::isConnectViewShown() const { return errorView_ && errorView_->superview(); }

// The panel's connect button. On the camera's Wi-Fi it plays at once; elsewhere it opens the Wi-Fi
// settings with a reminder, which is cancelled after five seconds or when the app returns to the
// foreground, whichever comes first.
void KSCarCameraViewController::switchWiFiLink(platform::Button*) {
    KSLiveWiFiLink::allowCommands();
    if (KSLiveWiFiLink::onCameraWiFi()) {
        playRTSP();
        return;
    }
    KSLiveWiFiLink::openWiFiSettingsWithReminder();
    performLater("cancelLocalNotificationSelf", 5.0, &KSCarCameraViewController::cancelLocalNotificationSelf);
}

void KSCarCameraViewController::cancelLocalNotificationSelf() { KSLiveWiFiLink::cancelReminder(); }

void KSCarCameraViewController::clickOnWIFIPowerDownButton(platform::Button*) {
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("camera_diconnect_recorder"), nullptr, L("app_cancel"),
        [weak](int) {
            auto self = weak.lock();
            if (!self) return;
            self->showHttpWaiting();
            // The waiting indicator stays up until the unlock reports back; cutOffLink then hides
            // it and shows the CutOff panel.
            KSLiveWiFiLink::unlockCamera(self->whileAlive(&KSCarCameraViewController::cutOffLink));
        },
        {L("app_confirm")});
    alert->show();
}

void KSCarCameraViewController::cutOffLink() {
    hideWaiting();
    KSLiveWiFiLink::cutOff();
    carCameraConnectError(std::nullopt, KSConnectView::CutOff);
}

// ---- User control

void KSCarCameraViewController::userControlIsEnable() {
    setNavigationItemEnable(true);
    controlPanelView().changeSnapshotButtonState(true);
    if (auto* tabs = tabBarController()) tabs->tabBar().setUserInteractionEnabled(true);
}

// Locks the bar buttons, the snapshot button and the tab bar together, so the user cannot leave or
// repeat a snapshot while one is downloading. userControlIsEnable is its exact counterpart.
void KSCarCameraViewController::userControlIsUnenable() {
    setNavigationItemEnable(false);
    controlPanelView().changeSnapshotButtonState(false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setUserInteractionEnabled(false);
}

// The null checks cover calls that come before setupNavigationbar has made the items.
void KSCarCameraViewController::setNavigationItemEnable(bool enable) {
    if (rightBarButton_) rightBarButton_->setEnabled(enable);
    if (leftBarButton_) leftBarButton_->setEnabled(enable);
}

void KSCarCameraViewController::setNavigationItemHidden(bool hidden) {
    if (rightButton_) rightButton_->setHidden(hidden);
    if (leftButton_) leftButton_->setHidden(hidden);
}

// Disables only the snapshot button, for two seconds after appearing. userControlIsEnable may
// enable it sooner when a connection succeeds or fails.
void KSCarCameraViewController::unenableUserControlAlfterDelay() {
    controlPanelView().snapshotButton().setEnabled(false);
    performLater("enableUserControlAlfterDelay", 2.0, &KSCarCameraViewController::enableUserControlAlfterDelay);
}

void KSCarCameraViewController::enableUserControlAlfterDelay() { controlPanelView().snapshotButton().setEnabled(true); }

// ---- The stream

void KSCarCameraViewController::hideProgressOverlaysInKeyWindow() {
    auto* window = platform::Application::shared().keyWindow();
    if (!window) return;
    // Iterates over a copy of the list that holds the views, because hiding an indicator can
    // remove it from the window during the loop.
    std::vector<std::shared_ptr<platform::View>> subviews = window->subviews();
    for (auto& v : subviews) {
        if (auto* hud = dynamic_cast<platform::ProgressHUD*>(v.get())) {
            hud->removeFromSuperViewOnHide = true;
            hud->hide(true);
        }
    }
}

// The single gate in front of the player. Several paths schedule it, so it must tolerate extra
// calls: one that finds the player playing or the screen hidden starts nothing.
void KSCarCameraViewController::tryToPlayRTSP() {
    JJLOG("tryToPlayRTSP.............");
    hideProgressOverlaysInKeyWindow();
    platform::onMain(whileAlive(&KSCarCameraViewController::setRequireRtspSucceedState));
    // Cleared even when no play follows, so that later requests through playRTSPAfterCheckConnect
    // are no longer held back.
    isFirstLoad_ = false;
    // While the panel shows a state other than connecting, the camera is not there to play.
    if (isConnectViewShown() && errorView_->connectStatus() != KSConnectView::Connecting) {
        JJLOG("no play while the connection panel shows a failure");
        return;
    }
    if (mediaPlayer()->isPlaying() || !isCurrentViewShow_) return;
    stream_->play([weak = weakSelf(this)] {
        auto self = weak.lock();
        // The full-screen button appears only if a connection value is still stored when the
        // stream starts; the link may have been cut in the meantime.
        if (self && !KSUserDefaultsUtils::valueWithKey(kIsConnectKey).is_null())
            self->transitionButton().setHidden(false);
    });
}

void KSCarCameraViewController::stopPlay() {
    if (isFirstLoad_) isFirstLoad_ = false;
    // The button is missing until the layout has built its views, and stopPlay can be called
    // before that.
    if (layout_->transitionButton()) transitionButton().setHidden(true);
    stream_->stop();
}

// Advancing play time shows that pictures are arriving, so the placeholder image can go.
void KSCarCameraViewController::playerTimeChange(KSMediaPlayer&, double, double) { playerView().hideDefaultImage(); }

void KSCarCameraViewController::playerMessageCallback(KSMediaPlayer&, const std::string& message) { JJLOG(message); }

void KSCarCameraViewController::playerModuleEndOfStream(KSMediaPlayer& player) {
    JJLOG("播放出错回调了===！！！");
    // Only the current player's end counts: each would probe the camera and play again.
    if (!stream_->isCurrentEnd(player)) return;
    // The ended player is stopped even when no recovery follows. Hidden or in the background, the
    // screen goes no further and leaves the restart to its next appearance or return to the
    // foreground.
    stopPlay();
    if (!isCurrentViewShow_ || enterBackground_) return;
    auto weak = weakSelf(this);
    // The probe decides the recovery: CutOff shows the panel, PlayAgain queues a new attempt after
    // one second, and any other answer leaves the stream stopped.
    KSLiveStreamPlayer::probeCamera([weak](KSLiveStreamPlayer::Recovery recovery) {
        auto self = weak.lock();
        if (!self) return;
        if (recovery == KSLiveStreamPlayer::Recovery::CutOff)
            self->cutOffLink();
        else if (recovery == KSLiveStreamPlayer::Recovery::PlayAgain)
            self->performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
    });
}

// The flag goes up before the stop so that an end-of-stream callback is not taken for a broken
// link. Network changes are not observed again until the app returns.
void KSCarCameraViewController::whenTheEnterBackground() {
    enterBackground_ = true;
    platform::NotificationCenter::defaultCenter().removeObserver(owner(), DDBaseViewController::kNetworkChangedNotification);
    hideProgressOverlaysInKeyWindow();
    stopPlay();
    playerView().moving2Background();
}

void KSCarCameraViewController::whenTheEnterForeground() {
    enterBackground_ = false;
    playerView().moving2Foreground();
    observe(DDBaseViewController::kNetworkChangedNotification, &KSCarCameraViewController::baseNetworkDidChange);
    KSLiveWiFiLink::cancelReminder();
    linkCheck_.resetCount();
    // Ends a check left over from an earlier return before a new one can start, so two timers
    // never run side by side.
    stopCheckTimer();
    if (checkForConnect()) {
        // In full screen the normal route is skipped, because it goes through connection handling
        // that changes the bars; a delayed attempt at the stream alone keeps the full-screen
        // layout.
        if (fullView().isHidden())
            playRTSP();
        else
            performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
        return;
    }
    linkCheck_.start(whileAlive(&KSCarCameraViewController::trytoConnect));
}

void KSCarCameraViewController::trytoConnect() {
    if (linkCheck_.tick() == KSForegroundLinkCheck::Tick::Found) {
        stopCheckTimer();
        hideWaiting();
        playRTSP();
        return;
    }
    // The status tells the user what to do next: on the camera's Wi-Fi the connection failed and
    // can be retried, on another network they must switch first.
    carCameraConnectError(std::nullopt,
                          KSLiveWiFiLink::onCameraWiFi() ? KSConnectView::ConnectFailed : KSConnectView::NeedSwitchWiFi);
    stopCheckTimer();
}

// Leaving the camera's Wi-Fi stops the stream whether or not the panel is up. The panel's status
// is updated only if it is already shown.
void KSCarCameraViewController::baseNetworkDidChange() {
    const bool onCamera = KSLiveWiFiLink::onCameraWiFi();
    if (!onCamera) {
        setEarlierNetworkMac(std::nullopt);
        stopPlay();
    }
    if (!isConnectViewShown()) return;
    if (onCamera) {
        // A sequence in progress is left alone: showing CutOff would stop the player and clear
        // isFirstLoad_ in the middle of connecting.
        if (errorView_->connectStatus() != KSConnectView::Connecting)
            carCameraConnectError(std::nullopt, KSConnectView::CutOff);
    } else {
        carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
    }
}

// ---- Camera events

void KSCarCameraViewController::cameraNotification(const platform::Notification& notification) {
    // Holds the screen for the whole call, since handling the event may release the last outside
    // reference to it.
    auto keep = shared_from_this();
    KSTabBaseViewController::cameraNotification(notification);
    switch (KSLiveCameraEvent::handle(notification.object)) {
        case KSLiveCameraEvent::Action::FitTips: {
            auto windows = platform::Application::shared().windows();
            if (!windows.empty() && tipsView()) layout_->fitTips(*tipsView(), windows.front()->bounds());
            break;
        }
        case KSLiveCameraEvent::Action::VideoSaved:
            // The toast goes to whichever view is in front; in full screen the ordinary view would
            // be covered.
            QuickNoteView::toastInView(fullView().isHidden() ? view() : fullView(), L("camera_video_save_ablum"), -100);
            break;
        case KSLiveCameraEvent::Action::CardError:
            QuickNoteView::toastInView(view(), L("camera_cord_error_retry"), -100);
            break;
        case KSLiveCameraEvent::Action::CameraEndedLink:
        case KSLiveCameraEvent::Action::LinkLost:
            carCameraConnectError(std::nullopt, KSConnectView::CutOff);
            break;
        case KSLiveCameraEvent::Action::None:
            break;
    }
}

// ---- Full screen

void KSCarCameraViewController::actionButtonClick(platform::Button*) {
    // The bars are hidden before the animation so that the layout measures the room they leave,
    // and relayoutContainers applies that room during the turn.
    KSAnalyticsControl::eventCameraFullScreenClick();
    setBarsHidden(true);
    auto weak = weakSelf(this);
    platform::View::animate(0.5, [weak] {
        if (auto self = weak.lock())
            self->layout_->turnToFullScreen(self->view(), [self] { self->relayoutContainers(); });
    });
}

// Leaves full screen. The overload that also takes a button is the full-screen snapshot instead,
// so the argument list alone tells the two delegate calls apart.
void KSCarCameraViewController::cameraStreamFullView(KSCameraStreamFullView&) {
    setBarsHidden(false);
    auto weak = weakSelf(this);
    platform::View::animate(0.4, [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->layout_->turnUpright(self->view(), [self] { self->relayoutContainers(); });
        self->transitionButton().setHidden(false);
        self->view().bringSubviewToFront(&self->transitionButton());
    });
}

// The unanimated way back, used by carCameraConnectError. It does not show the full-screen button
// again, because there is no stream to enlarge.
void KSCarCameraViewController::leaveFullScreenAtOnce() {
    setBarsHidden(false);
    layout_->turnUpright(view(), [this] { relayoutContainers(); });
}

void KSCarCameraViewController::setBarsHidden(bool hidden) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(hidden, false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(hidden);
    platform::Application::shared().setStatusBarHidden(hidden, platform::StatusBarAnimation::Fade);
}

void KSCarCameraViewController::relayoutContainers() {
    // The tab bar and navigation controllers give this view the room their bars leave; they
    // do it now, so the turn and its way back start from the right frame.
    for (platform::ViewController* c : {static_cast<platform::ViewController*>(tabBarController()),
                                        static_cast<platform::ViewController*>(navigationController())}) {
        // Asking a controller for its view could load it, so those without a loaded view are
        // skipped, as are absent ones.
        if (!c || !c->isViewLoaded()) continue;
        c->view().setNeedsLayout();
        c->view().layoutIfNeeded();
    }
}

// ---- Snapshot

void KSCarCameraViewController::cameraStreamFullView(KSCameraStreamFullView&, platform::Button&) { takeSnapshot(true); }

// Serves both layouts; full selects where feedback appears. Refusals are settled before anything
// is locked, so the early returns leave the controls usable. After the lock, snapshotFinished has
// to run to release them.
void KSCarCameraViewController::takeSnapshot(bool full) {
    switch (KSLiveSnapshot::refusal()) {
        case KSLiveSnapshot::Refusal::NotLinked:
            // Only the ordinary layout also cuts the socket, in line with its message asking the
            // user to reconnect.
            if (!full) KSSocketServer::sharedSocketServer().cutOffSocket();
            refuseSnapshot(full, full ? "camera_not_connect_success" : "camera_disconnect_reconnect_recorder");
            return;
        case KSLiveSnapshot::Refusal::NoCard:
            refuseSnapshot(full, "app_check_sd_card");
            return;
        case KSLiveSnapshot::Refusal::None:
            break;
    }
    // The firmware is checked first, so album access is not asked about for a camera that cannot
    // take snapshots.
    if (!isCarCameraSupportSnapshot() || !hasAlbumAccessRight()) return;
    userControlIsUnenable();
    if (full)
        fullView().setSnapshotUI();
    else
        showHttpWaiting();
    auto weak = weakSelf(this);
    KSLiveSnapshot::download(weak, [weak, full](std::optional<platform::Image> image) {
        if (auto self = weak.lock()) self->snapshotFinished(full, std::move(image));
    });
}

// In full screen the snapshot interface is put back to normal too, since no download will come
// along to do it.
void KSCarCameraViewController::refuseSnapshot(bool full, const char* text) {
    if (full) fullView().setNormalUI();
    QuickNoteView::toastInView(full ? static_cast<platform::View&>(fullView()) : view(), L(text), -100);
}

// Releases the controls whether or not an image arrived, then saves it. Saving reports separately,
// so a finished download can still end in a failed save.
void KSCarCameraViewController::snapshotFinished(bool full, std::optional<platform::Image> image) {
    userControlIsEnable();
    if (full)
        fullView().setNormalUI();
    else
        hideWaiting();
    if (!image) {
        if (full)
            fullView().showTipInfo(false);
        else
            QuickNoteView::toastInView(view(), L("sanpshot_failed_tip"), 0);
        return;
    }
    auto weak = weakSelf(this);
    auto shown = [weak, full](bool success, const std::optional<platform::PhotoAsset>& asset) {
        auto self = weak.lock();
        if (!self) return;
        if (full) {
            self->fullView().showTipInfo(success);
            return;
        }
        // The ordinary layout needs the saved asset for its thumbnail, so success without an asset
        // shows nothing; full screen only reports the result.
        if (!success || !asset) return;
        self->playerView().setSnapshotImage(*asset);
        self->playerView().showTipView();
        self->transitionButton().setHidden(true);
    };
    KSLiveSnapshot::save(std::move(*image), shown);
}

// Has a side effect: an unsupported version also raises an alert. Its confirm button opens the
// firmware screen only if a newer saved firmware is found.
bool KSCarCameraViewController::isCarCameraSupportSnapshot() {
    const auto version = KSLiveSnapshot::cameraVersion();
    if (KSLiveSnapshot::firmwareTakesSnapshots(version)) return true;
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("firmware_unsupport_snapshot"), [] {}, L("app_cancel"),
        [weak, version](int) {
            KSLivePrompts::checkNewerSavedFirmware(version, [weak](bool newer) {
                auto self = weak.lock();
                if (self && newer) self->openFirmwareScreen();
            });
        },
        {L("check_firmware_update")});
    alert->show();
    return false;
}

// ---- Prompts and screens

void KSCarCameraViewController::offerPromptsAfterSettings(const std::optional<std::string>& version, bool hasCard) {
    // The firmware is offered only once its image has been checked.
    auto weak = weakSelf(this);
    KSLivePrompts::afterSettings(version, hasCard, [weak](KSLivePrompts::Prompt prompt) {
        if (auto self = weak.lock()) self->offerPrompt(prompt);
    });
}

// Shows one prompt at a time. The firmware update takes precedence and returns; any other prompt
// leads to the Wi-Fi password offer, which applies its own conditions.
void KSCarCameraViewController::offerPrompt(KSLivePrompts::Prompt prompt) {
    if (prompt == KSLivePrompts::Prompt::Firmware) {
        auto alert = DDAlertView::alertViewWithTitle(
            L("setting_firmware_update"), L("camera_new_frimware_ready"),
            [] { KSAnalyticsControl::eventFwUploadNoticeWithConfirm(false, false); }, L("camera_wait_said"),
            [open = whileAlive(&KSCarCameraViewController::openFirmwareScreen)](int) { open(); },
            {L("camera_update_at_once")});
        alert->show();
        return;
    }
    goChangeWifiPassword();
}

void KSCarCameraViewController::goChangeWifiPassword() {
    if (!KSLivePrompts::offersWiFiPasswordChange()) return;
    auto* tabs = tabBarController();
    // The prompts arrive asynchronously, so the user may have changed tabs by now; the offer is
    // made only while the camera tab is selected.
    if (!tabs || tabs->selectedIndex() != KSCarCameraTabBarController::TabCamera) return;
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("camera_message_changewifipassword"), [] { KSLivePrompts::declineWiFiPasswordChange(); },
        L("app_cancel"),
        [weak](int) {
            // Answered only once the Wi-Fi screen has really changed the passphrase.
            auto self = weak.lock();
            auto screen = self ? KSLiveScreens::wifiSettings() : nullptr;
            auto* nav = screen ? self->navigationController() : nullptr;
            if (!nav) return;
            nav->pushViewController(screen, true);
            // The pushed screen gets the default bar. viewWillAppear puts this screen's own image
            // back on return.
            nav->navigationBar().setBackgroundImage(nullptr);
        },
        {L("app_button_setting")});
    alert->show();
}

// In full screen the push waits 0.5 seconds, longer than the 0.4 second animation that turns the
// view upright, so the new screen does not slide in during the turn. Leaving the screen meanwhile
// cancels the push.
void KSCarCameraViewController::openFirmwareScreen() {
    auto screen = KSLiveScreens::firmwareDetail();
    if (!screen) return;
    if (fullView().isHidden()) {
        push(screen);
        return;
    }
    cameraStreamFullView(fullView());
    auto weak = weakSelf(this);
    platform::RunLoop::main().performAfter(owner(), "pushFirmwareScreen", platform::RunLoop::seconds(0.5), [weak, screen] {
        if (auto self = weak.lock()) self->push(screen);
    });
}

void KSCarCameraViewController::gpsChackAnimation() { controlPanelView().startRemindGPSSet(); }

void KSCarCameraViewController::clickOnSettingButton() { push(KSLiveScreens::cameraSettings()); }

void KSCarCameraViewController::clickOnGuidingHelpButton(platform::Button*) { push(KSLiveScreens::connectionGuide()); }

// One animator serves both directions, so its type is set just before it is handed out; a leftover
// type from the previous transition would play the wrong way round.
std::shared_ptr<platform::ViewControllerAnimatedTransitioning>
KSCarCameraViewController::animationControllerForPresented() {
    modalAnimationController_->setType(KSModalAnimation::kPresent);
    return modalAnimationController_;
}

std::shared_ptr<platform::ViewControllerAnimatedTransitioning>
KSCarCameraViewController::animationControllerForDismissed() {
    modalAnimationController_->setType(KSModalAnimation::kDismiss);
    return modalAnimationController_;
}
