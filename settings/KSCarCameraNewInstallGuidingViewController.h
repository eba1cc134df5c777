#pragma once
#include <memory>
#include <optional>
#include <string>

#include "foundation/screens/TableViewController.h"
#include "platform/ui/MediaPlayer.h"
#include "settings/KSInstallGuidingViewDelegate.h"

class KSADASGuidingView;

// The install-guide list of the settings tab: the installation guide (paged guide type 3) and
// the driver-assistance tutorial (type 2). When an install-guide overlay asks for it, it plays
// the region's guide video from the maker's storage host full screen, warning first on mobile
// data; the player is made once and restarted from the beginning for every later request.
class KSCarCameraNewInstallGuidingViewController : public TableViewController, public KSInstallGuidingViewDelegate {
public:
    // The signed guide-video addresses on the storage host, China and elsewhere.
    static constexpr const char* kChinaGuideVideoUrl =
        "http://media.dashcam-cloud.example/guide/install_guide_cn.mp4"
        "?KeyId=LTAI4GuideCn&Expires=4102444800&Signature=3Jq7xZ%2BcN1pV0aK5bWm9tY2sE4o%3D";
    static constexpr const char* kWorldGuideVideoUrl =
        "http://media.dashcam-cloud.example/guide/install_guide_en.mp4"
        "?KeyId=LTAI4GuideEn&Expires=4102444800&Signature=8Rk2mLq0Vx5cB7nZ1aH4tJ6yW9e%3D";

    KSCarCameraNewInstallGuidingViewController();
    ~KSCarCameraNewInstallGuidingViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfSections(platform::TableView&) override { return 1; }
    int numberOfRows(platform::TableView&, int) override { return 2; }
    std::optional<double> heightForHeader(platform::TableView&, int) override { return 20.0; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table,
                                                        platform::IndexPath indexPath) override;
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    // The overlay's request to play: by the network, a toast, the video, or a mobile-data warning.
    void playView(KSInstallGuidingView& view) override;
    void showVideoViewController();
    // The player's status changed: plays once it is ready.
    void observeStatus(platform::MediaPlayer::Status status);

    static std::string guideVideoUrl();
    const std::shared_ptr<platform::MediaPlayer>& player() const { return player_; }

private:
    std::shared_ptr<platform::MediaPlayer> player_;
    platform::MediaPlayer::Token statusToken_ = 0;
};
