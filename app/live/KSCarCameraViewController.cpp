#include "app/live/KSCarCameraViewController.h"

#include <chrono>
#include <vector>

#include "app/KSAnalyticsControl.h"
#include "app/KSCarCameraTabBarController.h"
#include "app/KSLocalNotificationUtil.h"
#include "app/live/KSCameraStreamFullView.h"
#include "app/live/KSCarCameraControlPanelView.h"
#include "app/live/KSCarCameraStreamView.h"
#include "app/live/KSCarCameraViewHooks.h"
#include "app/live/KSConnectView.h"
#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/KSModalAnimation.h"
#include "foundation/ui/DDAlertView.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/DDGPSSender.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSIPHelper.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Image.h"
#include "platform/NotificationCenter.h"
#include "platform/OrderedWork.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/TextValue.h"
#include "platform/services/LocalNotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {

constexpr double kPi = 3.14159265358979323846;

using platform::L;

double screenW() { return platform::Screen::bounds().width; }
double screenH() { return platform::Screen::bounds().height; }

int intForKey(const nlohmann::json& d, const char* key) {
    return platform::TextValue::intValue(NSDictionaryYYAdditions::stringForKey(d, key));
}

// A user default as text; nothing when it is absent or not text.
std::optional<std::string> textDefault(const char* key) {
    nlohmann::json v = KSUserDefaultsUtils::valueWithKey(key);
    if (v.is_string()) return v.get<std::string>();
    return std::nullopt;
}

// The firmware release whose download finished, kept under the key the firmware folder
// derives from the camera's serial number.
std::optional<KSFirmwareObject> savedFirmwareRelease() {
    auto& hooks = KSCarCameraViewHooks::shared();
    if (!hooks.savedFirmwareKey) {
        JJLOG("no saved-firmware key hook");
        return std::nullopt;
    }
    auto key = hooks.savedFirmwareKey();
    if (!key) return std::nullopt;
    return KSFirmwareObject::fromUserDefaults(*key);
}

// A downloaded release newer than the camera's version.
bool hasNewerSavedFirmware(const std::optional<std::string>& version) {
    if (!version) return false;
    auto release = savedFirmwareRelease();
    if (!release || !release->save() || !release->firmwareCode()) return false;
    return KSFirmwareVersion::isNewer(release->firmwareCode(), version);
}

// The localized text with its one "%@" replaced by the argument (the text is never used as a
// format: it comes from the bundle and the argument from the network's name).
std::string withArgument(const std::string& text, const std::string& argument) {
    auto at = text.find("%@");
    if (at == std::string::npos) return text;
    return text.substr(0, at) + argument + text.substr(at + 2);
}

}  // namespace

namespace {

// The player's jobs (stop, play) run one at a time, in the order the main thread asked for
// them, so a play asked for after a stop always runs after it. The work is never destroyed: a
// job may outlive every screen, and its thread must not be joined from a job. The process's
// orderly end runs the jobs left (a stop joins the player's threads) and joins it.
platform::OrderedWork& playerQueue() {
    static auto* queue = [] {
        auto* q = new platform::OrderedWork("live view player");
        platform::Shutdown::atShutdown("live view player", [q] { q->stop(); });
        return q;
    }();
    return *queue;
}

}  // namespace

KSCarCameraViewController::KSCarCameraViewController()
    : connection_(KSCarCameraConnection::create()), playStatus_(std::make_shared<std::atomic<std::int64_t>>(1)) {}

KSCarCameraViewController::~KSCarCameraViewController() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner(), KSCarCameraNotification::kName);
    center.removeObserver(owner());
    platform::RunLoop::main().cancelPerforms(owner());
    if (timerCheckConnect_) platform::RunLoop::main().cancel(timerCheckConnect_);
    // A player still held is stopped on the player queue, after any earlier job.
    if (mediaPlayer_) {
        auto player = std::move(mediaPlayer_);
        runOnPlayerThread([player]() mutable {
            player->pause();
            player.reset();
        });
    }
}

std::shared_ptr<KSCarCameraViewController> KSCarCameraViewController::create() {
    return std::make_shared<KSCarCameraViewController>();
}

// ---- Building the screen

void KSCarCameraViewController::viewDidLoad() {
    KSTabBaseViewController::viewDidLoad();
    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::LightContent, false);
    observeConnection();
    setEarlierNetworkMac(std::nullopt);
    *playStatus_ = 1;
    modalAnimationController_ = std::make_shared<KSModalAnimation>();
    view().setBackgroundColor(platform::Color::rgb(1, 0, 1));
    addStreamView();
    addCaptureControlView();

    const double W = screenW();
    fullView_ = std::make_shared<KSCameraStreamFullView>(Rect(0, pictureTop(), W, W * 9 / 16));
    view().addSubview(fullView_);
    fullView_->delegate = weakSelf(static_cast<KSCameraStreamFullViewDelegate*>(this));
    fullView_->setHidden(true);

    const Rect pf = playerView_->frame();
    transitionButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                           Rect(10, pf.y() + pf.height() - 39, 39, 39));
    transitionButton_->setImage(platform::Picture::named("full_screen_nor"), platform::StateNormal);
    transitionButton_->setImage(platform::Picture::named("full_screen_pre"), platform::StateHighlighted);
    transitionButton_->setAccessibilityIdentifier("live_full_screen");
    view().addSubview(transitionButton_);
    auto weak = weakSelf(this);
    transitionButton_->addAction(
        platform::TouchUpInside,
        [weak](platform::Control& c) {
            if (auto self = weak.lock()) self->actionButtonClick(static_cast<platform::Button*>(&c));
        },
        owner());
    transitionButton_->setHidden(true);

    currentViewOrientation_ = 1;  // portrait: the app never turns its interface
    setupNavigationbar();
}

double KSCarCameraViewController::pictureTop() {
    // The picture sits at the top of the view, right under the navigation bar: the tab base
    // makes the bar opaque on every appearance, so the view starts below it and no part of
    // the bar covers the view. (Moving the picture down by the bar's height would leave a gap
    // above it and put its lower edge, with the full-screen button, under the control panel.)
    return 0;
}

void KSCarCameraViewController::addStreamView() {
    const double W = screenW();
    auto weak = weakSelf(this);
    auto detail = [weak](const std::optional<platform::PhotoAsset>& asset) {
        auto self = weak.lock();
        if (!self) return;
        auto& make = KSCarCameraViewHooks::shared().makeImageDetailScreen;
        if (!make) {
            JJLOG("no photo detail screen hook");
            return;
        }
        auto screen = make(asset);
        if (auto* nav = self->navigationController(); nav && screen) nav->pushViewController(screen, true);
    };
    auto tipHidden = [weak] {
        auto self = weak.lock();
        if (!self) return;
        self->transitionButton_->setHidden(!self->mediaPlayer()->isPlaying());
    };
    // The view is made even when no OpenGL ES renderer is available: it then shows no picture.
    playerView_ = std::make_shared<KSCarCameraStreamView>(Rect(0, pictureTop(), W, W * 9 / 16), detail, tipHidden);
    if (!playerView_->isValid()) JJLOG("the live picture has no OpenGL ES renderer");
    playerView_->setBackgroundColor(platform::Color::blackColor());
    view().addSubview(playerView_);
}

void KSCarCameraViewController::addCaptureControlView() {
    const double W = screenW(), H = screenH();
    auto weak = weakSelf(this);
    controlPanelView_ = std::make_shared<KSCarCameraControlPanelView>(
        Rect(0, W * 9 / 16, W, H - W * 9 / 16 - 110), [weak](platform::Button&) {
            if (auto self = weak.lock()) self->takeSnapshot(false);
        });
    view().addSubview(controlPanelView_);
}

void KSCarCameraViewController::setupNavigationbar() {
    auto weak = weakSelf(this);
    auto makeButton = [](const char* normal, const char* highlighted, const char* disabled) {
        auto picture = platform::Picture::named(normal);
        const platform::Size size = picture ? picture->size() : platform::Size{};
        auto b = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, size.width, size.height));
        b->setImage(picture, platform::StateNormal);
        b->setImage(platform::Picture::named(highlighted), platform::StateHighlighted);
        b->setImage(platform::Picture::named(disabled), platform::StateDisabled);
        return b;
    };
    rightButton_ = makeButton("camera_setting_normal", "camera_setting_highlight", "camera_setting_disable");
    rightButton_->setAccessibilityIdentifier("live_settings");
    rightButton_->addAction(
        platform::TouchUpInside,
        [weak](platform::Control&) {
            if (auto self = weak.lock()) self->clickOnSettingButton();
        },
        owner());
    rightBarButton_ = platform::BarButtonItem::withCustomView(rightButton_);
    navigationItem().setRightBarButtonItem(rightBarButton_);

    leftButton_ = makeButton("camera_wifi_power_nor", "camera_wifi_power_pre", "camera_wifi_power_disable");
    leftButton_->setAccessibilityIdentifier("live_wifi_power");
    leftButton_->addAction(
        platform::TouchUpInside,
        [weak](platform::Control& c) {
            if (auto self = weak.lock()) self->clickOnWIFIPowerDownButton(static_cast<platform::Button*>(&c));
        },
        owner());
    leftBarButton_ = platform::BarButtonItem::withCustomView(leftButton_);
    navigationItem().setLeftBarButtonItem(leftBarButton_);
    leftButton_->setHidden(true);
    setNavigationItemTitle();
}

void KSCarCameraViewController::setNavigationItemTitle() {
    auto label = std::make_shared<platform::Label>(Rect(0, 0, 100, 44));
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::systemFont(16));
    label->setTextColor(platform::Color::rgb255(29, 73, 123));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(L("app_title"));
    navigationItem().setTitleView(label);
}

// ---- Appearing and disappearing

void KSCarCameraViewController::viewWillAppear(bool animated) {
    KSTabBaseViewController::viewWillAppear(animated);
    DDGPSSender::shareDDGpsSender().startGPsMonitor();
    registerLocalNotification();

    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner(), platform::Application::WillEnterForegroundNotification);
    center.removeObserver(owner(), platform::Application::DidEnterBackgroundNotification);
    auto weak = weakSelf(this);
    center.addObserver(owner(), platform::Application::WillEnterForegroundNotification,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->whenTheEnterForeground();
                       });
    center.addObserver(owner(), platform::Application::DidEnterBackgroundNotification,
                       [weak](const platform::Notification&) {
                           if (auto self = weak.lock()) self->whenTheEnterBackground();
                       });

    platform::Application::shared().setStatusBarStyle(platform::StatusBarStyle::Default, false);
    if (auto* nav = navigationController())
        nav->navigationBar().setBackgroundImage(platform::Picture::named("root_navbar_bg"));
    KSHTTPCommandSever::shareHttpSever().setDelegate(weakSelf(static_cast<KSHTTPCommandServerDelegate*>(this)));
    isCurrentViewShow_ = true;
    playRTSP();
    platform::Application::shared().setIdleTimerDisabled(true);
    if (errorView_ && errorView_->superview()) {
        if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    } else {
        unenableUserControlAlfterDelay();
    }
}

void KSCarCameraViewController::registerLocalNotification() {
    if (platform::TextValue::floatValue(platform::Device::systemVersion()) < 8.0f) return;
    auto& center = platform::LocalNotificationCenter::shared();
    if (center.registeredTypes() == 0)
        center.registerSettings(platform::LocalNotificationCenter::Badge | platform::LocalNotificationCenter::Sound |
                                platform::LocalNotificationCenter::Alert);
}

void KSCarCameraViewController::viewWillDisappear(bool animated) {
    KSTabBaseViewController::viewWillDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner(), platform::Application::WillEnterForegroundNotification);
    center.removeObserver(owner(), platform::Application::DidEnterBackgroundNotification);
    platform::RunLoop::main().cancelPerforms(owner());
    isCurrentViewShow_ = false;
    stopPlay();
    platform::Application::shared().setIdleTimerDisabled(false);
    if (fullView_ && !fullView_->isHidden()) cameraStreamFullView(*fullView_);
}

void KSCarCameraViewController::performLater(const char* key, double delay,
                                             void (KSCarCameraViewController::*action)()) {
    auto weak = weakSelf(this);
    platform::RunLoop::main().performAfter(owner(), key, platform::RunLoop::seconds(delay), [weak, action] {
        if (auto self = weak.lock()) ((*self).*action)();
    });
}

// ---- Link check and connection sequence

void KSCarCameraViewController::playRTSP() { playRTSPEntailConnectCarmera(); }

void KSCarCameraViewController::playRTSPEntailConnectCarmera() {
    if (KSCarCameraWiFiUtil::checkWetherCarCameraWifi() && KSHTTPCommandSever::shareHttpSever().isConnect()) {
        playRTSPAfterCheckConnect();
        return;
    }
    carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
}

void KSCarCameraViewController::playRTSPAfterCheckConnect() {
    if (connection_->isCameraKnown()) {
        if (isFirstLoad_) return;
        userControlIsEnable();
        carCameraConnectSuccess();
        performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
        return;
    }
    carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
    connection_->noteCameraUnknown();
    if (connection_->isConnecting()) return;
    runConnectionSequence();
}

void KSCarCameraViewController::runConnectionSequence() { connection_->start(); }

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
            if (!c.settingsRead()) break;
            if (c.firmwareVersion()) KSAnalyticsControl::eventGetVersionVersion(*c.firmwareVersion());
            offerPromptsAfterSettings(c.firmwareVersion(), c.hasCard());
            break;
        case State::Failed:
            if (c.failedCommand() == 8001) hideWaiting();
            KSAnalyticsControl::eventCameraConnectWithSuccess(false, c.error()->code);
            commandSendFaildWithError(*c.error());
            break;
        case State::Idle:
            break;
    }
}

void KSCarCameraViewController::modeCommandAnswered(bool hasCard) {
    KSAnalyticsControl::eventCameraConnectWithSuccess(hasCard, hasCard ? 0 : -13);
    if (!hasCard) QuickNoteView::toastInView(view(), L("app_check_sd_card"), -100);
    const int status = DDGPSSender::shareDDGpsSender().authorizationStatus();
    if (status != 3 && status != 4)
        performLater("gpsChackAnimation", 1.0, &KSCarCameraViewController::gpsChackAnimation);
}

void KSCarCameraViewController::afterChangeModeCommandSendWithSuccess(bool hasCard) {
    connection_->afterChangeModeCommandSendWithSuccess(hasCard);
}

void KSCarCameraViewController::afterConnectSuccessDo() {
    userControlIsEnable();
    carCameraConnectSuccess();
    connection_->afterConnectSuccessDo();
}

void KSCarCameraViewController::commandSendFaildWithError(const platform::Error& error) {
    const bool busy = error.code == -25 || error.code == -254;
    const std::int64_t state = busy ? KSConnectView::UrgentRecording : KSConnectView::ConnectFailed;
    const char* text = busy ? "camera_recorder_emergency_recording" : "camera_connect_recorder_failed_retry";
    carCameraConnectError(error, state);
    QuickNoteView::toastInView(view(), L(text), -100);
}

void KSCarCameraViewController::carCameraConnectError(const std::optional<platform::Error>& error,
                                                      std::int64_t status) {
    setEarlierNetworkMac(std::nullopt);
    stopPlay();
    setNavigationItemHidden(true);
    userControlIsEnable();
    transitionButton_->setHidden(true);
    transitionButton_->removeFromSuperview();
    view().insertSubviewAbove(transitionButton_, playerView_.get());
    if (!fullView_->isHidden()) leaveFullScreenAtOnce();
    if (!errorView().superview()) {
        showConnectView();
        view().bringSubviewToFront(errorView_.get());
        setNavigationItemHidden(true);
    }
    if (error && error->code == -1000) status = KSConnectView::ConnectFailed;
    errorView_->setConnectStatus(status);
}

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

void KSCarCameraViewController::hidenConnectView() {
    if (errorView_) errorView_->removeFromSuperview();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

KSConnectView& KSCarCameraViewController::errorView() {
    if (!errorView_) {
        const Rect b = view().bounds();
        errorView_ = std::make_shared<KSConnectView>(Rect(0, 0, b.width(), b.height() + 64));
        auto weak = weakSelf(this);
        errorView_->connectBtn().addAction(
            platform::TouchUpInside,
            [weak](platform::Control& c) {
                if (auto self = weak.lock()) self->switchWiFiLink(static_cast<platform::Button*>(&c));
            },
            owner());
        errorView_->guideBtn().addAction(
            platform::TouchUpInside,
            [weak](platform::Control& c) {
                if (auto self = weak.lock()) self->clickOnGuidingHelpButton(static_cast<platform::Button*>(&c));
            },
            owner());
    }
    return *errorView_;
}

bool KSCarCameraViewController::isConnectViewShown() const { return errorView_ && errorView_->superview(); }

void KSCarCameraViewController::switchWiFiLink(platform::Button*) {
    KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
    if (KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) {
        playRTSP();
        return;
    }
    auto& app = platform::Application::shared();
    if (app.canOpenURL("prefs:root=WIFI"))
        app.openURL("prefs:root=WIFI");
    else
        app.openURL(platform::Application::OpenSettingsURLString);
    const auto ssid = textDefault(KSCarCameraWiFiUtil::kLastMatchedSSIDKey);
    const std::string text = ssid && !ssid->empty()
                                 ? withArgument(L("camera_local_notification_ssid_remind"), *ssid)
                                 : L("camera_local_notification_connect_remind");
    KSLocalNotificationUtil::registerLocalNotification(2, text);
    performLater("cancelLocalNotificationSelf", 5.0, &KSCarCameraViewController::cancelLocalNotificationSelf);
}

void KSCarCameraViewController::cancelLocalNotificationSelf() { KSLocalNotificationUtil::cancelLocalNotification(); }

void KSCarCameraViewController::clickOnWIFIPowerDownButton(platform::Button*) {
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("camera_diconnect_recorder"), nullptr, L("app_cancel"),
        [weak](int) {
            auto self = weak.lock();
            if (!self) return;
            self->showHttpWaiting();
            KSCarCameraCommand::commandCameraUnlockSuccess(
                [weak](const nlohmann::json&) {
                    if (auto s = weak.lock()) s->cutOffLink();
                },
                [weak](const platform::Error&) {
                    if (auto s = weak.lock()) s->cutOffLink();
                });
        },
        {L("app_confirm")});
    alert->show();
}

void KSCarCameraViewController::cutOffLink() {
    hideWaiting();
    KSSocketServer::sharedSocketServer().cutOffSocket();
    KSHTTPCommandSever::shareHttpSever().setIsConnect(false);
    carCameraConnectError(std::nullopt, KSConnectView::CutOff);
}

void KSCarCameraViewController::setEarlierNetworkMac(const std::optional<std::string>& mac) {
    connection_->setEarlierNetworkMac(mac);
}

// ---- User control

void KSCarCameraViewController::userControlIsEnable() {
    setNavigationItemEnable(true);
    controlPanelView_->changeSnapshotButtonState(true);
    if (auto* tabs = tabBarController()) tabs->tabBar().setUserInteractionEnabled(true);
}

void KSCarCameraViewController::userControlIsUnenable() {
    setNavigationItemEnable(false);
    controlPanelView_->changeSnapshotButtonState(false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setUserInteractionEnabled(false);
}

void KSCarCameraViewController::setNavigationItemEnable(bool enable) {
    if (rightBarButton_) rightBarButton_->setEnabled(enable);
    if (leftBarButton_) leftBarButton_->setEnabled(enable);
}

void KSCarCameraViewController::setNavigationItemHidden(bool hidden) {
    if (rightButton_) rightButton_->setHidden(hidden);
    if (leftButton_) leftButton_->setHidden(hidden);
}

void KSCarCameraViewController::unenableUserControlAlfterDelay() {
    controlPanelView_->snapshotButton().setEnabled(false);
    performLater("enableUserControlAlfterDelay", 2.0, &KSCarCameraViewController::enableUserControlAlfterDelay);
}

void KSCarCameraViewController::enableUserControlAlfterDelay() { controlPanelView_->snapshotButton().setEnabled(true); }

// ---- The stream

std::shared_ptr<KSMediaPlayer> KSCarCameraViewController::mediaPlayer() {
    if (!mediaPlayer_) {
        mediaPlayer_ = KSMediaPlayer::initWithRenderView(playerView_);
        mediaPlayer_->setUrl(kRtspUrl);
        mediaPlayer_->setDelegate(weakSelf(static_cast<KSMediaPlayerDelegate*>(this)));
    }
    return mediaPlayer_;
}

std::int64_t KSCarCameraViewController::playStatus() const { return *playStatus_; }

void KSCarCameraViewController::setRequireRtspSucceedState() { *playStatus_ = 0; }

bool KSCarCameraViewController::playerThreadsIdle() const { return playerQueue().idle(); }

void KSCarCameraViewController::runOnPlayerThread(std::function<void()> fn) { playerQueue().async(std::move(fn)); }

void KSCarCameraViewController::hideProgressOverlaysInKeyWindow() {
    auto* window = platform::Application::shared().keyWindow();
    if (!window) return;
    std::vector<std::shared_ptr<platform::View>> subviews = window->subviews();
    for (auto& v : subviews) {
        if (auto* hud = dynamic_cast<platform::ProgressHUD*>(v.get())) {
            hud->removeFromSuperViewOnHide = true;
            hud->hide(true);
        }
    }
}

void KSCarCameraViewController::tryToPlayRTSP() {
    JJLOG("tryToPlayRTSP.............");
    hideProgressOverlaysInKeyWindow();
    auto weak = weakSelf(this);
    platform::onMain([weak] {
        if (auto self = weak.lock()) self->setRequireRtspSucceedState();
    });
    isFirstLoad_ = false;
    // While the panel shows a state other than connecting, the camera is not there to play.
    if (isConnectViewShown() && errorView_->connectStatus() != KSConnectView::Connecting) {
        JJLOG("no play while the connection panel shows a failure");
        return;
    }
    auto player = mediaPlayer();
    if (player->isPlaying() || !isCurrentViewShow_) return;
    runOnPlayerThread([weak, player] {
        player->stop();
        const bool ok = player->play();
        if (ok) {
            platform::onMain([weak, player] {
                auto self = weak.lock();
                if (!self || self->mediaPlayer_ != player) return;
                if (!KSUserDefaultsUtils::valueWithKey(kIsConnectKey).is_null()) self->transitionButton_->setHidden(false);
            });
            JJLOG("play rtsp succeed!!!!!!!");
        } else {
            JJLOG("play rtsp failed???????");
        }
    });
}

void KSCarCameraViewController::stopPlay() {
    if (isFirstLoad_) isFirstLoad_ = false;
    if (transitionButton_) transitionButton_->setHidden(true);
    if (!mediaPlayer_) return;
    // The reference is dropped here, on the main thread: the next play makes a new player,
    // whatever the stop job is doing with this one.
    auto player = std::move(mediaPlayer_);
    mediaPlayer_.reset();
    player->cancelOpening();  // a play job still opening the stream ends now, not after its time-out
    runOnPlayerThread([playStatus = playStatus_, player]() mutable {
        *playStatus = 1;
        player->pause();
        player.reset();
    });
}

void KSCarCameraViewController::playerTimeChange(KSMediaPlayer&, double, double) { playerView_->hideDefaultImage(); }

void KSCarCameraViewController::playerMessageCallback(KSMediaPlayer&, const std::string& message) { JJLOG(message); }

void KSCarCameraViewController::playerModuleEndOfStream(KSMediaPlayer& player) {
    JJLOG("播放出错回调了===！！！");
    // Only the current player's end counts. The decoder repeats its report until the stop job
    // closes it, so reports of a player already stopped (or replaced by a newer one) keep
    // arriving; each would probe the camera and schedule a play again.
    if (&player != mediaPlayer_.get()) {
        JJLOG("end of stream of a stopped or replaced player: ignored");
        return;
    }
    stopPlay();
    if (!isCurrentViewShow_ || enterBackground_) return;
    auto weak = weakSelf(this);
    KSCarCameraCommand::commandCheckConnect(
        [weak](const nlohmann::json&) {
            if (auto self = weak.lock())
                self->performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
        },
        [weak](const platform::Error& e) {
            auto self = weak.lock();
            if (!self) return;
            if (e.code == -1002 || e.code == -1000) {
                self->cutOffLink();
            } else if (e.code != -256) {
                self->performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
            }
        });
}

void KSCarCameraViewController::observeNetworkChange() {
    auto weak = weakSelf(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        owner(), DDBaseViewController::kNetworkChangedNotification, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->baseNetworkDidChange();
        });
}

void KSCarCameraViewController::whenTheEnterBackground() {
    enterBackground_ = true;
    platform::NotificationCenter::defaultCenter().removeObserver(owner(), DDBaseViewController::kNetworkChangedNotification);
    hideProgressOverlaysInKeyWindow();
    stopPlay();
    playerView_->moving2Background();
}

void KSCarCameraViewController::whenTheEnterForeground() {
    enterBackground_ = false;
    playerView_->moving2Foreground();
    observeNetworkChange();
    KSLocalNotificationUtil::cancelLocalNotification();
    checkCount_ = 0;
    stopCheckTimer();
    if (checkForConnect()) {
        if (fullView_->isHidden())
            playRTSP();
        else
            performLater("tryToPlayRTSP", 1.0, &KSCarCameraViewController::tryToPlayRTSP);
        return;
    }
    auto weak = weakSelf(this);
    timerCheckConnect_ = platform::RunLoop::main().every(platform::RunLoop::seconds(1.0), [weak] {
        if (auto self = weak.lock()) self->trytoConnect();
    });
}

void KSCarCameraViewController::stopCheckTimer() {
    if (!timerCheckConnect_) return;
    platform::RunLoop::main().cancel(timerCheckConnect_);
    timerCheckConnect_ = 0;
}

void KSCarCameraViewController::trytoConnect() {
    ++checkCount_;
    if (checkForConnect()) {
        stopCheckTimer();
        hideWaiting();
        playRTSP();
        return;
    }
    if (checkCount_ >= 1) {
        carCameraConnectError(std::nullopt, KSCarCameraWiFiUtil::checkWetherCarCameraWifi()
                                                ? KSConnectView::ConnectFailed
                                                : KSConnectView::NeedSwitchWiFi);
        stopCheckTimer();
    }
}

bool KSCarCameraViewController::checkForConnect() {
    if (KSSocketServer::sharedSocketServer().isConnect()) return true;
    return KSCarCameraWiFiUtil::checkWetherCarCameraWifi() && KSIPHelper::deviceIPAdress().has_value();
}

void KSCarCameraViewController::baseNetworkDidChange() {
    const bool onCamera = KSCarCameraWiFiUtil::checkWetherCarCameraWifi();
    if (!onCamera) {
        setEarlierNetworkMac(std::nullopt);
        stopPlay();
    }
    if (!isConnectViewShown()) return;
    if (onCamera) {
        if (errorView_->connectStatus() != KSConnectView::Connecting)
            carCameraConnectError(std::nullopt, KSConnectView::CutOff);
    } else {
        carCameraConnectError(std::nullopt, KSConnectView::NeedSwitchWiFi);
    }
}

// ---- Camera events

void KSCarCameraViewController::cameraNotification(const platform::Notification& notification) {
    auto keep = shared_from_this();
    KSTabBaseViewController::cameraNotification(notification);
    const nlohmann::json& event = notification.object;
    const std::string type = NSDictionaryYYAdditions::stringForKey(event, KSCarCameraNotification::kTypeKey);
    if (type == KSCarCameraNotification::kTypePush && intForKey(event, "Cmd") == 3020) {
        switch (intForKey(event, "Status")) {
            case 8: {
                auto windows = platform::Application::shared().windows();
                if (windows.empty() || !tipsView()) break;
                const Rect wb = windows.front()->bounds();
                auto& tips = *tipsView();
                if (fullView_->isHidden()) {
                    tips.setTransform(platform::AffineTransform::identity());
                    tips.setFrame(Rect(0, 0, wb.width(), wb.height()));
                } else {
                    const Rect b = tips.bounds();
                    if (b.width() < b.height()) {
                        const double d = b.height() - b.width();
                        tips.setFrame(Rect(-d / 2, d / 2, wb.height(), wb.width()));
                    }
                    tips.setTransform(platform::AffineTransform::rotation(kPi / 2));
                }
                break;
            }
            case 9:
                if (!fullView_->isHidden())
                    QuickNoteView::toastInView(*fullView_, L("camera_video_save_ablum"), -100);
                else
                    QuickNoteView::toastInView(view(), L("camera_video_save_ablum"), -100);
                break;
            case -9:
                QuickNoteView::toastInView(view(), L("camera_cord_error_retry"), -100);
                break;
            case 6:
            case -27:
                KSSocketServer::sharedSocketServer().cutOffSocket();
                carCameraConnectError(std::nullopt, KSConnectView::CutOff);
                break;
            default:
                break;
        }
    }
    if (type == KSCarCameraNotification::kTypeConnectFailed) carCameraConnectError(std::nullopt, KSConnectView::CutOff);
}

// ---- Full screen

void KSCarCameraViewController::actionButtonClick(platform::Button*) {
    KSAnalyticsControl::eventCameraFullScreenClick();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(true);
    platform::Application::shared().setStatusBarHidden(true, platform::StatusBarAnimation::Fade);
    const double W = screenW(), H = screenH();
    auto weak = weakSelf(this);
    platform::View::animate(0.5, [weak, W, H] {
        auto self = weak.lock();
        if (!self) return;
        self->fullView_->setNormalUI();
        self->view().setTransform(platform::AffineTransform::rotation(kPi / 2));
        // Turned, the view fills the screen: landscape bounds about the screen's centre.
        self->relayoutContainers();
        self->view().setBounds(Rect(0, 0, H, W));
        self->centreOnScreen();
        self->playerView_->setFrame(Rect(0, 0, H, W));
        self->fullView_->setFrame(Rect(0, 0, H, W));
        self->transitionButton_->setHidden(true);
        self->fullView_->setHidden(false);
        self->view().bringSubviewToFront(self->playerView_.get());
        self->view().bringSubviewToFront(self->fullView_.get());
        self->controlPanelView_->setHidden(true);
    });
}

void KSCarCameraViewController::cameraStreamFullView(KSCameraStreamFullView&) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(false);
    platform::Application::shared().setStatusBarHidden(false, platform::StatusBarAnimation::Fade);
    const double W = screenW(), H = screenH();
    auto weak = weakSelf(this);
    platform::View::animate(0.4, [weak, W, H] {
        auto self = weak.lock();
        if (!self) return;
        self->view().setTransform(platform::AffineTransform::identity());
        self->view().setBounds(Rect(0, 0, W, H));
        self->relayoutContainers();  // back between the bars
        self->playerView_->setFrame(Rect(0, 0, W, W * 9 / 16));
        self->fullView_->setFrame(Rect(0, 0, W, W * 9 / 16));
        self->transitionButton_->setHidden(false);
        self->fullView_->setHidden(true);
        self->view().bringSubviewToFront(self->transitionButton_.get());
        self->controlPanelView_->setHidden(false);
    });
}

void KSCarCameraViewController::leaveFullScreenAtOnce() {
    const double W = screenW(), H = screenH();
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(false);
    platform::Application::shared().setStatusBarHidden(false, platform::StatusBarAnimation::Fade);
    view().setTransform(platform::AffineTransform::identity());
    view().setBounds(Rect(0, 0, W, H));
    relayoutContainers();
    playerView_->setFrame(Rect(0, 0, W, W * 9 / 16));
    fullView_->setFrame(Rect(0, 0, W, W * 9 / 16));
    fullView_->setHidden(true);
    controlPanelView_->setHidden(false);
}

void KSCarCameraViewController::relayoutContainers() {
    // The tab bar and navigation controllers give this view the room their bars leave; they
    // do it now, so the turn and its way back start from the right frame.
    for (platform::ViewController* c : {static_cast<platform::ViewController*>(tabBarController()),
                                        static_cast<platform::ViewController*>(navigationController())}) {
        if (!c || !c->isViewLoaded()) continue;
        c->view().setNeedsLayout();
        c->view().layoutIfNeeded();
    }
}

void KSCarCameraViewController::centreOnScreen() {
    platform::View* container = view().superview();
    if (!container) return;
    const Rect screen(0, 0, screenW(), screenH());
    const platform::Point middle{screen.width() / 2, screen.height() / 2};
    view().setCenter(container->window() ? container->convertPointFrom(middle, nullptr) : middle);
}

// ---- Snapshot

void KSCarCameraViewController::cameraStreamFullView(KSCameraStreamFullView&, platform::Button&) { takeSnapshot(true); }

void KSCarCameraViewController::takeSnapshot(bool full) {
    if (!KSUserDefaultsUtils::boolValueWithKey(kStartCameraSuccessKey)) {
        if (full) {
            fullView_->setNormalUI();
            QuickNoteView::toastInView(*fullView_, L("camera_not_connect_success"), -100);
        } else {
            KSSocketServer::sharedSocketServer().cutOffSocket();
            QuickNoteView::toastInView(view(), L("camera_disconnect_reconnect_recorder"), -100);
        }
        return;
    }
    if (!KSUserDefaultsUtils::boolValueWithKey(KSCarCameraCommand::kSDCardInsertedKey)) {
        if (full) {
            fullView_->setNormalUI();
            QuickNoteView::toastInView(*fullView_, L("app_check_sd_card"), -100);
        } else {
            QuickNoteView::toastInView(view(), L("app_check_sd_card"), -100);
        }
        return;
    }
    if (!isCarCameraSupportSnapshot() || !hasAlbumAccessRight()) return;
    userControlIsUnenable();
    if (full)
        fullView_->setSnapshotUI();
    else
        showHttpWaiting();
    platform::ImageLoader::Options options;
    options.retryFailed = true;
    options.ignoreCache = true;
    options.timeout = std::chrono::milliseconds(15000);
    auto weak = weakSelf(this);
    platform::ImageLoader::shared().load(
        kSnapshotUrl, options,
        [weak, full](platform::PicturePtr picture, const platform::Data& data, std::optional<platform::Error> error,
                     bool finished) {
            JJLOGF("snapshot,finish=%d,data.length=%ld,error=%ld,dicription=%s", finished ? 1 : 0,
                   static_cast<long>(data.size()), error ? static_cast<long>(error->code) : 0L,
                   error ? error->description.c_str() : "(null)");
            const bool hasPicture = static_cast<bool>(picture);
            platform::onMain([weak, full, hasPicture, data, error, finished] {
                if (auto self = weak.lock()) self->snapshotFinished(full, hasPicture, data, error, finished);
            });
        });
}

void KSCarCameraViewController::snapshotFinished(bool full, bool hasPicture, const platform::Data& data,
                                                 const std::optional<platform::Error>& error, bool finished) {
    if (error && error->code == -256) KSSocketServer::sharedSocketServer().cutOffSocket();
    userControlIsEnable();
    if (full)
        fullView_->setNormalUI();
    else
        hideWaiting();
    std::optional<platform::Image> image;
    if (hasPicture && finished) image = platform::Image::decode(data);
    if (!image) {
        if (full)
            fullView_->showTipInfo(false);
        else
            QuickNoteView::toastInView(view(), L("sanpshot_failed_tip"), 0);
        return;
    }
    auto& save = KSCarCameraViewHooks::shared().saveImage;
    if (!save) {
        JJLOG("no photo library hook: the snapshot is not kept");
        return;
    }
    auto weak = weakSelf(this);
    save(std::make_shared<const platform::Image>(std::move(*image)),
         [weak, full](bool success, const std::optional<platform::Error>&, const std::optional<platform::PhotoAsset>& asset) {
             auto self = weak.lock();
             if (!self) return;
             if (full) {
                 self->fullView_->showTipInfo(success);
                 return;
             }
             if (!success || !asset) return;
             self->playerView_->setSnapshotImage(*asset);
             self->playerView_->showTipView();
             self->transitionButton_->setHidden(true);
         });
}

bool KSCarCameraViewController::isCarCameraSupportSnapshot() {
    const auto version = textDefault(KSFirmwareVersion::kCameraVersionKey);
    if (!KSFirmwareVersion::isOlder(version, KSFirmwareVersion::kSnapshotAndUploadMode)) return true;
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("firmware_unsupport_snapshot"), [] {}, L("app_cancel"),
        [weak, version](int) {
            auto self = weak.lock();
            if (self && hasNewerSavedFirmware(version)) self->openFirmwareScreen();
        },
        {L("check_firmware_update")});
    alert->show();
    return false;
}

// ---- Prompts and screens

void KSCarCameraViewController::offerPromptsAfterSettings(const std::optional<std::string>& version, bool hasCard) {
    if (hasCard && hasNewerSavedFirmware(version)) {
        auto weak = weakSelf(this);
        auto alert = DDAlertView::alertViewWithTitle(
            L("setting_firmware_update"), L("camera_new_frimware_ready"),
            [] { KSAnalyticsControl::eventFwUploadNoticeWithConfirm(false, false); }, L("camera_wait_said"),
            [weak](int) {
                if (auto self = weak.lock()) self->openFirmwareScreen();
            },
            {L("camera_update_at_once")});
        alert->show();
        return;
    }
    goChangeWifiPassword();
}

void KSCarCameraViewController::goChangeWifiPassword() {
    auto& config = DDUserData::sharedAPPConfig();
    if (config.isChangeWifiPassword()) return;
    auto* tabs = tabBarController();
    if (!tabs || tabs->selectedIndex() != KSCarCameraTabBarController::TabCamera) return;
    auto weak = weakSelf(this);
    auto alert = DDAlertView::alertViewWithTitle(
        L("app_tips"), L("camera_message_changewifipassword"),
        [] {
            DDUserData::sharedAPPConfig().setIsChangeWifiPassword(true);
            DDUserData::sharedAPPConfig().savedata();
        },
        L("app_cancel"),
        [weak](int) {
            if (auto self = weak.lock()) {
                auto& make = KSCarCameraViewHooks::shared().makeWiFiSettingScreen;
                auto screen = make ? make() : nullptr;
                if (!make) JJLOG("no Wi-Fi settings screen hook");
                if (screen) {
                    screen->setHidesBottomBarWhenPushed(true);
                    if (auto* nav = self->navigationController()) {
                        nav->pushViewController(screen, true);
                        nav->navigationBar().setBackgroundImage(nullptr);
                    }
                }
            }
            // Answered only once the Wi-Fi screen has really changed the passphrase.
        },
        {L("app_button_setting")});
    alert->show();
}

void KSCarCameraViewController::openFirmwareScreen() {
    auto& make = KSCarCameraViewHooks::shared().makeFirmwareDetailScreen;
    if (!make) {
        JJLOG("no firmware screen hook");
        return;
    }
    auto screen = make(true);
    if (!screen) return;
    screen->setHidesBottomBarWhenPushed(true);
    if (fullView_->isHidden()) {
        if (auto* nav = navigationController()) nav->pushViewController(screen, true);
        return;
    }
    cameraStreamFullView(*fullView_);
    auto weak = weakSelf(this);
    platform::RunLoop::main().performAfter(owner(), "pushFirmwareScreen", platform::RunLoop::seconds(0.5), [weak, screen] {
        auto self = weak.lock();
        if (!self) return;
        if (auto* nav = self->navigationController()) nav->pushViewController(screen, true);
    });
}

void KSCarCameraViewController::gpsChackAnimation() { controlPanelView_->startRemindGPSSet(); }

void KSCarCameraViewController::clickOnSettingButton() {
    auto screen = DDBaseScreenHooks::cameraSettingScreen();
    if (!screen) {
        JJLOG("no camera settings screen hook");
        return;
    }
    screen->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

void KSCarCameraViewController::clickOnGuidingHelpButton(platform::Button*) {
    auto& make = KSCarCameraViewHooks::shared().makeGuidingScreen;
    if (!make) {
        JJLOG("no guide screen hook");
        return;
    }
    auto screen = make(1);
    if (!screen) return;
    screen->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(screen, true);
}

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
