/*
 * Shows several child screens as pages side by side in a scroll view under a row of tab buttons.
 * loadUI builds the row, the pages and the indicator from controllers_. A tap goes through
 * selectTab, which scrolls to the page and tells the delegate, while scrollViewDidScroll keeps the
 * indicator and the highlighted tab in step with the offset. tabs_ and controllers_ share one
 * order, so an index means the same tab and page in both.
 */
#include "foundation/screens/KSTabViewController.h"

#include <algorithm>
#include <cmath>

#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/screens/DDNavigationBarLook.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"

namespace {

platform::Color indicatorColor() { return platform::Color::rgb255(248, 232, 152); }

}  // namespace

// Leaves controllers_ unset, so viewDidLoad builds no tabs or pages.
KSTabViewController::KSTabViewController() : indicatorView_(std::make_shared<platform::View>()) {}

KSTabViewController::KSTabViewController(std::vector<std::shared_ptr<platform::ViewController>> controllers)
    : controllers_(std::move(controllers)), indicatorView_(std::make_shared<platform::View>()) {}

KSTabViewController::~KSTabViewController() = default;

void KSTabViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // Done before the bar's height is read below, because it also makes the bar visible.
    setUpNavigationBar();
    view().setBackgroundColor(DDNavigationBarLook::barColor());
    indicatorView_->setBackgroundColor(indicatorColor());
    statusHeight_ = static_cast<float>(platform::Application::shared().statusBarFrame().height());
    auto* nav = navigationController();
    // Without a navigation controller there is no bar to measure, and the height falls back to 0.
    menuHeight_ = nav ? static_cast<float>(nav->navigationBar().frame().height()) : 0.f;
    if (controllers_) loadUI();
}

void KSTabViewController::setUpNavigationBar() {
    auto* nav = navigationController();
    if (!nav) return;
    DDNavigationBarLook::apply(*nav);
    const double barHeight = nav->navigationBar().frame().height();
    const double W = platform::Screen::bounds().width;

    auto title = std::make_shared<platform::Button>(platform::ButtonType::Custom, platform::Rect(0, 0, W / 2, barHeight));
    // The title is a button used as a label: it takes the left half of the screen's width and
    // ignores touches.
    title->setUserInteractionEnabled(false);
    title->setTitle(platform::Localization::string("app_title"));
    title->contentHorizontalAlignment = platform::ContentHorizontalAlignment::Left;
    navigationItem().setLeftBarButtonItem(platform::BarButtonItem::withCustomView(title));

    // A square as high as the bar: with a height of 44 and a width of 320 it starts at x 276.
    auto setting =
        std::make_shared<platform::Button>(platform::ButtonType::Custom, platform::Rect(W - barHeight, 0, barHeight, barHeight));
    setting->setImage(platform::Picture::named("camera_setting_normal"), platform::StateNormal);
    setting->setImage(platform::Picture::named("camera_setting_highlight"), platform::StateHighlighted);
    // The action holds the screen weakly, because the screen's own navigation item leads to this
    // button and a strong pointer would form a cycle. The cast back is valid since the pointer was
    // taken from this object.
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    setting->addAction(
        platform::TouchUpInside,
        [weak](platform::Control&) {
            if (auto self = weak.lock()) static_cast<KSTabViewController*>(self.get())->clickOnSettingButton();
        },
        this);
    navigationItem().setRightBarButtonItem(platform::BarButtonItem::withCustomView(setting));
}

// Needs the view, since all sizes come from its bounds, and leaves an existing layout untouched
// when controllers_ is unset.
void KSTabViewController::loadUI() {
    if (!controllers_) return;
    const auto& children = *controllers_;
    const double W = view().bounds().width(), H = view().bounds().height();
    if (children.empty()) {
        // No first tab to select: no tabs, no pages, and nothing to divide the width by.
        tabWidth_ = static_cast<float>(W);
        return;
    }
    auto* nav = navigationController();
    menuHeight_ = nav ? static_cast<float>(nav->navigationBar().frame().height()) : 0.f;

    contentScrollView_ = std::make_shared<platform::ScrollView>(platform::Rect(0, menuHeight_, W, H));
    contentScrollView_->pagingEnabled = true;
    contentScrollView_->bounces = false;
    // Shares ownership of this screen while pointing at its scroll-delegate base, so the screen
    // must already be held by a shared_ptr; it cannot be called from a constructor.
    contentScrollView_->delegate =
        std::shared_ptr<platform::ScrollViewDelegate>(shared_from_this(), static_cast<platform::ScrollViewDelegate*>(this));

    // The tabs split the width evenly: four children in a width of 320 give tabs 80 wide.
    tabWidth_ = static_cast<float>(W / static_cast<double>(children.size()));
    const double sw = contentScrollView_->frame().width(), sh = contentScrollView_->frame().height();
    std::weak_ptr<platform::ViewController> weak = weak_from_this();
    // Emptied first, so the indexes in tabs_ match those of controllers_ once the loop has run.
    tabs_.clear();
    for (std::size_t i = 0; i < children.size(); ++i) {
        auto& child = children[i];
        // Page i starts i scroll-view widths from the left: with a width of 320, the third page is
        // at x 640.
        child->view().setFrame(platform::Rect(i * sw, 0, sw, sh));
        contentScrollView_->addSubview(child->viewPtr());

        auto tab = std::make_shared<platform::Button>(platform::ButtonType::Custom,
                                                      platform::Rect(i * tabWidth_, 0, tabWidth_, menuHeight_));
        tab->setBackgroundColor(DDNavigationBarLook::barColor());
        tab->setTitle(child->title(), platform::StateNormal);
        tab->setTitleColor(platform::Color::whiteColor(), platform::StateNormal);
        // Registered on the tab button itself, so the control handed to the action can be cast to
        // Button. selectTab then finds its index by address.
        tab->addAction(
            platform::TouchUpInside,
            [weak](platform::Control& c) {
                if (auto self = weak.lock())
                    static_cast<KSTabViewController*>(self.get())->selectTab(static_cast<platform::Button&>(c));
            },
            this);
        view().addSubview(tab);
        tabs_.push_back(tab);
        // Separators stand at the left edge of each tab but the first, so four tabs get three.
        if (i > 0) {
            auto separator = std::make_shared<platform::View>(platform::Rect(i * tabWidth_, 10, 1, 20));
            separator->setBackgroundColor(platform::Color::white(0.7));
            view().addSubview(separator);
        }
    }
    // front() is valid here because an empty list of children has already returned above.
    tabs_.front()->setSelected(true);
    selectedTab_ = 0;

    indicatorView_->setFrame(platform::Rect(0, menuHeight_ - kIndicatorHeight, tabWidth_, kIndicatorHeight));
    // The centre of the indicator under the first tab. scrollViewDidScroll measures its movement
    // from this point, so it must stay the position for offset 0.
    indicatorCentreX_ = tabWidth_ * 0.5f;
    indicatorCentreY_ = menuHeight_ - 2;
    view().addSubview(indicatorView_);
    // A line one point high along the bottom edge of the tab row, over its full width; the pages
    // begin right below it.
    auto line = std::make_shared<platform::View>(platform::Rect(0, menuHeight_ - 1, W, 1));
    line->setBackgroundColor(indicatorColor());
    view().addSubview(line);
    view().addSubview(contentScrollView_);
}

// Puts the pages back in their places on each layout pass, using the scroll view's own size.
// Before loadUI has made the scroll view there is nothing to place.
void KSTabViewController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    if (!contentScrollView_ || !controllers_) return;
    const double sw = contentScrollView_->frame().width(), sh = contentScrollView_->frame().height();
    const auto& children = *controllers_;
    for (std::size_t i = 0; i < children.size(); ++i) children[i]->view().setFrame(platform::Rect(i * sw, 0, sw, sh));
    // One view width per page: four pages in a width of 320 make the content 1280 wide. The height
    // leaves out the tab row.
    contentScrollView_->setContentSize(
        {view().bounds().width() * static_cast<double>(children.size()), view().bounds().height() - menuHeight_});
}

// Follows the offset for drags and for the animated scroll started by selectTab. Only the
// indicator and the highlight change here; selectedTab_ and the delegate are left to selectTab.
void KSTabViewController::scrollViewDidScroll(platform::ScrollView& sv) {
    if (tabs_.empty()) return;
    const double w = sv.frame().width();
    // The width is a divisor below, so a scroll view that has no width yet is skipped.
    if (w <= 0) return;
    const double x = sv.contentOffset().x;
    // The nearest page, kept to the tabs there are (an offset can go past either end).
    double page = std::floor((x + w * 0.5) / w);
    // Adding half a width switches the tab at the midpoint: with a width of 320, offset 150 gives
    // page 0 and offset 170 gives page 1. The clamp keeps the index valid for tabs_.
    page = std::clamp(page, 0.0, static_cast<double>(tabs_.size() - 1));
    const double screenWidth = platform::Screen::bounds().width;
    indicatorView_->setBounds(platform::Rect(0, 0, tabWidth_, kIndicatorHeight));
    // The indicator moves with the raw offset, not the rounded page. With tabs 80 wide on a screen
    // of 320, offset 160 moves its centre from 40 to 80, halfway between the first two tabs.
    indicatorView_->setCenter({indicatorCentreX_ + (screenWidth > 0 ? x / screenWidth : 0) * tabWidth_, indicatorCentreY_});
    deselectAllTabs();
    tabs_[static_cast<std::size_t>(page)]->setSelected(true);
}

void KSTabViewController::selectTab(platform::Button& tab) {
    // Matched by address; a button that is not one of the tabs changes nothing.
    auto it = std::find_if(tabs_.begin(), tabs_.end(), [&](auto& t) { return t.get() == &tab; });
    if (it == tabs_.end()) return;
    // Holds the screen until the method returns, in case the delegate called at the end lets go of
    // the last other reference.
    auto keep = shared_from_this();
    const auto index = static_cast<std::int64_t>(it - tabs_.begin());
    selectedTab_ = index;
    if (contentScrollView_) {
        const double W = view().bounds().width();
        // Brings page index fully into view with animation: for index 2 and a width of 320 the
        // rectangle starts at x 640.
        contentScrollView_->scrollRectToVisible(
            platform::Rect(W * static_cast<double>(index), 0, W, contentScrollView_->contentSize().height), true);
    }
    deselectAllTabs();
    tab.setSelected(true);
    // Told last, when the index and the highlight are already set. Choosing the current tab again
    // also reports it.
    if (auto d = delegate.lock()) d->currentTabHasChanged(static_cast<long>(index));
}

// Clears the whole row so that the caller can then select a single tab; on its own it leaves none
// highlighted.
void KSTabViewController::deselectAllTabs() {
    for (auto& t : tabs_) {
        t->setSelected(false);
        t->setTitleColor(platform::Color::whiteColor(), platform::StateNormal);
    }
}

// Choosing by number takes the same path as a tap, delegate call included. An index outside the
// row is ignored, which covers every index before the tabs are built.
void KSTabViewController::selectTabNum(std::int64_t index) {
    if (index < 0 || index >= static_cast<std::int64_t>(tabs_.size())) return;
    selectTab(*tabs_[static_cast<std::size_t>(index)]);
}

void KSTabViewController::clickOnSettingButton() {
    auto* nav = navigationController();
    // Checked before the hook is asked, so no settings screen is requested when there is nowhere
    // to push it. A null screen from the hook pushes nothing.
    if (!nav) return;
    if (auto screen = DDBaseScreenHooks::cameraSettingScreen()) nav->pushViewController(screen, true);
}
