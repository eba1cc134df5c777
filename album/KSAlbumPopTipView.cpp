/*
 * Builds a bubble sized to its text above another view, then shows, fades in, hides or retitles
 * it. The text is measured once, in make, and frame and label keep those sizes, so a later title
 * has only the first one's room. Showing the bubble does not record it as seen; the caller does
 * that separately.
 */
#include "album/KSAlbumPopTipView.h"

#include "foundation/KSFileUtilPlus.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "platform/Device.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Picture.h"

using namespace platform;

namespace {
PicturePtr bubble(const char* name) {
    auto picture = Picture::named(name);
    return picture ? picture->resizable(EdgeInsets{5, 5, 15, 5}) : nullptr;
}
}  // namespace

std::shared_ptr<KSAlbumPopTipView> KSAlbumPopTipView::make(const std::string& title, const Font& font, View& pointingAt,
                                                           View& inView) {
    auto tip = std::make_shared<KSAlbumPopTipView>();
    const Size text = KSFileUtilPlus::sizeWithFont(font, title);
    // The extra height scales with the screen: 15 at a screen height of 736, so text 20 high gives
    // a bubble of 35. The label covers only the top 20, leaving the rest free below the text.
    const double height = text.height + Screen::bounds().height * 15 / 736;
    const Rect target = pointingAt.convertRectTo(pointingAt.bounds(), &inView);
    tip->setFrame({target.midX() - text.width / 2, target.minY() - height, text.width, height});
    tip->setImage(bubble("qipao_long"));
    tip->titleStr_ = title;
    tip->title_ = std::make_shared<Label>(Rect(0, 0, text.width, text.height));
    tip->title_->setText(title);
    tip->title_->setFont(font);
    tip->title_->setTextColor(Color::whiteColor());
    tip->title_->setTextAlignment(TextAlignment::Center);
    tip->addSubview(tip->title_);
    tip->setAccessibilityIdentifier("album-pop-tip");
    inView.addSubview(tip);
    return tip;
}

void KSAlbumPopTipView::setTitleStr(const std::string& title) {
    titleStr_ = title;
    setImage(bubble("qipao_short"));
    // A tip that was not built by make has no label yet.
    if (title_) title_->setText(title);
}

void KSAlbumPopTipView::hidenPopTipView() { setHidden(true); }

void KSAlbumPopTipView::showPopTipViewWithAnimation(bool animated) {
    setHidden(false);
    if (!animated) return;
    auto fade = BasicAnimation::make("opacity");
    fade->fromValue = 0.0;
    fade->toValue = 1.0;
    fade->duration = 2.0;
    fade->repeatCount = 1;
    layer().addAnimation(fade, "fade");
}

void KSAlbumPopTipView::hadShowForUser() { KSUserDefaultsUtils::saveBoolValue(true, kHadShowKey); }
