/*
 * Builds the share sheet, lays out its buttons and carries taps to the share targets. Setting the
 * type fills a list of tags, and the layout turns that list into buttons and parks the panel below
 * the screen edge. Showing slides the panel up, and a tap looks up the target by tag, copies the
 * stored content into it and starts the share. Every tap ends in hiding, which slides the panel
 * down and removes the sheet after a delay that a new show can cancel.
 */
#include "share/KSShareView.h"

#include <memory>

#include "foundation/ui/DrawingHelpers.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/services/SharedSlot.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"
#include "share/KSShareToFacebook.h"
#include "share/KSShareToQQ.h"
#include "share/KSShareToSinaWeibo.h"
#include "share/KSShareToTwitter.h"
#include "share/KSShareToWeiChat.h"

using platform::Color;
using platform::Rect;

namespace {

// Runs parallel to kTitleKeys, both indexed by tag minus kFirstTag: tag 295 gives index 4, thus
// "share_bar_qq" and "share_qq". A new entry must go into both arrays at the same place.
const char* const kImages[] = {"share_bar_wechat", "share_bar_moments", "share_bar_collection",
                               "share_bar_weibo",  "share_bar_qq",      "share_bar_qzone",
                               "share_bar_facebook", "share_bar_twitter", "share_bar_more"};
const char* const kTitleKeys[] = {"share_wechat", "share_moments", "share_favorites", "share_weibo", "share_qq",
                                  "share_qzone",  "Facebook",      "Twitter",         "share_more"};
const Color kTextColor = Color::rgb255(28, 28, 28);
constexpr double kTitleHeight = 60;
constexpr double kRowGap = 50;
constexpr double kMaxLabelHeight = 50;

// The localized text of a key, empty when no table has it.
std::string titleFor(const std::string& key) {
    std::string text = platform::Localization::string(key);
    // A text equal to its key may be a real translation, as "Facebook" could be, so it is dropped
    // only when the English table lacks the key as well.
    if (text == key && !platform::Localization::hasKey(key, "en")) return "";
    return text;
}

bool firstLanguageIsEnglish() {
    auto languages = platform::Localization::preferredLanguages();
    // Matches the start of the first preferred language, so "en-GB" counts as English just as "en"
    // does; an empty list does not.
    return !languages.empty() && languages.front().rfind("en", 0) == 0;
}

// The target a button stands for (none for "more" and unknown tags).
std::unique_ptr<KSShareBase> targetFor(int tag) {
    switch (tag) {
        case 291:
        case 292:
        case 293: {
            auto t = std::make_unique<KSShareToWeiChat>();
            // The tags follow the platform numbers: 293 - 291 = 2, which the WeChat target sends
            // to the favourites.
            t->platform = static_cast<std::uint64_t>(tag - 291);
            return t;
        }
        case 294: return std::make_unique<KSShareToSinaWeibo>();
        case 295:
        case 296: {
            auto t = std::make_unique<KSShareToQQ>();
            // 295 gives 0 for a chat and 296 gives 1 for QZone.
            t->platform = static_cast<std::uint64_t>(tag - 295);
            return t;
        }
        case 297: return std::make_unique<KSShareToFacebook>();
        case 298: return std::make_unique<KSShareToTwitter>();
        default: return nullptr;
    }
}

}  // namespace

KSShareView& KSShareView::shareInstance() {
    return *platform::sharedSlot<KSShareView>().get(
        [] {
            // The empty frame does no harm, since the constructor takes the screen's bounds.
            auto sheet = std::make_shared<KSShareView>(Rect{});
            sheet->setBackgroundColor(Color::white(0.1, 0.3));
            return sheet;
        },
        [](KSShareView& old) {
            // Pending timed calls hold the old sheet's raw pointer, so they are dropped before it
            // is taken down.
            platform::RunLoop::main().cancelPerforms(&old);
            old.removeFromSuperview();
        });
}

void KSShareView::resetShared() { platform::sharedSlot<KSShareView>().reset(); }

KSShareView::KSShareView(const Rect& /*frame*/) {
    const platform::Size screen = platform::Screen::bounds();
    setFrame({0, 0, screen.width, screen.height});
    setAccessibilityIdentifier("share.sheet");

    dismissButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, bounds());
    dismissButton_->setAccessibilityIdentifier("share.dismiss");
    // The action captures the sheet by raw pointer, so the button must not outlive the sheet.
    dismissButton_->addAction(platform::TouchUpInside, [this](platform::Control& c) {
        clickHideButton(static_cast<platform::Button*>(&c));
    });
    addSubview(dismissButton_);

    // A provisional frame: layoutButtons later sets the height and the position. Added after the
    // dismiss button, the panel lies above it and takes the taps in its own area.
    panel_ = std::make_shared<platform::View>(bounds());
    panel_->setBackgroundColor(Color::whiteColor());
    panel_->setAccessibilityIdentifier("share.panel");
    addSubview(panel_);

    titleLabel_ = std::make_shared<platform::Label>();
    titleLabel_->setFrame({0, 0, screen.width, kTitleHeight});
    titleLabel_->setAutoresizingMask(platform::FlexibleWidth);
    titleLabel_->setTextColor(kTextColor);
    titleLabel_->setFont(platform::Font::boldSystemFont(16));
    titleLabel_->setTextAlignment(platform::TextAlignment::Center);
    titleLabel_->setAccessibilityIdentifier("share.title");
    panel_->addSubview(titleLabel_);

    separator_ = std::make_shared<platform::View>(Rect{0, kTitleHeight, screen.width, 1});
    separator_->setAutoresizingMask(platform::FlexibleWidth);
    separator_->setBackgroundColor(Color::white(0.5, 0.5));
    panel_->addSubview(separator_);
}

// A removal scheduled by hide captures this and must not fire once the sheet is gone.
KSShareView::~KSShareView() { platform::RunLoop::main().cancelPerforms(this); }

void KSShareView::setLabelTitle(const std::string& text) { titleLabel_->setText(text); }

void KSShareView::setEnableDissmisTapAnyWhere(bool enable) {
    if (enable == enableDissmisTapAnyWhere_) return;
    enableDissmisTapAnyWhere_ = enable;
    // Index 0 puts the button behind the panel again. While removed it stays alive through
    // dismissButton_.
    if (enable)
        insertSubview(dismissButton_, 0);
    else
        dismissButton_->removeFromSuperview();
}

void KSShareView::setShareType(std::uint64_t type) {
    shareType_ = type;
    const bool english = firstLanguageIsEnglish();
    // List order is grid order. With WeChat and QQ alone installed, a picture gives 291, 292, 293,
    // 295, 296, 299; a video gives 291, 296, 299. An unknown type leaves the list empty.
    tagList_.clear();
    if (type == KSShareBase::ShareTypeImage || type == KSShareBase::ShareTypeWebPage) {
        if (KSShareToWeiChat::isAvailable()) tagList_.insert(tagList_.end(), {291, 292, 293});
        if (KSShareToSinaWeibo::isAvailable()) tagList_.push_back(294);
        if (KSShareToQQ::isAvailable()) tagList_.insert(tagList_.end(), {295, 296});
        if (english && KSShareToFacebook::isAvailable()) tagList_.push_back(297);
        if (english && KSShareToTwitter::isAvailable()) tagList_.push_back(298);
        tagList_.push_back(kMoreTag);
    } else if (type == KSShareBase::ShareTypeLocalVideo) {
        if (KSShareToWeiChat::isAvailable()) tagList_.push_back(291);
        if (KSShareToQQ::isAvailable()) tagList_.push_back(296);
        tagList_.push_back(kMoreTag);
    }
    layoutButtons();
}

void KSShareView::layoutButtons() {
    // Everything but the title line and the separator goes.
    auto subviews = panel_->subviews();
    // The loop walks a copy of the list, because each removal changes the panel's own.
    for (auto& v : subviews)
        if (v != titleLabel_ && v != separator_) v->removeFromSuperview();
    // With no tags the panel and the dismiss area keep their former frames.
    if (tagList_.empty()) return;

    // The first icon's size serves for all buttons, with 60 by 60 points when that picture is not
    // found.
    auto sample = platform::Picture::named(kImages[0]);
    const platform::Size button = sample ? sample->size() : platform::Size{60, 60};
    const double width = panel_->frame().width();
    // Four buttons leave five equal gaps: a width of 375 with 60-point buttons gives (375 - 240) /
    // 5 = 27, so the columns start at 27, 114, 201 and 288.
    const double gap = (width - 4 * button.width) / 5;
    const double top = separator_->frame().y() + separator_->frame().height();
    const double sheetWidth = bounds().width();
    int row = 0;
    for (std::size_t i = 0; i < tagList_.size(); ++i) {
        const int tag = tagList_[i];
        const std::size_t index = static_cast<std::size_t>(tag - kFirstTag);
        row = static_cast<int>(i / 4);
        const int column = static_cast<int>(i % 4);
        auto b = std::make_shared<platform::Button>(platform::ButtonType::Custom);
        b->layer().setCornerRadius(5);
        b->setClipsToBounds(true);
        // With top at 61 and 60-point buttons, row 0 starts at 61 + 50 = 111 and row 1 at 61 + 60
        // + 100 = 221; the 50 points between rows hold the labels.
        b->setFrame({column * button.width + gap * (column + 1), top + row * button.height + (row + 1) * kRowGap,
                     button.width, button.height});
        b->setTag(tag);
        b->setAccessibilityIdentifier(std::string("share.") + kImages[index]);
        b->setImage(platform::Picture::named(kImages[index]));
        b->addAction(platform::TouchUpInside, [this](platform::Control& c) {
            clickShareItemButton(static_cast<platform::Button&>(c));
        });
        panel_->addSubview(b);

        auto label = std::make_shared<platform::Label>();
        label->setFont(platform::Font::systemFont(12));
        label->setTextColor(kTextColor);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setText(titleFor(kTitleKeys[index]));
        label->sizeToFit();
        const platform::Point c = b->center();
        // The label's centre lies one label height below the button's lower edge, which leaves
        // half a label height free between them.
        label->setCenter({c.x, c.y + button.height / 2 + label->frame().height()});
        // A label wider than a quarter of the sheet would run into its neighbours. It is narrowed
        // to that quarter around the same centre and wraps; past kMaxLabelHeight the height is
        // capped and the font may shrink instead.
        if (label->frame().width() > sheetWidth / 4) {
            const Rect f = label->frame();
            const double w = sheetWidth / 4;
            double h = textBoundingRectWithFont(label->text(), label->font(), w).height();
            label->setNumberOfLines(0);
            if (h > kMaxLabelHeight) {
                h = kMaxLabelHeight;
                label->setAdjustsFontSizeToFitWidth(true);
            }
            label->setFrame({f.x() + f.width() / 2 - w / 2, f.y(), w, h});
        }
        panel_->addSubview(label);
    }
    // Here row is the index of the last row. Nine buttons of 60 points give row 2 and 61 + 120 + 5
    // * 50 = 431; the last buttons end at 391, leaving 40 points for their labels.
    const double height = top + row * button.height + (row + 3) * kRowGap;
    // Parks the panel just below the visible area, where show starts its slide.
    panel_->setFrame({0, bounds().height(), bounds().width(), height});
    // Covers only the part that stays free above the raised panel, so it has to follow each change
    // of the panel's height.
    dismissButton_->setFrame({0, 0, bounds().width(), bounds().height() - height});
}

void KSShareView::clickHideButton(platform::Button* /*sender*/) {
    // The delegate is held weakly: a screen that has gone is skipped, and the sheet hides all the
    // same.
    if (auto d = delegate_.lock()) d->shareViewCancelShare(*this);
    hide();
}

void KSShareView::clickShareItemButton(platform::Button& sender) {
    const int tag = sender.tag();
    if (auto target = targetFor(tag)) {
        // Only values that are set get copied; for the others the target keeps its own defaults.
        if (shareImage_) target->shareImage = shareImage_;
        if (shareURL_) target->shareURL = shareURL_;
        if (thumbImage_) target->thumbImage = thumbImage_;
        if (localVideoURL_) target->localVideoURL = localVideoURL_;
        if (title_) target->title = *title_;
        if (text_) target->text = text_;
        target->shareType = shareType_;
        // The target is destroyed at the end of this if statement, so doShare must not leave work
        // behind that still needs it.
        target->doShare();
    } else if (tag == kMoreTag) {
        if (auto d = delegate_.lock()) d->shareViewMoreButtonClicked(*this);
    }
    hide();
}

void KSShareView::show() {
    // A show within the hiding animation keeps the sheet: the pending removal is called off.
    platform::RunLoop::main().cancelPerforms(this, "remove");
    auto windows = platform::Application::shared().windows();
    // The first window is preferred over the key window. With neither, the sheet is attached
    // nowhere and only the panel's frame changes.
    platform::Window* window = windows.empty() ? platform::Application::shared().keyWindow() : windows.front();
    if (window) window->addSubview(sharedView());
    const Rect f = panel_->frame();
    const double sheetHeight = bounds().height();
    // The end position comes from the heights, not from the current y: 812 - 431 = 381. A second
    // show, or one during hiding, therefore ends at the same place.
    View::animate(kAnimationSeconds, [&] { panel_->setFrame({f.x(), sheetHeight - f.height(), f.width(), f.height()}); });
}

void KSShareView::hide() {
    const Rect f = panel_->frame();
    const double sheetHeight = bounds().height();
    View::animate(kAnimationSeconds, [&] { panel_->setFrame({f.x(), sheetHeight, f.width(), f.height()}); });
    // The 300 ms match kAnimationSeconds, so the sheet leaves its window as the slide ends; change
    // both together. The name "remove" is the one show cancels by.
    platform::RunLoop::main().performAfter(
        this, "remove", std::chrono::milliseconds(300), [this] { removeFromSuperview(); });
}
