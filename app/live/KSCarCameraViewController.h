#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/live/KSCameraStreamFullViewDelegate.h"
#include "foundation/screens/KSTabBaseViewController.h"
#include "link/KSCarCameraConnection.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "media/KSMediaPlayerDelegate.h"
#include "platform/Data.h"
#include "platform/Error.h"
#include "platform/RunLoop.h"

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
struct Notification;
}  // namespace platform

// The live view: root of the camera tab. Nothing in the app talks to the camera before this
// screen is shown. On every appearance it checks the link and, when the camera is not known
// yet, runs the connection sequence (KSCarCameraConnection: 8001, 3001 "1", 3014, the event
// socket, the clock) and shows the states it reports; it plays the camera's RTSP stream into
// its render view on the player's ordered work and recovers the stream after its end; it reacts to camera events, takes snapshots (command 2021) and offers
// the firmware and Wi-Fi password prompts. While the camera is not connected the connection
// status panel covers it in one of its five states.
//
// Made with std::make_shared<KSCarCameraViewController>() (or create()). The screens it opens
// from the album, firmware and settings folders come through KSCarCameraViewHooks.
class KSCarCameraViewController : public KSTabBaseViewController,
                                  public KSHTTPCommandServerDelegate,
                                  public KSCameraStreamFullViewDelegate,
                                  public KSMediaPlayerDelegate {
public:
    static constexpr const char* kRtspUrl = "rtsp://192.168.1.254/xxxx.mp4";
    static constexpr const char* kSnapshotUrl = "http://192.168.1.254/?custom=1&cmd=2021";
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
    void playRTSP();
    void playRTSPEntailConnectCarmera();
    void playRTSPAfterCheckConnect();
    void afterChangeModeCommandSendWithSuccess(bool hasCard);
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
    void setEarlierNetworkMac(const std::optional<std::string>& mac);

    // ---- User control.
    void userControlIsEnable();
    void userControlIsUnenable();
    void setNavigationItemEnable(bool enable);
    void setNavigationItemHidden(bool hidden);
    void unenableUserControlAlfterDelay();
    void enableUserControlAlfterDelay();

    // ---- Stream.
    // The player, made on first read (main thread only).
    std::shared_ptr<KSMediaPlayer> mediaPlayer();
    const std::shared_ptr<KSMediaPlayer>& currentMediaPlayer() const { return mediaPlayer_; }
    void setMediaPlayer(std::shared_ptr<KSMediaPlayer> player) { mediaPlayer_ = std::move(player); }
    void tryToPlayRTSP();
    void stopPlay();
    void setRequireRtspSucceedState();
    bool checkForConnect();
    void trytoConnect();
    void whenTheEnterBackground();
    void whenTheEnterForeground();
    void baseNetworkDidChange() override;
    // Tests: whether every play and stop job asked for so far has finished.
    bool playerThreadsIdle() const;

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
    // The firmware or the Wi-Fi password prompt after the settings answer.
    void offerPromptsAfterSettings(const std::optional<std::string>& version, bool hasCard);
    void openFirmwareScreen();
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented();
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed();

    // ---- Fields.
    bool isConnecting() const { return connection_->isConnecting(); }
    bool isFirstLoad() const { return isFirstLoad_; }
    bool isCurrentViewShow() const { return isCurrentViewShow_; }
    bool enterBackground() const { return enterBackground_; }
    std::int32_t checkCount() const { return checkCount_; }
    bool hasCheckTimer() const { return timerCheckConnect_ != 0; }
    std::int64_t playStatus() const;
    KSCarCameraStreamView& playerView() const { return *playerView_; }
    KSCarCameraControlPanelView& controlPanelView() const { return *controlPanelView_; }
    KSCameraStreamFullView& fullView() const { return *fullView_; }
    platform::Button& transitionButton() const { return *transitionButton_; }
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
    // Where the picture's top edge goes in the view.
    double pictureTop();
    void addStreamView();
    void addCaptureControlView();
    void setupNavigationbar();
    void setNavigationItemTitle();
    void registerLocalNotification();
    void runConnectionSequence();
    void observeConnection();
    void connectionChanged(const KSCarCameraConnection& connection);
    void modeCommandAnswered(bool hasCard);
    void leaveFullScreenAtOnce();
    void relayoutContainers();
    void centreOnScreen();
    void hideProgressOverlaysInKeyWindow();
    void stopCheckTimer();
    void performLater(const char* key, double seconds, void (KSCarCameraViewController::*action)());
    void snapshotFinished(bool fromFullScreen, bool hasPicture, const platform::Data& data,
                          const std::optional<platform::Error>& error, bool finished);
    // Runs fn on the player queue, after every job asked for before it.
    void runOnPlayerThread(std::function<void()> fn);
    void observeNetworkChange();

    std::shared_ptr<KSModalAnimation> modalAnimationController_;
    std::shared_ptr<KSCarCameraConnection> connection_;
    std::shared_ptr<std::atomic<std::int64_t>> playStatus_;  // also set by the stop job
    bool isFirstLoad_ = false;
    bool enterBackground_ = false;
    bool isCurrentViewShow_ = false;
    std::int32_t checkCount_ = 0;
    std::shared_ptr<KSMediaPlayer> mediaPlayer_;
    std::shared_ptr<KSCarCameraControlPanelView> controlPanelView_;
    std::shared_ptr<KSCarCameraViewControllerDelegate> carCameraViewControllerdelegate_;
    std::shared_ptr<KSCarCameraStreamView> playerView_;
    std::shared_ptr<platform::BarButtonItem> rightBarButton_;
    std::shared_ptr<platform::BarButtonItem> leftBarButton_;
    std::shared_ptr<platform::Button> rightButton_;
    std::shared_ptr<platform::Button> leftButton_;
    std::shared_ptr<KSConnectView> errorView_;
    std::int64_t lockTime_ = 0;
    std::shared_ptr<platform::Button> transitionButton_;
    std::shared_ptr<KSCameraStreamFullView> fullView_;
    std::int64_t currentViewOrientation_ = 1;
    platform::RunLoop::TimerId timerCheckConnect_ = 0;
};
