/*
 * Puts a two-line notice into the key window and takes it away again by a timer. The window's
 * subview list keeps the banner alive, while a shared weak reference remembers the latest one so
 * that the next can replace it. After the delay a fade runs, and its completion removes the view.
 */
#include "platform/ui/SystemBanner.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

constexpr double kSideMargin = 8, kTop = 24, kPadding = 12, kLineGap = 2;

std::weak_ptr<SystemBanner>& shownBanner() {
    static std::weak_ptr<SystemBanner> shown;
    return shown;
}

std::shared_ptr<Label> bannerLabel(const std::string& text, const Font& font, const std::string& id) {
    auto l = std::make_shared<Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(Color::whiteColor());
    l->setTextAlignment(TextAlignment::Center);
    l->setAccessibilityIdentifier(id);
    return l;
}

}  // namespace

SystemBanner::SystemBanner(const std::string& title, const std::string& detail) {
    setBackgroundColor(Color::white(0.12, 0.92));
    layer().setCornerRadius(12);
    setUserInteractionEnabled(false);
    setAccessibilityIdentifier("system-banner");
    title_ = bannerLabel(title, Font::boldSystemFont(15), "system-banner-title");
    detail_ = bannerLabel(detail, Font::systemFont(13), "system-banner-detail");
    detail_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    addSubview(title_);
    addSubview(detail_);
}

SystemBanner::~SystemBanner() { RunLoop::main().cancelPerforms(this); }

std::shared_ptr<SystemBanner> SystemBanner::current() {
    auto banner = shownBanner().lock();
    // A banner can outlive its removal while a fade's blocks still hold it, so one without a
    // superview does not count as shown.
    return banner && banner->superview() ? banner : nullptr;
}

void SystemBanner::show(const std::string& title, const std::string& detail) {
    Window* window = Application::shared().keyWindow();
    if (!window) return;
    if (auto old = current()) old->removeFromSuperview();
    auto banner = std::make_shared<SystemBanner>(title, detail);
    const double width = window->bounds().width() - 2 * kSideMargin;
    // These are the same paddings and line heights that layoutSubviews stacks, so both must change
    // together.
    const double height = kPadding * 2 + banner->title_->font().lineHeight() + kLineGap +
                          banner->detail_->font().lineHeight();
    banner->setFrame(Rect(kSideMargin, kTop, width, height));
    banner->setAlpha(0);
    window->addSubview(banner);
    shownBanner() = banner;
    View::animate(0.2, [b = banner.get()] { b->setAlpha(1); });
    std::weak_ptr<SystemBanner> weak = banner;
    // The delay counts from here, fade-in included: the fade-out starts at 2.5 s and ends at about
    // 2.8 s. The banner is the key under which its destructor cancels the call, and the weak
    // capture lets a replaced banner go before then.
    RunLoop::main().performAfter(banner.get(), "fadeOut", RunLoop::seconds(ShowSeconds), [weak] {
        if (auto b = weak.lock()) b->fadeOut();
    });
}

void SystemBanner::fadeOut() {
    // The strong reference keeps the banner alive until the completion has removed it. It needs
    // shared ownership, which show() provides.
    auto self = std::static_pointer_cast<SystemBanner>(shared_from_this());
    View::animate(FadeSeconds, [self] { self->setAlpha(0); }, [self](bool) { self->removeFromSuperview(); });
}

void SystemBanner::layoutSubviews() {
    const Rect b = bounds();
    const double th = title_->font().lineHeight(), dh = detail_->font().lineHeight();
    title_->setFrame(Rect(kPadding, kPadding, b.width() - 2 * kPadding, th));
    detail_->setFrame(Rect(kPadding, kPadding + th + kLineGap, b.width() - 2 * kPadding, dh));
}

}  // namespace platform
