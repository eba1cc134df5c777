#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/live/KSCameraStreamFullViewDelegate.h"
#include "app/live/KSForegroundLinkCheck.h"
#include "app/live/KSLivePrompts.h"
#include "app/live/KSLiveSnapshot.h"
#include "app/live/KSLiveStreamPlayer.h"
#include "app/live/KSLiveViewLayout.h"
#include "app/live/KSLiveWiFiLink.h"
#include "foundation/screens/KSTabBaseViewController.h"
#include "link/KSCarCameraConnection.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "media/KSMediaPlayerDelegate.h"
#include "platform/Error.h"

class KSCameraStreamFullView;
class KSCarCameraControlPanelView;
class KSCarCameraStreamView;
class KSCarCameraViewControllerDelegate;
class KSConnectView;
class KSMediaPlayer;
class KSModalAnimation;
namespace platform {
class BarButtonItem;
class Button;
class Control;
struct Notification;
}  // namespace platform

// The live view: root of the camera tab. Nothing in the app talks to the camera before this
// screen is shown. On every appearance it checks the link and, when the camera is not known
// yet, runs the connection sequence (KSCarCameraConnection: 8001, 3001 "1", 3014, the event
// socket, the clock) and shows the states it reports; it plays the camera's RTSP stream into
// its render view and recovers it after its end (KSLiveStreamPlayer); it reacts to camera events
// (KSLiveCameraEvent), takes snapshots (KSLiveSnapshot), looks for the camera after the
// foreground (KSForegroundLinkCheck) and offers the firmware and Wi-Fi password prompts
// (KSLivePrompts). These objects hold the machinery and the screen observes them; the screen
// holds what is on screen: its views (KSLiveViewLayout), the bar, the panel, the alerts and the
// navigation. While the camera is not connected the connection status panel covers it in one of
// its five states.
//
// Made with std::make_shared<KSCarCameraViewController>() (or create()). The screens it opens
// from the album, firmware and settings folders come through KSLiveScreens (the hooks); the
// phone's side of the link (Wi-Fi settings, reminder, cutting off) through KSLiveWiFiLink.
class KSCarCameraViewController : public KSTabBaseViewController,
                                  public KSHTTPCommandServerDelegate,
                                  public KSCameraStreamFullViewDelegate,
                                  public KSMediaPlayerDelegate {
public:
    static constexpr const char* kRtspUrl = KSLiveStreamPlayer::kRtspUrl;
    static constexpr const char* kSnapshotUrl = KSLiveSnapshot::kSnapshotUrl;
    // The known camera's BSSID in user defaults, written by the connection.
    static constexpr const char* kIsConnectKey = KSCarCameraConnection::kIsConnectKey;

    KSCarCameraViewController();
    ~KSCarCameraViewController() override;
    static std::shared_ptr<KSCarCameraViewController> create();

    // ---- Life cycle.
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::OrientationMaskPortrait; }
    bool showsLostLinkToast() const override { return false; }
    void showSelf() override {}
    void hideSelf() override {}
    // The root tab bar calls these when the user leaves the album tab; nothing to do.
    void comeBackFromAlbumIndex() {}
    void changeModeEndCallBack() {}

    // ---- Connection.
    // The link check, on every appearance, from the connect button and after the foreground.
    void playRTSP() { playRTSPEntailConnectCarmera(); }
    void playRTSPEntailConnectCarmera();
    void playRTSPAfterCheckConnect();
    void afterChangeModeCommandSendWithSuccess(bool hasCard) {
        connection_->afterChangeModeCommandSendWithSuccess(hasCard);
    }
    void afterConnectSuccessDo();
    void commandSendFaildWithError(const platform::Error& error);
    // Shows a connection state (0-4); an error of code -1000 makes it 2.
    void carCameraConnectError(const std::optional<platform::Error>& error, std::int64_t status);
    void carCameraConnecting();
    void carCameraConnectSuccess();
    void showConnectView();
    void hidenConnectView();
    // The connection status panel, made on first use.
    KSConnectView& errorView();
    bool isConnectViewShown() const;
    void switchWiFiLink(platform::Button* button);
    void cancelLocalNotificationSelf();
    void clickOnWIFIPowerDownButton(platform::Button* button);
    void cutOffLink();
    // The BSSID of the camera of the last sequence; mirrored in user defaults.
    const std::optional<std::string>& earlierNetworkMac() const { return connection_->earlierNetworkMac(); }
    void setEarlierNetworkMac(const std::optional<std::string>& mac) { connection_->setEarlierNetworkMac(mac); }

    // ---- User control.
    void userControlIsEnable();
    void userControlIsUnenable();
    void setNavigationItemEnable(bool enable);
    void setNavigationItemHidden(bool hidden);
    void unenableUserControlAlfterDelay();
    void enableUserControlAlfterDelay();

    // ---- Stream.
    // The player, made on first read (main thread only).
    std::shared_ptr<KSMediaPlayer> mediaPlayer() { return stream_->player(); }
    const std::shared_ptr<KSMediaPlayer>& currentMediaPlayer() const { return stream_->current(); }
    void setMediaPlayer(std::shared_ptr<KSMediaPlayer> player) { stream_->setCurrent(std::move(player)); }
    void tryToPlayRTSP();
    void stopPlay();
    void setRequireRtspSucceedState() { stream_->setRequireRtspSucceedState(); }
    bool checkForConnect() { return KSForegroundLinkCheck::checkForConnect(); }
    void trytoConnect();
    void whenTheEnterBackground();
    void whenTheEnterForeground();
    void baseNetworkDidChange() override;
    // Tests: whether every play and stop job asked for so far has finished.
    bool playerThreadsIdle() const { return KSLiveStreamPlayer::jobsIdle(); }

    // KSMediaPlayerDelegate.
    void playerTimeChange(KSMediaPlayer& player, double readTime, double totalTime) override;
    void playerModuleEndOfStream(KSMediaPlayer& player) override;
    void playerMessageCallback(KSMediaPlayer& player, const std::string& message) override;

    // KSHTTPCommandServerDelegate: the screen sends block-path commands only.
    void httpRequestSuccessed(KSHTTPCommandSever&, const nlohmann::json&) override {}
    void httpRequestFaild(KSHTTPCommandSever&, long) override {}

    // ---- Camera events, full screen, snapshot, prompts.
    void cameraNotification(const platform::Notification& notification) override;
    void actionButtonClick(platform::Button* button);
    // KSCameraStreamFullViewDelegate: leave full screen, and the overlay's capture button.
    void cameraStreamFullView(KSCameraStreamFullView& view) override;
    void cameraStreamFullView(KSCameraStreamFullView& view, platform::Button& recordButton) override;
    // A snapshot from the panel below the picture (false) or from the full-screen overlay (true).
    void takeSnapshot(bool fromFullScreen);
    bool isCarCameraSupportSnapshot();
    void gpsChackAnimation();
    void clickOnSettingButton();
    void clickOnGuidingHelpButton(platform::Button* button);
    void goChangeWifiPassword();
    // The firmware or the Wi-Fi password prompt after the settings answer (once the firmware's
    // image is checked).
    void offerPromptsAfterSettings(const std::optional<std::string>& version, bool hasCard);
    void offerPrompt(KSLivePrompts::Prompt prompt);
    void openFirmwareScreen();
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented();
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed();

    // ---- Fields.
    bool isConnecting() const { return connection_->isConnecting(); }
    bool isFirstLoad() const { return isFirstLoad_; }
    bool isCurrentViewShow() const { return isCurrentViewShow_; }
    bool enterBackground() const { return enterBackground_; }
    std::int32_t checkCount() const { return linkCheck_.count(); }
    bool hasCheckTimer() const { return linkCheck_.running(); }
    std::int64_t playStatus() const { return stream_->playStatus(); }
    // The views under the bar, made when the view loads.
    KSCarCameraStreamView& playerView() const { return *layout_->playerView(); }
    KSCarCameraControlPanelView& controlPanelView() const { return *layout_->controlPanelView(); }
    KSCameraStreamFullView& fullView() const { return *layout_->fullView(); }
    platform::Button& transitionButton() const { return *layout_->transitionButton(); }
    const std::shared_ptr<platform::BarButtonItem>& rightBarButton() const { return rightBarButton_; }
    const std::shared_ptr<platform::BarButtonItem>& leftBarButton() const { return leftBarButton_; }
    const std::shared_ptr<KSModalAnimation>& modalAnimationController() const { return modalAnimationController_; }
    const std::shared_ptr<KSCarCameraViewControllerDelegate>& carCameraViewControllerdelegate() const {
        return carCameraViewControllerdelegate_;
    }
    void setCarCameraViewControllerdelegate(std::shared_ptr<KSCarCameraViewControllerDelegate> d) {
        carCameraViewControllerdelegate_ = std::move(d);
    }

private:
    const void* owner() const { return static_cast<const DDBaseViewController*>(this); }
    void addStreamView();
    void addCaptureControlView();
    void setupNavigationbar();
    void registerLocalNotification() { KSLiveWiFiLink::registerForReminders(); }
    void setNavigationItemTitle();
    // Calls the action on a tap of the control while the screen lives.
    void onTap(platform::Control& control, std::function<void(KSCarCameraViewController&, platform::Button*)> action);
    // A call of the method while the screen lives.
    std::function<void()> whileAlive(void (KSCarCameraViewController::*action)());
    // Calls the action on each notification of the name while the screen lives.
    void observe(const std::string& name, void (KSCarCameraViewController::*action)());
    // Pushes a screen (nothing when there is none).
    void push(const std::shared_ptr<platform::ViewController>& screen);
    void runConnectionSequence() { connection_->start(); }
    void observeConnection();
    void connectionChanged(const KSCarCameraConnection& connection);
    void modeCommandAnswered(bool hasCard);
    void leaveFullScreenAtOnce();
    // The navigation, tab and status bars hidden for full screen or shown again.
    void setBarsHidden(bool hidden);
    void relayoutContainers();
    void hideProgressOverlaysInKeyWindow();
    void stopCheckTimer() { linkCheck_.stop(); }
    void performLater(const char* key, double seconds, void (KSCarCameraViewController::*action)());
    void refuseSnapshot(bool fromFullScreen, const char* text);
    void snapshotFinished(bool fromFullScreen, std::optional<platform::Image> image);

    std::shared_ptr<KSModalAnimation> modalAnimationController_;
    std::shared_ptr<KSCarCameraConnection> connection_;
    std::shared_ptr<KSLiveStreamPlayer> stream_;
    KSForegroundLinkCheck linkCheck_;
    bool isFirstLoad_ = false;
    bool enterBackground_ = false;
    bool isCurrentViewShow_ = false;
    std::shared_ptr<KSCarCameraViewControllerDelegate> carCameraViewControllerdelegate_;
    std::unique_ptr<KSLiveViewLayout> layout_ = std::make_unique<KSLiveViewLayout>();
    std::shared_ptr<platform::BarButtonItem> rightBarButton_;
    std::shared_ptr<platform::BarButtonItem> leftBarButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<KSConnectView> errorView_;
    std::int64_t lockTime_ = 0;
    std::int64_t currentViewOrientation_ = 1;
};
