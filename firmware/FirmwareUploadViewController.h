#pragma once
#include <functional>
#include <memory>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/RunLoop.h"

class KSCircularProgressView;
namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// Carries the downloaded firmware to the camera and follows its update: unpacks the verified
// image, switches the camera to its upload mode, posts the image, starts the update (3013) and
// follows the camera's reports (3020) with a 120-second count-down on the main loop. The image is
// checked and unpacked on a background queue (bounded by what the camera takes and the free
// space); the result comes back on the main loop. Failures
// get one retry, then a help offer; every failure leaves a usable way back. Camera-bound. It
// follows the camera's events itself: the base's lost-link and busy-camera reactions do not
// run here, since the camera drops its link and reports busy while it updates.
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
    // Attempts since the last screen loaded (process-wide).
    static int attemptCount();

    const std::string& filePath() const { return filePath_; }
    int timeNumber() const { return timeNumber_; }
    bool countdownRunning() const { return timer_ != 0; }

private:
    void buildViews();
    void unpack();
    void startCountdown();
    void tick();
    void stopCountdown();
    void sendUpdateCommand();
    void uploadFailed();

    std::shared_ptr<platform::Label> labelTitle_, labelMessage_, labelNoScreen_, labelUploaded_;
    std::shared_ptr<KSCircularProgressView> updalodprogress_;
    std::shared_ptr<platform::ImageView> imgUploadStatus_;
    std::shared_ptr<platform::Button> problemButton_, btnBackroot_;
    std::string filePath_;
    platform::RunLoop::TimerId timer_ = 0;
    platform::RunLoop::TimerId stopLater_ = 0;
    int timeNumber_ = kCountdownSeconds;
    bool left_ = false;  // disappeared since it last appeared
};
