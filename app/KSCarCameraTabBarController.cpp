/*
 * Builds the five tabs from the hooks' root factories, wraps each root in a navigation controller
 * and sets the look of the bars. A tap passes through shouldSelectViewController, which records
 * the old index, then didSelectViewController, which records the new one and calls
 * setSelectedIndex. That override refreshes the camera item and the badge and then tells the album
 * whether it was entered or left. The album step compares the two recorded indices, so they must
 * be stored before it runs.
 */
#include "app/KSCarCameraTabBarController.h"

#include "app/KSAppShellHooks.h"
#include "app/live/KSCarCameraViewController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/UIImageYYAdditions.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TabBar.h"
#include "foundation/screens/DDBaseViewController.h"

using namespace platform;

namespace {

struct TabLook {
    const char* title;  // localized key; none for the camera tab
    const char* image;
    const char* selectedImage;
};
// The rows follow the order of the Tab enum, because viewDidLoad uses one index for both this
// table and the roots.
constexpr TabLook kTabs[KSCarCameraTabBarController::TabCount] = {
    {"square_square", "tab_explore_normal", "tab_explore_select"},
    {"square_album", "tab_photo_normal", "tab_photo_select"},
    {nullptr, "icon_recording", "icon_recording_select"},
    {"square_setting", "ic_settings_normal", "ic_settings_select"},
    {"square_mall", "tab_shopping_normal", "tab_shopping_select"},
};

// A bundle picture drawn in its own colours, not tinted by the bar.
PicturePtr original(const char* name) {
    // Gives null when the picture is not found, and the tab item is then made without it.
    auto picture = Picture::named(name);
    return picture ? picture->withRenderingMode(Picture::RenderingMode::AlwaysOriginal) : nullptr;
}

// Does not return null: an unset factory and a factory that yields nothing both end in the white
// placeholder, so each tab has a root to wrap.
std::shared_ptr<ViewController> makeRoot(const KSAppShellHooks::RootFactory& factory) {
    std::shared_ptr<ViewController> root = factory ? factory() : nullptr;
    if (!root) {
        // A folder that is not part of this build: a plain screen holds the tab's place.
        root = std::make_shared<ViewController>();
        root->view().setBackgroundColor(Color::whiteColor());
    }
    return root;
}

}  // namespace

KSCarCameraTabBarController::KSCarCameraTabBarController() = default;
KSCarCameraTabBarController::~KSCarCameraTabBarController() = default;

void KSCarCameraTabBarController::viewDidLoad() {
    TabBarController::viewDidLoad();
    // shared_from_this needs the controller to be owned by a shared_ptr before its view loads.
    auto self = std::static_pointer_cast<KSCarCameraTabBarController>(shared_from_this());
    delegate = self;

    const auto& hooks = KSAppShellHooks::shared();
    square_ = makeRoot(hooks.square);
    album_ = makeRoot(hooks.album);
    camera_ = KSCarCameraViewController::create();
    setting_ = makeRoot(hooks.setting);
    mall_ = makeRoot(hooks.mall);
    // Loads the live view's view now: its viewDidLoad runs while the tab bar is built.
    camera_->view().setBackgroundColor(Color::white(250.0 / 255.0));

    // Must stay in Tab order: updateCameraItem finds the camera's item by its position in the
    // resulting list.
    const std::shared_ptr<ViewController> roots[TabCount] = {square_, album_, camera_, setting_, mall_};
    std::vector<std::shared_ptr<ViewController>> navs;
    for (std::size_t i = 0; i < TabCount; ++i) {
        auto nav = std::make_shared<KSBaseNavigationController>(roots[i]);
        const TabLook& look = kTabs[i];
        nav->setTabBarItem(std::make_shared<TabBarItem>(look.title ? Localization::string(look.title) : std::string(),
                                                        original(look.image), original(look.selectedImage)));
        navs.push_back(std::move(nav));
    }

    const Size screen = Screen::bounds();
    tabBar().setTranslucent(false);
    TabBar::appearance().shadowImage = Picture::make(Image());
    tabBar().backgroundImage = UIImageYYAdditions::imageWithColor(Color::white(243.0 / 255.0), {screen.width, TabBar::Height});
    tabBar().setTintColor(Color::rgb255(230, 20, 80));

    setViewControllers(navs);
    delegate = self;

    // The titles keep the bar's own place at its foot: lifted (by 3 points of a 568-point screen,
    // as first designed) a Korean title, taller than a Latin one, touches the camera bubble above it.
    for (const auto& nav : navs) nav->tabBarItem().setImageInsets(EdgeInsets{1, 0, -1, 0});

    auto& navBar = NavigationBar::appearance();
    navBar.shadowImage = Picture::make(Image());
    navBar.barTintColor = Color::rgb255(27, 73, 123);
    navBar.backgroundImage = Picture::named("root_navbar_bg");
    navBar.titleColor = Color::whiteColor();
    navBar.titleFont = Font::systemFont(16);
    navBar.tintColor = Color::rgb255(29, 73, 123);

    auto& barButton = BarButtonItem::appearance();
    barButton.fontSize = 16;
    barButton.bold = true;

    // Once the guide has been opened no badge is made at all, and badgeImageView_ stays null;
    // updateBadge allows for that.
    if (!KSUserDefaultsUtils::boolValueWithKey(kHaveLoadInstallGuidingKey)) {
        badgeImageView_ = make<ImageView>(Picture::named("tab_badge_image"));
        badgeImageView_->setAccessibilityIdentifier("tab-badge");
        const Size badge = badgeImageView_->frame().size;
        // The settings tab is the fourth, so its middle lies 3.5 tab widths from the left; the
        // badge starts a little to the right of it. On a 414 x 736 screen x is 82.8 * 3.5 + 10 =
        // 299.8 and y is 10; other sizes scale in proportion.
        const double x = (screen.width / static_cast<double>(TabCount)) * 7 * 0.5 + screen.width * 10 / 414;
        const double y = screen.height * 10 / 736;
        badgeImageView_->setFrame(Rect(x, y, badge.width, badge.height));
        tabBar().addSubview(badgeImageView_);
    }
}

// Called before the selection changes, so selectedIndex() is still the tab being left. Every tap
// is allowed.
bool KSCarCameraTabBarController::shouldSelectViewController(TabBarController&, ViewController&) {
    lastSelectIndex_ = static_cast<std::int64_t>(selectedIndex());
    return true;
}

// The selection has already moved here. Selecting the same index again sends the tap through the
// override below, with its item, badge and album updates; nextSelectIndex_ is stored first because
// the album step reads it.
void KSCarCameraTabBarController::didSelectViewController(TabBarController&, ViewController&) {
    nextSelectIndex_ = static_cast<std::int64_t>(selectedIndex());
    setSelectedIndex(selectedIndex());
}

// A view without a superview is left as it is.
void KSCarCameraTabBarController::removeFromSupperView(View& view) {
    if (View* parent = view.superview()) parent->removeFromSuperview();
}

void KSCarCameraTabBarController::setSelectedIndex(std::size_t index) {
    // Holds the controller until the end of the call, in case a hook run from here drops the last
    // other reference to it.
    auto keep = shared_from_this();
    TabBarController::setSelectedIndex(index);
    // Read back from the base class, so the updates follow the tab really selected and not the one
    // asked for.
    const std::size_t selected = selectedIndex();
    updateCameraItem(selected);
    updateBadge(selected);
    handOverAlbum(selected);
}

void KSCarCameraTabBarController::updateCameraItem(std::size_t index) {
    // A selection can arrive before the tabs are set; there is no camera item to change then.
    if (viewControllers().size() <= TabCamera) return;
    TabBarItem& item = viewControllers()[TabCamera]->tabBarItem();
    if (index == TabCamera) {
        item.setTitle(Localization::string("app_title"));
        return;
    }
    // Away from the live view the item has two looks: with the camera-started flag set it shows
    // the deselected icon and the app title, otherwise the plain icon and no title. The flag is
    // read anew at each selection, so a change of it shows at the next one.
    item.setTitle("");
    if (KSUserDefaultsUtils::boolValueWithKey(DDBaseViewController::kStartCameraSuccessKey)) {
        item.setImage(original("icon_recording_deselect"));
        item.setTitle(Localization::string("app_title"));
    } else {
        item.setImage(original("icon_recording"));
    }
}

void KSCarCameraTabBarController::updateBadge(std::size_t index) {
    if (!badgeImageView_) return;
    // The flag is read again here, so the badge disappears for good at the first selection after
    // the guide was opened. The view is hidden, not removed.
    badgeImageView_->setHidden(index == TabSetting || KSUserDefaultsUtils::boolValueWithKey(kHaveLoadInstallGuidingKey));
}

// Going from album to camera (1 to 2) first calls comeBackFromAlbumIndex, then the deselect hook,
// which receives the end callback. Going from album to square (1 to 0) skips the first step.
// Without a hook the end callback runs at once, so the camera still gets changeModeEndCallBack.
void KSCarCameraTabBarController::handOverAlbum(std::size_t index) {
    const auto& hooks = KSAppShellHooks::shared();
    if (index != TabAlbum && lastSelectIndex_ == TabAlbum) {
        if (index == TabCamera) camera_->comeBackFromAlbumIndex();
        // The hook may keep the callback for later, so it must not keep the camera screen alive.
        std::weak_ptr<KSCarCameraViewController> camera = camera_;
        auto end = [camera] {
            if (auto c = camera.lock()) c->changeModeEndCallBack();
        };
        if (hooks.albumDeselected && album_)
            hooks.albumDeselected(*album_, end);
        else
            end();
    } else if (index == TabAlbum && nextSelectIndex_ != lastSelectIndex_) {
        // The index comparison above leaves out a tap on the album tab while it is already open (1
        // to 1); a tap from the square (0 to 1) gets through.
        if (hooks.albumSelected && album_) hooks.albumSelected(*album_);
    }
}
