#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "link/KSFirmwareObject.h"

namespace platform {
class Button;
class Label;
class TextView;
class View;
}  // namespace platform

// The screen of one firmware release: asks the server for the camera's latest firmware, shows
// its version, date and notes, downloads it in the background with a progress bar, and once
// the verified image is on the phone leads to the upload (camera at hand) or to the live view.
// Camera-bound.
class KSSettingFirmwareDetailViewController : public DDBaseViewController {
public:
    // The screen's states; the button's title and action follow them.
    enum Status { NeedsDownload = 0, Downloading = 1, ConnectCamera = 2, Upload = 3, UpToDate = 4, Failed = 6 };

    // true when the camera is at hand, so the downloaded firmware may be uploaded to it.
    explicit KSSettingFirmwareDetailViewController(bool canUploadFirmware);
    ~KSSettingFirmwareDetailViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool isCameraBoundScreen() const override { return true; }

    bool canUpload() const { return canUpload_; }
    int status() const { return status_; }
    bool showsNoNetwork() const { return noNetwork_; }
    // The opening request to the server is still out.
    bool isAskingServer() const { return asking_; }
    // The downloaded image is being checked against its digest.
    bool isVerifyingImage() const { return verifying_; }

    void downloading(const platform::Notification& n);
    void downloadFinished(const platform::Notification& n);
    void errorDownload(const platform::Notification& n);
    // The state choice from the server record, the downloaded record and the camera's version.
    void setFirmInfo();
    void clickBackButton(platform::Button& sender);

private:
    void buildViews();
    // buildViews' steps.
    double buildHeader();
    void buildPanel(double lineBottom);
    void open();
    void enterState(int status, double percent = 0);
    void showReleaseTexts();
    void showNoNetwork();
    void setProgress(double percent);
    void startDownload();
    void actionTapped();
    void styleButton(bool enabled);
    // Checks the downloaded image off the main thread (waiting overlay meanwhile); `done` learns
    // whether it still matches. A spoiled image and its record are gone by then.
    void verifyImage(std::function<void(bool)> done);

    bool canUpload_ = false;
    int status_ = NeedsDownload;
    bool noNetwork_ = false;
    bool asking_ = false;
    bool verifying_ = false;
    // The digest of the image checked on this screen (the record's md5Code), once checked.
    std::optional<std::optional<std::string>> verified_;
    std::optional<KSFirmwareObject> serverObject_;
    std::shared_ptr<platform::Label> versionNumberLabel_, dateLabel_, titleLabel_, labelPercentage_;
    std::shared_ptr<platform::TextView> memoText_;
    std::shared_ptr<platform::Button> btnUpdate_, backButton_;
    std::shared_ptr<platform::View> progressBar_, percentageBar_, panel_;
};
