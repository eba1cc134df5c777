/*
 * Covers a view with a dark box that fades in and out, sized around an indicator and two labels.
 * The showing flag ties the calls together: show sets it, hide clears it, and the end of a fade
 * checks it, so a fade-out overtaken by a new show doesn't take the box away. Layout computes the
 * box and the indicator's place, and drawing relies on both.
 */
#include "platform/ui/ProgressHUD.h"

#include <algorithm>

#include "platform/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

namespace platform {

ProgressHUD::ProgressHUD(const Rect& frame)
    : View(frame), spinner_(std::make_shared<ActivityIndicatorView>(ActivityIndicatorStyle::WhiteLarge)),
      label_(std::make_shared<Label>()), details_(std::make_shared<Label>()) {
    setOpaque(false);
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    setAccessibilityIdentifier("progress-hud");
    label_->setFont(Font::boldSystemFont(16));
    label_->setTextColor(Color::whiteColor());
    label_->setTextAlignment(TextAlignment::Center);
    details_->setFont(Font::boldSystemFont(12));
    details_->setTextColor(Color::whiteColor());
    details_->setTextAlignment(TextAlignment::Center);
    details_->setNumberOfLines(0);
    addSubview(spinner_);
    addSubview(label_);
    addSubview(details_);
    setAlpha(0);
}

// Delayed hides are registered under this object's address, so they are dropped before that
// address can belong to something else.
ProgressHUD::~ProgressHUD() { RunLoop::main().cancelPerforms(this); }

std::shared_ptr<ProgressHUD> ProgressHUD::showAddedTo(View& view, bool animated) {
    auto hud = std::make_shared<ProgressHUD>(view.bounds());
    view.addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHUD* ProgressHUD::find(View& view) {
    const auto& subs = view.subviews();
    // Goes backwards through the direct subviews, so of several indicators the one added last is
    // found.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it)
        if (auto* h = dynamic_cast<ProgressHUD*>(it->get())) return h;
    return nullptr;
}

bool ProgressHUD::hideFor(View& view, bool animated) {
    ProgressHUD* h = find(view);
    if (!h) return false;
    // Forces removal from the view, even if the owner had turned it off for this indicator.
    h->removeFromSuperViewOnHide = true;
    h->hide(animated);
    return true;
}

std::string ProgressHUD::labelText() const { return label_->text(); }
void ProgressHUD::setLabelText(const std::string& t) {
    label_->setText(t);
    setNeedsLayout();
}
std::string ProgressHUD::detailsLabelText() const { return details_->text(); }
void ProgressHUD::setDetailsLabelText(const std::string& t) {
    details_->setText(t);
    setNeedsLayout();
}

void ProgressHUD::setMode(Mode m) {
    mode_ = m;
    setNeedsLayout();
}

void ProgressHUD::show(bool animated) {
    // Drops a delayed hide left from an earlier showing, which would otherwise close the indicator
    // in the middle of this one.
    RunLoop::main().cancelPerforms(this, "hide");
    showing_ = true;
    if (mode_ == Mode::Indeterminate) spinner_->startAnimating();
    if (animated)
        View::animate(FadeDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
}

void ProgressHUD::hide(bool animated) {
    // Repeated hides with no show between them stop here, so they neither start another fade nor
    // run the completion again.
    if (!showing_) return;
    showing_ = false;
    if (!animated) {
        setAlpha(0);
        // Without animation the removal and the completion callback happen before hide returns.
        finishHide();
        return;
    }
    // The indicator may be released before the fade ends, so the completion holds it weakly and
    // does nothing once it is gone.
    std::weak_ptr<View> weak = weak_from_this();
    View::animate(
        FadeDuration, [this] { setAlpha(0); },
        [weak](bool) {
            if (auto self = weak.lock()) static_cast<ProgressHUD*>(self.get())->finishHide();
        });
}

// The delay is in seconds. The name "hide" is the key by which show cancels the call, so the two
// strings must match.
void ProgressHUD::hide(bool animated, double delay) {
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().performAfter(this, "hide",
                                 std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(delay)),
                                 [weak, animated] {
                                     if (auto self = weak.lock()) static_cast<ProgressHUD*>(self.get())->hide(animated);
                                 });
}

void ProgressHUD::finishHide() {
    if (showing_) return;  // shown again meanwhile
    // Removal from the superview can drop the last owner, and the completion member is still read
    // after it; this pointer keeps the object alive until the method returns.
    auto keep = weak_from_this().lock();
    spinner_->stopAnimating();
    if (removeFromSuperViewOnHide) removeFromSuperview();
    if (completion) completion();
}

// In a 320 x 480 view with a spinner, an 80 x 20 label and no details, w is 80 + 40 = 120 and h is
// 37 + 20 + 40 + 4 = 101, so the box is at (100, 189.5). The spinner starts at y 209.5 and the
// label at 209.5 + 37 + 4 = 250.5.
void ProgressHUD::layoutSubviews() {
    Rect b = bounds();
    double margin = 20;
    bool hasIndicator = mode_ != Mode::Text;
    Size indicator = hasIndicator ? Size{37, 37} : Size{};
    Size ls = label_->text().empty() ? Size{} : label_->sizeThatFits({0, 0});
    Size ds = details_->text().empty() ? Size{} : details_->sizeThatFits({b.width() - 4 * margin, 0});
    double w = std::max({indicator.width, ls.width, ds.width}) + 2 * margin;
    // The upper limit is applied last, so in a narrow view the side margins win over the minimum
    // width of 100.
    w = std::min(std::max(w, 100.0), b.width() - 2 * margin);
    double h = indicator.height + ls.height + ds.height + 2 * margin + (ls.height > 0 && hasIndicator ? 4 : 0) +
               (ds.height > 0 ? 4 : 0);
    h = std::max(h, 100.0);
    box_ = Rect((b.width() - w) / 2, (b.height() - h) / 2, w, h);
    // Centres the contents for when h was raised to 100: a lone label 20 high in Text mode starts
    // 40 below the top of the box. The sum must keep the same terms as the one for h.
    double y = box_.y() + (h - (indicator.height + ls.height + ds.height + (ls.height > 0 && hasIndicator ? 4 : 0) +
                                (ds.height > 0 ? 4 : 0))) / 2;
    spinner_->setHidden(mode_ != Mode::Indeterminate);
    // Set even while the spinner is hidden, because draw takes the centre of the progress ring
    // from this frame.
    spinner_->setFrame(Rect(b.midX() - 18.5, y, 37, 37));
    if (hasIndicator) y += 37 + (ls.height > 0 ? 4 : 0);
    label_->setFrame(Rect(box_.x() + margin / 2, y, w - margin, ls.height));
    y += ls.height + (ds.height > 0 ? 4 : 0);
    details_->setFrame(Rect(box_.x() + margin / 2, y, w - margin, ds.height));
}

void ProgressHUD::draw(GraphicsContext& ctx, const Rect&) {
    ctx.setFillColor(Color::white(0, 0.8));
    ctx.beginPath();
    ctx.addRoundedRect(box_, 10);
    ctx.fillPath();
    if (mode_ == Mode::Determinate) {
        // A ring that fills clockwise from the top.
        Point c{box_.midX(), spinner_->frame().midY()};
        ctx.setStrokeColor(Color::white(1, 0.3));
        ctx.setLineWidth(2);
        ctx.beginPath();
        ctx.addArc(c, 17, 0, 2 * M_PI, true);
        ctx.strokePath();
        ctx.setStrokeColor(Color::whiteColor());
        ctx.beginPath();
        // A progress of 0.25 sweeps from -π/2 to 0, the top to the right-hand side. Clamping keeps
        // values outside 0 to 1 from drawing more than a full ring or a backward arc.
        ctx.addArc(c, 17, -M_PI / 2, -M_PI / 2 + std::clamp(progress_, 0.0, 1.0) * 2 * M_PI, true);
        ctx.strokePath();
    }
}

std::string ProgressHUD::displayedText() const { return label_->text(); }

}  // namespace platform
