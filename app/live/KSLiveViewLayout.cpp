/*
 * Builds the live view's subviews and rearranges them between upright and full screen. The three
 * add methods come first, since the turns use the picture, the full-screen overlay, its button and
 * the control panel without checking that they exist. The root is turned by a transform while the
 * sizes still come from the screen's W and H, so full screen swaps them. Whether fullView_ is
 * hidden is the record of the current mode, and fitTips relies on it.
 */
#include "app/live/KSLiveViewLayout.h"

#include "app/live/KSCameraStreamFullView.h"
#include "app/live/KSCarCameraControlPanelView.h"
#include "foundation/JJLogFile.h"
#include "foundation/ui/LGTipsView.h"
#include "platform/Device.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using platform::Rect;

namespace {

// In radians; the root and the tips share it so that both turn the same way.
constexpr double kQuarterTurn = 3.14159265358979323846 / 2;

double screenWidth() { return platform::Screen::bounds().width; }
double screenHeight() { return platform::Screen::bounds().height; }

// The picture sits at the top of the view, right under the navigation bar: the tab base makes
// the bar opaque on every appearance, so the view starts below it and no part of the bar covers
// the view. (Moving the picture down by the bar's height would leave a gap above it and put its
// lower edge, with the full-screen button, under the control panel.)
constexpr double kPictureTop = 0;

}  // namespace

std::shared_ptr<platform::Button> KSLiveViewLayout::barButton(const char* normal, const char* highlighted,
                                                             const char* disabled, const char* accessibilityIdentifier) {
    auto picture = platform::Picture::named(normal);
    // The button takes the size of its normal picture, so a missing one leaves it zero by zero,
    // with nothing to tap.
    const platform::Size size = picture ? picture->size() : platform::Size{};
    auto b = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(0, 0, size.width, size.height));
    b->setImage(picture, platform::StateNormal);
    b->setImage(platform::Picture::named(highlighted), platform::StateHighlighted);
    b->setImage(platform::Picture::named(disabled), platform::StateDisabled);
    b->setAccessibilityIdentifier(accessibilityIdentifier);
    return b;
}

std::shared_ptr<platform::View> KSLiveViewLayout::titleView() {
    auto label = std::make_shared<platform::Label>(Rect(0, 0, 100, 44));
    label->setBackgroundColor(platform::Color::clearColor());
    label->setFont(platform::Font::systemFont(16));
    label->setTextColor(platform::Color::rgb255(29, 73, 123));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setText(platform::L("app_title"));
    return label;
}

void KSLiveViewLayout::addStreamView(platform::View& root, KSCarCameraStreamView::DetailBlock detail,
                                     KSCarCameraStreamView::HideBlock tipHidden) {
    const double W = screenWidth();
    // The view is made even when no OpenGL ES renderer is available: it then shows no picture.
    playerView_ = std::make_shared<KSCarCameraStreamView>(Rect(0, kPictureTop, W, W * 9 / 16), std::move(detail),
                                                          std::move(tipHidden));
    if (!playerView_->isValid()) JJLOG("the live picture has no OpenGL ES renderer");
    playerView_->setBackgroundColor(platform::Color::blackColor());
    root.addSubview(playerView_);
}

void KSLiveViewLayout::addCaptureControlView(platform::View& root, std::function<void(platform::Button&)> snapshot) {
    const double W = screenWidth(), H = screenHeight();
    // The panel starts at the picture's lower edge and stops 110 points short of the screen's
    // height: at 414 x 736 the 16:9 picture is 232.875 high, which leaves 736 - 232.875 - 110 =
    // 393.125.
    controlPanelView_ =
        std::make_shared<KSCarCameraControlPanelView>(Rect(0, W * 9 / 16, W, H - W * 9 / 16 - 110), std::move(snapshot));
    root.addSubview(controlPanelView_);
}

void KSLiveViewLayout::addFullScreenViews(platform::View& root) {
    const double W = screenWidth();
    fullView_ = std::make_shared<KSCameraStreamFullView>(Rect(0, kPictureTop, W, W * 9 / 16));
    root.addSubview(fullView_);
    fullView_->setHidden(true);

    // Needs addStreamView to have run, as the button is placed from the picture's frame: 10 points
    // in, its lower edge on the picture's. With a picture 232.875 high its top is at 193.875.
    // Being added last, it lies above both the picture and the overlay.
    const Rect pf = playerView_->frame();
    transitionButton_ =
        std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect(10, pf.y() + pf.height() - 39, 39, 39));
    transitionButton_->setImage(platform::Picture::named("full_screen_nor"), platform::StateNormal);
    transitionButton_->setImage(platform::Picture::named("full_screen_pre"), platform::StateHighlighted);
    transitionButton_->setAccessibilityIdentifier("live_full_screen");
    root.addSubview(transitionButton_);
    transitionButton_->setHidden(true);
}

void KSLiveViewLayout::turnToFullScreen(platform::View& root, const std::function<void()>& relayout) {
    const double W = screenWidth(), H = screenHeight();
    fullView_->setNormalUI();
    root.setTransform(platform::AffineTransform::rotation(kQuarterTurn));
    // Turned, the view fills the screen: landscape bounds about the screen's centre.
    relayout();
    // Set after relayout so that these bounds and the centre below have the last word. Width and
    // height are swapped because of the turn: 736 x 414 bounds, turned a quarter, cover a 414 x
    // 736 screen.
    root.setBounds(Rect(0, 0, H, W));
    if (platform::View* container = root.superview()) {
        const platform::Point middle{W / 2, H / 2};
        // A centre is given in the superview's coordinates, so the screen's middle is converted
        // when the container is in a window; outside one it is used as it is.
        root.setCenter(container->window() ? container->convertPointFrom(middle, nullptr) : middle);
    }
    playerView_->setFrame(Rect(0, 0, H, W));
    fullView_->setFrame(Rect(0, 0, H, W));
    transitionButton_->setHidden(true);
    fullView_->setHidden(false);
    // The order matters: the picture is raised above the other subviews first, then the overlay
    // above the picture, or the picture would cover its controls.
    root.bringSubviewToFront(playerView_.get());
    root.bringSubviewToFront(fullView_.get());
    controlPanelView_->setHidden(true);
}

void KSLiveViewLayout::turnUpright(platform::View& root, const std::function<void()>& relayout) {
    const double W = screenWidth(), H = screenHeight();
    // The turn is undone before anything is measured, and relayout comes after the bounds here, so
    // its placement of the root is the one that stays.
    root.setTransform(platform::AffineTransform::identity());
    root.setBounds(Rect(0, 0, W, H));
    relayout();  // back between the bars
    playerView_->setFrame(Rect(0, 0, W, W * 9 / 16));
    fullView_->setFrame(Rect(0, 0, W, W * 9 / 16));
    fullView_->setHidden(true);
    controlPanelView_->setHidden(false);
}

void KSLiveViewLayout::fitTips(LGTipsView& tips, const Rect& wb) const {
    if (fullView_->isHidden()) {
        tips.setTransform(platform::AffineTransform::identity());
        tips.setFrame(Rect(0, 0, wb.width(), wb.height()));
        return;
    }
    const Rect b = tips.bounds();
    // Only tips that are still taller than wide are resized, so a second call in full screen
    // changes nothing. The offsets keep the centre in place: for 414 x 736, d is 322 and the frame
    // is (-161, 161, 736, 414), whose centre is still (207, 368). The quarter turn about that
    // point then makes the tips cover the 414 x 736 area exactly.
    if (b.width() < b.height()) {
        const double d = b.height() - b.width();
        tips.setFrame(Rect(-d / 2, d / 2, wb.height(), wb.width()));
    }
    tips.setTransform(platform::AffineTransform::rotation(kQuarterTurn));
}
