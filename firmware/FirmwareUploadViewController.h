#pragma once
#include <functional>
#include <memory>
#include <string>

#include "firmware/KSFirmwareInstaller.h"
#include "foundation/screens/DDBaseViewController.h"
#include "platform/RunLoop.h"

class DDAlertView;
class KSCircularProgressView;
namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// The screen of a firmware install: shows what its KSFirmwareInstaller reports (checking and
// unpacking under a waiting overlay, the upload's share in a ring, the camera's update with a
// 120-second count-down on the main loop) and offers one retry after a failure, then help;
// every failure leaves a usable way back. Main thread. Camera-bound. The camera's events go to
// the installer while the screen is shown: the base's lost-link and busy-camera reactions do
// not run here, since the camera drops its link and reports busy while it updates. Once the
// camera reports on its update, an offer to send again that a failed answer had opened closes:
// that camera took the update after all.
class FirmwareUploadViewController : public DDBaseViewController {
public:
    using Screen = std::shared_ptr<platform::ViewController>;

    static constexpr int kCountdownSeconds = 120;

    FirmwareUploadViewController();
    ~FirmwareUploadViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool isCameraBoundScreen() const override { return true; }
    void cameraNotification(const platform::Notification& notification) override;

    void updateUploadProgress(float x);
    void actionUploadFile();
    void actionOnUploadFaild();
    void actionBacktoRoot(platform::Button& sender);
    void problem();

    // The help page's address for the phone's region.
    static std::string helpAddress();
    // The attempts of the install of the screen that loaded last.
    static int attemptCount();

    // The unpacked image (empty until it is unpacked).
    const std::string& filePath() const;
    int timeNumber() const { return timeNumber_; }
    bool countdownRunning() const { return timer_ != 0; }

private:
    void buildViews();
    // The installer's report, as the screen shows it.
    void installerReported(const KSFirmwareInstaller::Report& report);
    void unpackFailed(bool unusable);
    void cameraNeedsPower();
    void closeFailureOffer();
    void startCountdown();
    void stopCountdownLater();
    void tick();
    void stopCountdown();
    void popSelf();

    std::shared_ptr<platform::Label> labelTitle_, labelMessage_, labelNoScreen_, labelUploaded_;
    std::shared_ptr<KSCircularProgressView> updalodprogress_;
    std::shared_ptr<platform::ImageView> imgUploadStatus_;
    std::shared_ptr<platform::Button> problemButton_, btnBackroot_;
    std::shared_ptr<KSFirmwareInstaller> installer_;
    std::weak_ptr<DDAlertView> failureOffer_;  // the retry or help offer while it is open
    platform::RunLoop::TimerId timer_ = 0;
    platform::RunLoop::TimerId stopLater_ = 0;
    int timeNumber_ = kCountdownSeconds;
};
