#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/TabBarController.h"

class KSCarCameraViewController;

namespace platform {
class ImageView;
class NavigationController;
}  // namespace platform

// The app's main screen: five tabs, each in its own navigation controller: 0 square, 1 album,
// 2 the live view, 3 settings, 4 shop; the square is shown first. It sets the app-wide look of
// tab bars, navigation bars and bar buttons, keeps the camera tab's item in step with the
// camera link, shows a badge over the settings tab until the installation guide has been
// opened, and tells the album tab when it is entered and left. Screens that lose the camera
// return to the live view by selecting tab 2.
//
// The square, album, settings and shop roots live in higher folders and come through
// KSAppShellHooks (each folder's root class has an installRootHooks()).
class KSCarCameraTabBarController : public platform::TabBarController, public platform::TabBarControllerDelegate {
public:
    enum Tab : std::size_t { TabSquare = 0, TabAlbum = 1, TabCamera = 2, TabSetting = 3, TabMall = 4, TabCount = 5 };

    // The user default the settings root sets once the installation guide has been opened.
    static constexpr const char* kHaveLoadInstallGuidingKey = "user_default_have_load_install_guiding";


    KSCarCameraTabBarController();
    ~KSCarCameraTabBarController() override;

    void viewDidLoad() override;
    // The platform's selection, then the camera item, the badge and the album hand-over.
    void setSelectedIndex(std::size_t index) override;

    // Tab-bar delegate: the indices of the user's last tap.
    bool shouldSelectViewController(platform::TabBarController&, platform::ViewController&) override;
    void didSelectViewController(platform::TabBarController&, platform::ViewController&) override;

    // Removes the view's superview from its own superview.
    static void removeFromSupperView(platform::View& view);

    std::int64_t lastSelectIndex() const { return lastSelectIndex_; }
    std::int64_t nextSelectIndex() const { return nextSelectIndex_; }
    const std::shared_ptr<platform::ViewController>& ksSquareSegmentedViewController() const { return square_; }
    const std::shared_ptr<platform::ViewController>& ksSegmentedViewController() const { return album_; }
    const std::shared_ptr<KSCarCameraViewController>& ksCarCameraViewController() const { return camera_; }
    const std::shared_ptr<platform::ViewController>& ksSettingRootTableViewController() const { return setting_; }
    const std::shared_ptr<platform::ViewController>& ksMallWebViewController() const { return mall_; }
    platform::ImageView* badgeImageView() const { return badgeImageView_.get(); }

private:
    void updateCameraItem(std::size_t index);
    void updateBadge(std::size_t index);
    void handOverAlbum(std::size_t index);

    std::int64_t lastSelectIndex_ = 0;
    std::int64_t nextSelectIndex_ = 0;
    std::shared_ptr<platform::ViewController> square_;
    std::shared_ptr<platform::ViewController> album_;
    std::shared_ptr<KSCarCameraViewController> camera_;
    std::shared_ptr<platform::ViewController> setting_;
    std::shared_ptr<platform::ViewController> mall_;
    std::shared_ptr<platform::ImageView> badgeImageView_;
};
