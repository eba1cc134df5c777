/*
 * Runs modal choices: a dimming view laid over a whole window, holding either a centred box or a
 * bottom sheet of buttons. Presenting picks the window, rebuilds the subviews and adds the view; a
 * tap then tells the delegate of the click and closes the choice, with a will-dismiss before the
 * view leaves the window and a did-dismiss after. The button index ties titles, button views,
 * layout and delegate calls together, so the title and view lists must stay in the same order. The
 * visible flag guards clicks and dismissals, so one showing closes only once.
 */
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

// Tries the view's own window, then the key window, then the last in the application's list. Null
// means there is no window at all, and present() then does nothing.
Window* hostWindow(View* view) {
    if (view && view->window()) return view->window();
    Application& app = Application::shared();
    if (Window* k = app.keyWindow()) return k;
    auto ws = app.windows();
    return ws.empty() ? nullptr : ws.back();
}

std::shared_ptr<Label> textLabel(const std::string& text, const Font& font, const Color& color, const std::string& id) {
    auto l = std::make_shared<Label>();
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(TextAlignment::Center);
    l->setNumberOfLines(0);
    l->setAccessibilityIdentifier(id);
    return l;
}

}  // namespace

// --- the common part

ChoiceView::ChoiceView() { setBackgroundColor(kDim); }

ChoiceView::~ChoiceView() = default;

// Returns the new button's index: the third button added gets 2. While the choice is showing, it
// is rebuilt at once so that the button views match the titles again.
int ChoiceView::addButton(const std::string& t) {
    buttons_.push_back(t);
    if (visible_) rebuild();
    return static_cast<int>(buttons_.size()) - 1;
}

std::string ChoiceView::buttonTitle(int i) const {
    return i >= 0 && i < numberOfButtons() ? buttons_[static_cast<std::size_t>(i)] : std::string();
}

// The views exist only after a rebuild, so before the first showing this gives null even for an
// index that has a title.
Button* ChoiceView::buttonView(int i) const {
    return i >= 0 && i < static_cast<int>(buttonViews_.size()) ? buttonViews_[static_cast<std::size_t>(i)].get() : nullptr;
}

std::shared_ptr<Button> ChoiceView::makeButton(int index, bool bold, const Color& color, const std::string& idPrefix,
                                               View& parent) {
    auto b = std::make_shared<Button>(ButtonType::Custom);
    b->setTitle(buttonTitle(index));
    b->setTitleColor(color);
    b->setTitleColor(color.withAlpha(0.4), StateHighlighted);
    b->titleLabel().setFont(bold ? Font::boldSystemFont(17) : Font::systemFont(17));
    b->setBackgroundColor(kBox);
    b->setAccessibilityIdentifier(idPrefix + std::to_string(index));
    // The button is held by this view, so a strong pointer in its action would form a cycle and
    // neither would be freed. With the weak one, a tap after the choice is gone does nothing.
    std::weak_ptr<View> weak = weak_from_this();
    b->addAction(TouchUpInside, [weak, index](Control&) {
        if (auto self = weak.lock()) static_cast<ChoiceView*>(self.get())->clickButton(index);
    });
    parent.addSubview(b);
    return b;
}

void ChoiceView::present(View* over) {
    Window* w = hostWindow(over);
    // Leaving here keeps visible_ false, which is how show() learns that nothing was put up.
    if (!w) return;
    buttonViews_.clear();
    rebuild();
    setFrame(w->bounds());
    setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    visible_ = true;
    // shared_from_this() needs the choice to be owned by a shared_ptr already; one made on the
    // stack would throw here.
    w->addSubview(shared_from_this());
}

void ChoiceView::clickButton(int index) {
    if (!visible_) return;
    // Holds the choice alive until the end of the call, since a delegate may drop the last outside
    // reference to it while being told.
    auto keep = weak_from_this().lock();
    tellClicked(index);
    // If the delegate already dismissed the choice while hearing of the click, this call returns
    // at once and the dismissal isn't told twice.
    dismissWithClickedButtonIndex(index, true);
}

void ChoiceView::dismissWithClickedButtonIndex(int index, bool) {
    if (!visible_) return;
    auto keep = weak_from_this().lock();
    // Cleared before the delegate is told, so a click or dismissal made from inside its callbacks
    // is ignored.
    visible_ = false;
    tellWillDismiss(index);
    // It leaves the window at once, so a closed choice is never found in the view tree.
    removeFromSuperview();
    tellDidDismiss(index);
}

// --- alert

AlertView::AlertView(std::string title, std::string message, std::optional<std::string> cancel,
                     std::vector<std::string> others)
    : title_(std::move(title)), message_(std::move(message)) {
    // A cancel button given here takes index 0 and the others follow: cancel plus two others gives
    // 0, 1 and 2. Without one, the others start at 0 and cancelIndex_ stays -1.
    if (cancel) cancelIndex_ = addButton(*cancel);
    for (auto& o : others) addButton(o);
}

AlertView::~AlertView() = default;

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

// The delegate is held weakly; once it is gone, these three calls tell nobody and the dismissal
// still goes through.
void AlertView::tellClicked(int index) {
    if (auto d = delegate.lock()) d->alertViewClickedButtonAtIndex(*this, index);
}
void AlertView::tellWillDismiss(int index) {
    if (auto d = delegate.lock()) d->alertViewWillDismiss(*this, index);
}
void AlertView::tellDidDismiss(int index) {
    if (auto d = delegate.lock()) d->alertViewDidDismiss(*this, index);
}

void AlertView::rebuild() {
    if (box_) box_->removeFromSuperview();
    box_ = std::make_shared<View>();
    // The line colour of the box shows through the half-point gaps that layoutSubviews leaves
    // between its parts; these gaps are the separators.
    box_->setBackgroundColor(kLine);
    box_->layer().setCornerRadius(13);
    box_->setClipsToBounds(true);
    auto body = std::make_shared<View>();
    body->setBackgroundColor(kBox);
    // layoutSubviews finds the body again by this tag, as no member keeps it.
    body->setTag(1);
    box_->addSubview(body);
    titleLabel_ = textLabel(title_, Font::boldSystemFont(17), Color::blackColor(), "alert-title");
    messageLabel_ = textLabel(message_, Font::systemFont(13), Color::blackColor(), "alert-message");
    body->addSubview(titleLabel_);
    body->addSubview(messageLabel_);
    buttonViews_.clear();
    for (int i = 0; i < numberOfButtons(); ++i)
        buttonViews_.push_back(
            makeButton(i, i == cancelIndex_, i == destructiveIndex_ ? kRed : kBlue, "alert-button-", *box_));
    addSubview(box_);
    setNeedsLayout();
}

// Works downwards, then centres the result. With a title 20 high and a message 16 high, the
// message starts at 20 + 20 + 4 = 44 and the body is 44 + 16 + 20 = 80 high. Two buttons add one
// row, 124.5 in all; three add three rows, 213.5.
void AlertView::layoutSubviews() {
    if (!box_) return;
    Rect b = bounds();
    double w = 270;
    Size ts = title_.empty() ? Size{} : titleLabel_->sizeThatFits({w - 32, 0});
    Size ms = message_.empty() ? Size{} : messageLabel_->sizeThatFits({w - 32, 0});
    titleLabel_->setFrame(Rect(16, 20, w - 32, ts.height));
    // The 4 points between title and message are added only when both take up height.
    double y = 20 + ts.height + (ts.height > 0 && ms.height > 0 ? 4 : 0);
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
        // Each half is (270 - 0.5) / 2 = 134.75 wide, so the second button starts at 135.25, past
        // the separator.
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
    present(nullptr);
    // Without a window there is nothing to fade in. Otherwise the alpha starts at 0, so that the
    // animation has a change to show.
    if (!isVisible()) return;
    setAlpha(0);
    View::animate(0.2, [this] { setAlpha(1); });
}

// --- action sheet

ActionSheet::ActionSheet(std::string title) : title_(std::move(title)) {}

ActionSheet::~ActionSheet() = default;

// Passes over the destructive button as well, unlike the alert's version: with destructive 0 and
// cancel 2 the answer is 1.
int ActionSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

void ActionSheet::tellClicked(int index) {
    if (auto d = delegate.lock()) d->actionSheetClickedButtonAtIndex(*this, index);
}
void ActionSheet::tellWillDismiss(int index) {
    if (auto d = delegate.lock()) d->actionSheetWillDismiss(*this, index);
}
void ActionSheet::tellDidDismiss(int index) {
    if (auto d = delegate.lock()) d->actionSheetDidDismiss(*this, index);
}

void ActionSheet::rebuild() {
    if (sheet_) sheet_->removeFromSuperview();
    sheet_ = std::make_shared<View>();
    // The label is made even for an empty title but then stays out of the sheet, and
    // layoutSubviews reserves no room for it.
    titleLabel_ = textLabel(title_, Font::systemFont(13), Color::white(0.55, 1), "sheet-title");
    titleLabel_->setBackgroundColor(kBox);
    if (!title_.empty()) sheet_->addSubview(titleLabel_);
    buttonViews_.clear();
    for (int i = 0; i < numberOfButtons(); ++i)
        buttonViews_.push_back(makeButton(i, i == cancelIndex_, i == destructiveIndex_ ? kRed : kBlue, "sheet-button-", *sheet_));
    addSubview(sheet_);
    setNeedsLayout();
}

// Stacks from the sheet's top and then places the sheet by its total height. In a 320 by 480 view,
// two plain buttons and a cancel one without a title end at 115, cancel goes to 123, and the sheet
// is 300 by 180 at y = 290.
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
    // setCancelButtonIndex() takes any number, so an index that no button has is passed over here.
    if (cancelIndex_ >= 0 && cancelIndex_ < numberOfButtons()) {
        y += 8;
        buttonViews_[static_cast<std::size_t>(cancelIndex_)]->setFrame(Rect(0, y, w, bh));
        y += bh;
    }
    sheet_->setFrame(Rect(margin, b.height() - y - margin, w, y));
}

// The sheet appears at once, without the alert's fade. A view that is in no window falls back to
// the key window.
void ActionSheet::showInView(View& view) { present(&view); }

}  // namespace platform
