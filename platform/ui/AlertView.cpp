#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

const Color kDim = Color::white(0, 0.4);
const Color kBox = Color::white(0.97, 0.98);
const Color kBlue = Color::rgb255(0, 122, 255);
const Color kRed = Color::rgb255(255, 59, 48);
const Color kLine = Color::white(0.8, 1);

std::shared_ptr<Button> makeButton(const std::string& title, bool bold, Color color) {
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(title);
    b->setTitleColor(color);
    b->setTitleColor(color.withAlpha(0.4), StateHighlighted);
    b->titleLabel().setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    b->setBackgroundColor(kBox);
    return b;
}

Window* hostWindow(View* view) {
    if (view && view->window()) return view->window();
    Application& app = Application::shared();
    if (Window* k = app.keyWindow()) return k;
    auto ws = app.windows();
    return ws.empty() ? nullptr : ws.back();
}

}  // namespace

// --- alert

AlertView::AlertView(std::string title, std::string message, std::optional<std::string> cancel,
                     std::vector<std::string> others)
    : title_(std::move(title)), message_(std::move(message)) {
    setBackgroundColor(kDim);
    if (cancel) cancelIndex_ = addButton(*cancel);
    for (auto& o : others) addButton(o);
}

AlertView::~AlertView() = default;

int AlertView::addButton(const std::string& t) {
    buttons_.push_back(t);
    if (box_) rebuild();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string AlertView::buttonTitle(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<std::size_t>(i)] : std::string();
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

Button* AlertView::buttonView(int i) const {
    return i >= 0 && i < static_cast<int>(buttonViews_.size()) ? buttonViews_[static_cast<std::size_t>(i)].get() : nullptr;
}

void AlertView::rebuild() {
    if (box_) box_->removeFromSuperview();
    box_ = std::make_shared<View>();
    box_->setBackgroundColor(kLine);
    box_->layer().setCornerRadius(13);
    box_->setClipsToBounds(true);
    auto body = std::make_shared<View>();
    body->setBackgroundColor(kBox);
    body->setTag(1);
    box_->addSubview(body);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setText(title_);
    titleLabel_->setFont(Font::boldSystemFont(17));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setAccessibilityIdentifier("alert-title");
    messageLabel_ = std::make_shared<Label>();
    messageLabel_->setText(message_);
    messageLabel_->setFont(Font::systemFont(13));
    messageLabel_->setTextAlignment(TextAlignment::Center);
    messageLabel_->setNumberOfLines(0);
    messageLabel_->setAccessibilityIdentifier("alert-message");
    body->addSubview(titleLabel_);
    body->addSubview(messageLabel_);
    buttonViews_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        auto b = makeButton(buttons_[static_cast<std::size_t>(i)], i == cancelIndex_, kBlue);
        b->setAccessibilityIdentifier("alert-button-" + std::to_string(i));
        b->addAction(TouchUpInside, [weak, i](Control&) {
            if (auto self = weak.lock()) static_cast<AlertView*>(self.get())->clickButton(i);
        });
        buttonViews_.push_back(b);
        box_->addSubview(b);
    }
    addSubview(box_);
    setNeedsLayout();
}

void AlertView::layoutSubviews() {
    if (!box_) return;
    Rect b = bounds();
    double w = 270;
    double textTop = 20;
    Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({w - 32, 0});
    Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits({w - 32, 0});
    titleLabel_->setFrame(Rect(16, textTop, w - 32, ts.height));
    double y = textTop + ts.height + (ts.height > 0 && ms.height > 0 ? 4 : 0);
    messageLabel_->setFrame(Rect(16, y, w - 32, ms.height));
    double bodyHeight = y + ms.height + 20;
    double line = 0.5, bh = 44;
    // Two buttons stand side by side (the cancel one at the left); otherwise they stack with
    // the cancel button last.
    std::vector<int> order;
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) order.push_back(i);
    bool sideBySide = numberOfButtons() == 2;
    if (cancelIndex_ >= 0) {
        if (sideBySide)
            order.insert(order.begin(), cancelIndex_);
        else
            order.push_back(cancelIndex_);
    }
    double height = bodyHeight;
    if (sideBySide) {
        double half = (w - line) / 2;
        buttonViews_[static_cast<std::size_t>(order[0])]->setFrame(Rect(0, bodyHeight + line, half, bh));
        buttonViews_[static_cast<std::size_t>(order[1])]->setFrame(Rect(half + line, bodyHeight + line, half, bh));
        height += line + bh;
    } else {
        for (int i : order) {
            buttonViews_[static_cast<std::size_t>(i)]->setFrame(Rect(0, height + line, w, bh));
            height += line + bh;
        }
    }
    if (View* body = box_->viewWithTag(1)) body->setFrame(Rect(0, 0, w, bodyHeight));
    box_->setFrame(Rect((b.width() - w) / 2, (b.height() - height) / 2, w, height));
}

void AlertView::show() {
    Window* w = hostWindow(nullptr);
    if (!w) return;
    rebuild();
    setFrame(w->bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    visible_ = true;
    w->addSubview(shared_from_this());
    setAlpha(0);
    View::animate(0.2, [this] { setAlpha(1); });
}

void AlertView::clickButton(int index) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    visible_ = false;
    if (auto d = delegate.lock()) d->alertViewWillDismiss(*this, index);
    // It leaves the window at once, so a closed alert is never found in the view tree.
    removeFromSuperview();
    if (auto d = delegate.lock()) d->alertViewDidDismiss(*this, index);
}

// --- action sheet

ActionSheet::ActionSheet(std::string title) : title_(std::move(title)) { setBackgroundColor(kDim); }

ActionSheet::~ActionSheet() = default;

int ActionSheet::addButton(const std::string& t) {
    buttons_.push_back(t);
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ActionSheet::buttonTitle(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<std::size_t>(i)] : std::string();
}

int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

Button* ActionSheet::buttonView(int i) const {
    return i >= 0 && i < static_cast<int>(buttonViews_.size()) ? buttonViews_[static_cast<std::size_t>(i)].get() : nullptr;
}

void ActionSheet::rebuild() {
    if (sheet_) sheet_->removeFromSuperview();
    sheet_ = std::make_shared<View>();
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setText(title_);
    titleLabel_->setFont(Font::systemFont(13));
    titleLabel_->setTextColor(Color::white(0.55, 1));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setNumberOfLines(0);
    titleLabel_->setBackgroundColor(kBox);
    titleLabel_->setAccessibilityIdentifier("sheet-title");
    if (!title_.empty()) sheet_->addSubview(titleLabel_);
    buttonViews_.clear();
    std::weak_ptr<View> weak = weak_from_this();
    for (int i = 0; i < numberOfButtons(); ++i) {
        Color c = i == destructiveIndex_ ? kRed : kBlue;
        auto b = makeButton(buttons_[static_cast<std::size_t>(i)], i == cancelIndex_, c);
        b->setAccessibilityIdentifier("sheet-button-" + std::to_string(i));
        b->addAction(TouchUpInside, [weak, i](Control&) {
            if (auto self = weak.lock()) static_cast<ActionSheet*>(self.get())->clickButton(i);
        });
        buttonViews_.push_back(b);
        sheet_->addSubview(b);
    }
    addSubview(sheet_);
    setNeedsLayout();
}

void ActionSheet::layoutSubviews() {
    if (!sheet_) return;
    Rect b = bounds();
    double margin = 10, w = b.width() - 2 * margin, bh = 57, line = 0.5;
    double y = 0;
    if (!title_.empty()) {
        Size ts = titleLabel_->sizeThatFits({w - 32, 0});
        titleLabel_->setFrame(Rect(0, 0, w, ts.height + 28));
        y = ts.height + 28 + line;
    }
    for (int i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        buttonViews_[static_cast<std::size_t>(i)]->setFrame(Rect(0, y, w, bh));
        y += bh + line;
    }
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
        y += 8;
        buttonViews_[static_cast<std::size_t>(cancelIndex_)]->setFrame(Rect(0, y, w, bh));
        y += bh;
    }
    sheet_->setFrame(Rect(margin, b.height() - y - margin, w, y));
}

void ActionSheet::showInView(View& view) {
    Window* w = hostWindow(&view);
    if (!w) return;
    rebuild();
    setFrame(w->bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    visible_ = true;
    w->addSubview(shared_from_this());
}

void ActionSheet::clickButton(int index) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    if (auto d = delegate.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    visible_ = false;
    if (auto d = delegate.lock()) d->actionSheetWillDismiss(*this, index);
    removeFromSuperview();
    if (auto d = delegate.lock()) d->actionSheetDidDismiss(*this, index);
}

}  // namespace platform
