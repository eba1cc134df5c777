/*
 * Lays the guide out from the bottom edge upwards and moves it between pages through four hooks
 * that take a page index. The next button derives the current page from the scroll offset and
 * calls all four hooks for the page after it; the page control calls three, as it already shows
 * its new page. pageCounts must be set before viewDidLoad, which reads it for the dots and the
 * content width. Subclasses can add their pictures with addPages once the scroll view exists.
 */
#include "settings/KSGuidingBaseViewController.h"

#include <cmath>

#include "foundation/ui/DrawingHelpers.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"

using namespace platform;

void KSGuidingBaseViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    double W = view().bounds().width(), H = view().bounds().height();
    view().setBackgroundColor(Color::white(250.0 / 255.0));
    auto normal = Picture::named("next-step_nor");
    // The button takes its picture's height, or 44 when the picture is missing, and everything
    // above it shifts accordingly.
    double b = normal ? normal->size().height : 44;
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Locks the controller at the time of the tap. The result is null once it is gone, which is
    // why each action tests it.
    auto self = [weak] { return std::static_pointer_cast<KSGuidingBaseViewController>(weak.lock()); };

    bottomButton = std::make_shared<Button>(ButtonType::Custom, Rect(50, H - 50 - b, W - 100, b));
    bottomButton->setTitle(Localization::string("camera_next_step"));
    bottomButton->setBackgroundImage(normal);
    bottomButton->setBackgroundImage(Picture::named("next-step_pre"), StateHighlighted);
    bottomButton->setAccessibilityIdentifier("social-guide-next");
    bottomButton->addAction(TouchUpInside, [self](Control&) {
        if (auto s = self()) s->nextButtonTapped();
    });
    view().addSubview(bottomButton);

    double l = systemFontLineHeight(false, 18);
    // Top of the text line, from which the dots and pages are placed. With H 667, b 44 and l 22 it
    // is 521: the dots sit at 481 and the pages fill 100 to 451, leaving 30 between them.
    double t = H - 50 - b - 30 - l;
    infoLabel = std::make_shared<Label>(Rect(20, t, W - 40, l));
    infoLabel->setFont(Font::systemFont(18));
    infoLabel->setTextAlignment(TextAlignment::Center);
    infoLabel->setAdjustsFontSizeToFitWidth(true);
    view().addSubview(infoLabel);

    pageControl = std::make_shared<PageControl>(Rect(20, t - 40, W - 40, 10));
    pageControl->pageIndicatorTintColor = Color::lightGrayColor();
    pageControl->currentPageIndicatorTintColor = Color::rgb255(230, 20, 80);
    pageControl->setNumberOfPages(static_cast<int>(pageCounts));
    pageControl->addAction(ValueChanged, [self](Control&) {
        if (auto s = self()) s->pageControlValueChange();
    });
    view().addSubview(pageControl);

    // On a view so low that t is under 170 the height stops at 0 instead of going negative.
    scrollView = std::make_shared<ScrollView>(Rect(0, 100, W, std::max(0.0, t - 170)));
    scrollView->showsHorizontalScrollIndicator = false;
    scrollView->showsVerticalScrollIndicator = false;
    scrollView->setContentSize(Size(W * static_cast<double>(pageCounts), std::max(0.0, t - 170)));
    scrollView->pagingEnabled = true;
    scrollView->bounces = false;
    scrollView->delegate = std::dynamic_pointer_cast<ScrollViewDelegate>(shared_from_this());
    scrollView->setAccessibilityIdentifier("social-guide-pages");
    view().addSubview(scrollView);

    auto closeImage = Picture::named("wechat_guiding_close");
    auto close = std::make_shared<Button>(ButtonType::Custom);
    close->setImage(closeImage);
    close->sizeToFit();
    close->setFrame(Rect(20, 30, close->frame().width(), close->frame().height()));
    close->setAccessibilityIdentifier("social-guide-close");
    close->addAction(TouchUpInside, [self](Control&) {
        if (auto s = self()) s->backButtonTapped();
    });
    view().addSubview(close);
}

// Needs the scroll view from viewDidLoad, whose size it uses. It does not widen the content, so
// there should be no more keys than pageCounts: further pages would lie beyond the scrollable
// width.
void KSGuidingBaseViewController::addPages(const std::vector<std::string>& pictureKeys) {
    double w = scrollView->bounds().width(), h = scrollView->bounds().height();
    for (std::size_t i = 0; i < pictureKeys.size(); ++i) {
        auto page = std::make_shared<View>(Rect(static_cast<double>(i) * w, 0, w, h));
        auto picture = Picture::named(Localization::string(pictureKeys[i]));
        // A missing picture takes no room (no division by its width).
        double pw = 0, ph = 0;
        // Fits the picture to the page width less 100, then to the page height if it is still too
        // tall. On a 375 by 351 page a 500 by 1000 picture first gets 275 by 550, then 175.5 by
        // 351.
        if (picture && picture->size().width > 0) {
            pw = w - 100;
            ph = pw * picture->size().height / picture->size().width;
            if (ph > h) {
                ph = h;
                pw = ph * picture->size().width / picture->size().height;
            }
        }
        auto image = std::make_shared<ImageView>(picture);
        // Centred across the page and standing on its bottom edge, so pictures of different
        // heights share a baseline.
        image->setFrame(Rect((w - pw) / 2, h - ph, pw, ph));
        page->addSubview(image);
        scrollView->addSubview(page);
    }
}

void KSGuidingBaseViewController::viewWillAppear(bool animated) {
    ViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
}

// Sets fixed values rather than restoring remembered ones: a screen that follows gets a visible
// navigation bar and light status bar text.
void KSGuidingBaseViewController::viewWillDisappear(bool animated) {
    ViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, true);
    Application::shared().setStatusBarStyle(StatusBarStyle::LightContent, false);
}

// Adding 0.5 before the floor rounds to the nearest page. At width 375 an offset of 180 is still
// page 0 and 190 is page 1. Before the scroll view exists, or at zero width, the result is 0.
std::int64_t KSGuidingBaseViewController::currentPage() const {
    double w = scrollView ? scrollView->bounds().width() : 0;
    return w > 0 ? static_cast<std::int64_t>(std::floor(scrollView->contentOffset().x / w + 0.5)) : 0;
}

// Reads the page from the offset, so pages reached by swiping count too. With pageCounts 3, a tap
// on page 2 closes the guide, and a tap on page 1 moves everything to page 2.
void KSGuidingBaseViewController::nextButtonTapped() {
    std::int64_t d = currentPage();
    if (pageCounts == d + 1) {
        dismissViewController(true);
        return;
    }
    updateImageView(d + 1);
    updateButtonInfo(d + 1);
    updateLabelInfo(d + 1);
    updatePageInfo(d + 1);
}

void KSGuidingBaseViewController::backButtonTapped() { dismissViewController(true); }

// Leaves out updatePageInfo, because the control itself is the source of the new page.
void KSGuidingBaseViewController::pageControlValueChange() {
    std::int64_t n = pageControl->currentPage();
    updateImageView(n);
    updateButtonInfo(n);
    updateLabelInfo(n);
}

void KSGuidingBaseViewController::updateImageView(std::int64_t index) {
    if (index < 0 || index >= pageCounts) return;
    // Uses the view's width as the page step, which holds because viewDidLoad makes the scroll
    // view equally wide.
    double x = static_cast<double>(index) * view().bounds().width();
    auto scroll = scrollView;
    View::animate(0.5, [scroll, x] { scroll->setContentOffset(Point(x, 0)); });
}

void KSGuidingBaseViewController::updatePageInfo(std::int64_t index) {
    // The range check comes before the narrowing to int, so the control gets only valid pages.
    if (index < 0 || index >= pageCounts) return;
    pageControl->setCurrentPage(static_cast<int>(index));
}
