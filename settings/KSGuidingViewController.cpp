/*
 * Builds a paged guide from a table of page contents and moves through it by swipe or button.
 * setGuideType drives the set-up: it loads the view, fixes the page count, then lays the scroll
 * view, page dots, bottom button and back button over the background. A step by the bottom button
 * and a finished swipe both end in scrollViewDidEndDecelerating, which sets the dots, the button's
 * title and its tag from the scroll offset. That tag then decides whether the next tap scrolls on
 * or closes the guide.
 */
#include "settings/KSGuidingViewController.h"

#include <cmath>
#include <optional>
#include <string>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "settings/KSGuidingPageNote.h"

using namespace platform;

namespace {
struct PageContent {
    const char* picture;  // a picture name, or the key of its localized name
    bool localized;
    const char* subheading;
    const char* description;  // nullptr: none
};

const PageContent kConnection[] = {
    {"guide_image_1", false, "camera_one_key_start_recorder", nullptr},
    {"user_guide_image", true, "camera_sure_wifi_open", nullptr},
    {"guide_image_3", false, "camera_select_wifi", "camera_wifi_password_default"},
};
const PageContent kAdas[] = {
    {"guide_ADAS_recommeded_install_pic", true, "guide_ADAS_recommeded_install", nullptr},
    {"guide_ADAS_wrong_install_pic", true, "guide_ADAS_wrong_install", nullptr},
    {"guide_ADAS_work_status_pic", true, "guide_ADAS_work_status", nullptr},
    {"guide_ADAS_work_factors_pic", true, "guide_ADAS_work_factors", nullptr},
};
const PageContent kInstall[] = {
    {"guide_install_step_first_pic", true, "guide_install_step_first", nullptr},
    {"guide_install_step_second_pic", true, "guide_install_step_second", nullptr},
    {"guide_install_step_third_pic", true, "guide_install_step_third", nullptr},
    {"guide_install_step_fourth_pic", true, "guide_install_step_fourth", nullptr},
};

// The pointer carries no length, so pageNoteCount_ must match the chosen table: 3 entries for type
// 1, 4 for types 2 and 3. A higher count would read past the table's end.
const PageContent* contentOf(std::int64_t type) {
    switch (type) {
        case 1: return kConnection;
        case 2: return kAdas;
        case 3: return kInstall;
        default: return nullptr;
    }
}

// A null key gives nullopt, which makes guideImageWithImage empty the label instead of looking up
// a text.
std::optional<std::string> text(const char* key) {
    return key ? std::optional<std::string>(Localization::string(key)) : std::nullopt;
}
}  // namespace

void KSGuidingViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    view().setBackgroundColor(Color::redColor());
    auto background = make<ImageView>(view().bounds());
    background->setImage(Picture::named("guide_bj_"));
    view().addSubview(background);
    x_ = 0;
}

void KSGuidingViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    // Hidden here and shown again in viewWillDisappear, so the screen uncovered afterwards has its
    // bar back.
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(true, animated);
}

void KSGuidingViewController::viewWillDisappear(bool animated) {
    DDBaseViewController::viewWillDisappear(animated);
    Application::shared().setStatusBarHidden(false);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

// Call this only on an object already held by a shared_ptr, since the set-up uses
// shared_from_this. A type other than 1 to 3 leaves the count as it was, which on a new object
// means no pages.
void KSGuidingViewController::setGuideType(std::int64_t type) {
    view();  // the pages go into the loaded view
    guideType_ = type;
    if (type == 1) pageNoteCount_ = 3;
    else if (type == 2 || type == 3) pageNoteCount_ = 4;
    setScrollViewForGuiding();
    dismissButtonCreate();
}

KSGuidingPageNote* KSGuidingViewController::page(std::size_t index) const {
    return index < pages_.size() ? pages_[index].get() : nullptr;
}

void KSGuidingViewController::setScrollViewForGuiding() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    const int count = static_cast<int>(pageNoteCount_);
    baseScrollView_ = make<ScrollView>(view().bounds());
    baseScrollView_->setBackgroundColor(Color::clearColor());
    baseScrollView_->showsHorizontalScrollIndicator = false;
    baseScrollView_->showsVerticalScrollIndicator = false;
    baseScrollView_->setContentSize(Size(W * count, H));
    baseScrollView_->pagingEnabled = true;
    baseScrollView_->bounces = false;
    baseScrollView_->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
    baseScrollView_->setAccessibilityIdentifier("guiding-pages");
    view().addSubview(baseScrollView_);

    // Centres the dots 22/667 of the height above the lower edge: with H = 667 the control spans
    // 630 to 660, its centre at 645.
    pageControl_ = make<PageControl>(Rect(0, H - H * 22 / 667 - H * 15 / 667, W, H * 30 / 667));
    pageControl_->setNumberOfPages(count);
    pageControl_->setCurrentPage(0);
    pageControl_->pageIndicatorTintColor = Color::white(233.0 / 255.0);
    pageControl_->currentPageIndicatorTintColor = Color::rgb255(90, 170, 219);
    view().addSubview(pageControl_);

    auto normal = Picture::named("guide_icon_btn_bg_nor");
    // Both sides scale with the screen height, which keeps the picture's proportions; at H = 667
    // it has its natural size. Without the picture a fixed 200 by 44 is used.
    const Size size = normal ? Size(normal->size().width * H / 667, normal->size().height * H / 667) : Size(200, 44);
    nextButton_ = make<Button>(ButtonType::Custom,
                               Rect((W - size.width) / 2, H - 50 * H / 667 - size.height, size.width, size.height));
    nextButton_->setBackgroundImage(normal);
    nextButton_->setBackgroundImage(Picture::named("guide_icon_btn_bg_pre"), StateHighlighted);
    nextButton_->setTitleColor(Color::white(250.0 / 255.0));
    nextButton_->setTitle(Localization::string("camera_next_step"));
    nextButton_->setTitle(Localization::string("camera_next_step"), StateHighlighted);
    nextButton_->setTag(kNextTag);
    nextButton_->setAccessibilityIdentifier("guide-next");
    // The controller holds the button and the button its action, so a strong capture would keep
    // both alive for ever.
    auto weak = weakSelf(this);
    nextButton_->addAction(TouchUpInside, [weak](Control& c) {
        if (auto self = weak.lock()) self->nextButtonTapped(static_cast<Button&>(c));
    });
    view().addSubview(nextButton_);

    const PageContent* content = contentOf(guideType_);
    for (int i = 0; i < count; ++i) {
        // Page type 3 adds the description line; only the third connection page has a description
        // to show.
        auto note = make<KSGuidingPageNote>(Rect(i * W, 0, W, H), guideType_ == 1 && i == 2 ? 3 : 1);
        baseScrollView_->addSubview(note);
        pages_.push_back(note);
        if (!content) continue;
        const PageContent& c = content[i];
        // A localized entry's picture name is itself looked up, so each language can have its own
        // picture; other names are used as they stand.
        note->guideImageWithImage(c.localized ? Localization::string(c.picture) : c.picture, text(c.subheading),
                                  text(c.description));
    }
}

// Runs after the scroll view has been added, so the back button lies on top of it and is not
// covered by the pages.
void KSGuidingViewController::dismissButtonCreate() {
    auto back = make<Button>(ButtonType::Custom, Rect(0, 20, 60, 40));
    back->setImage(Picture::named("guide_ic_back_nor_"));
    back->setImage(Picture::named("guide_ic_back_pre_"), StateHighlighted);
    back->setAccessibilityIdentifier("guide-back");
    auto weak = weakSelf(this);
    back->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) self->backButtonTapped();
    });
    view().addSubview(back);
}

void KSGuidingViewController::backButtonTapped() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

void KSGuidingViewController::nextButtonTapped(Button& sender) {
    if (sender.tag() == kLastTag) {
        backButtonTapped();
        return;
    }
    const double W = Screen::bounds().width;
    auto scroll = baseScrollView_;
    auto weak = weakSelf(this);
    View::animate(0.5, [scroll, W, weak] {
        Point offset = scroll->contentOffset();
        // Never past the last page.
        const double last = std::max(0.0, scroll->contentSize().width - W);
        // With W = 375 and 3 pages, last is 750: an offset of 375 goes to 750, and 750 stays
        // there.
        scroll->setContentOffset(Point(std::min(offset.x + W, last), 0));
        if (auto self = weak.lock()) {
            self->pageControl_->setCurrentPage(static_cast<int>(scroll->contentOffset().x / W));
            // Called directly so that the title and tag follow a button step just as they follow a
            // swipe.
            self->scrollViewDidEndDecelerating(*scroll);
        }
    });
}

void KSGuidingViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    if (&scrollView != baseScrollView_.get()) return;
    const double W = Screen::bounds().width;
    const double offset = scrollView.contentOffset().x;
    pageControl_->setCurrentPage(static_cast<int>(offset / W));
    const auto whole = static_cast<std::int64_t>(offset);
    // Ending on the offset handled last, as after a swipe that falls back to its page, needs no
    // new title; the dots were set above.
    if (whole == x_) return;
    x_ = whole;
    // With W = 375 and 4 pages the last one starts at 1125; from there the next tap closes the
    // guide.
    const bool last = offset >= W * static_cast<double>(pageNoteCount_ - 1);
    const std::string title = Localization::string(last ? "setting_I_know" : "camera_next_step");
    nextButton_->setTitle(title);
    nextButton_->setTitle(title, StateHighlighted);
    nextButton_->setTag(last ? kLastTag : kNextTag);
}
