/*
 * Lays titles out down a bar and turns a touch's height into a title index for the delegate.
 * Labels are the only record of the titles, so layout and hit testing both walk the sub-views and
 * skip anything that is not a label, such as the highlight. The highlight is added when a touch
 * begins and removed when it ends.
 */
#include "foundation/ui/YYIndexBarView.h"

#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"

using platform::Label;
using platform::Rect;

YYIndexBarView::YYIndexBarView(const Rect& frame) : View(frame) {}

// Titles are 24 high, so the last one is pinned to the bar's height minus 24. With 5 titles in a
// bar of 124, h is 100 and f is 20, giving 0, 24, 48, 72 and then 100.
double YYIndexBarView::titleY(int i, int n, double barHeight) {
    float h = static_cast<float>(barHeight - 24);
    if (i == 0) return 0;
    if (i == n - 1) return h;
    float f = h / static_cast<float>(n);
    return static_cast<float>(i) * (f + f / static_cast<float>(n));
}

void YYIndexBarView::clearIndex() {
    // Iterates over a copy because removing a view changes the list of sub-views.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
}

void YYIndexBarView::setIndexes(const std::vector<std::string>& titles) {
    clearIndex();
    int n = static_cast<int>(titles.size());
    for (int i = 0; i < n; ++i) {
        auto label = std::make_shared<Label>(Rect(0, titleY(i, n, bounds().height()), bounds().width(), 24));
        label->setText(titles[static_cast<std::size_t>(i)]);
        label->setTextAlignment(platform::TextAlignment::Center);
        label->setFont(platform::Font::named("Helvetica", 10).value_or(platform::Font::systemFont(10)));
        label->setBackgroundColor(platform::Color::clearColor());
        label->setTextColor(title_);
        addSubview(label);
    }
}

// Only the y is recomputed when the bar changes size; the labels keep the width they were made
// with.
void YYIndexBarView::layoutSubviews() {
    std::vector<Label*> labels;
    for (auto& v : subviews())
        if (auto* l = dynamic_cast<Label*>(v.get())) labels.push_back(l);
    int n = static_cast<int>(labels.size());
    for (int i = 0; i < n; ++i) {
        Rect f = labels[static_cast<std::size_t>(i)]->frame();
        labels[static_cast<std::size_t>(i)]->setFrame(Rect(f.x(), titleY(i, n, bounds().height()), f.width(), f.height()));
    }
}

void YYIndexBarView::report(const platform::Touches& touches) {
    auto d = delegate.lock();
    if (!d || touches.empty()) return;
    platform::Point p = touches.front().locationIn(this);
    // Touches left of the bar are ignored, but there is no such limit on the right.
    if (p.x < 0) return;
    Label* chosen = nullptr;
    int index = -1, count = 0;
    for (auto& v : subviews()) {
        auto* l = dynamic_cast<Label*>(v.get());
        if (!l) continue;
        // The first label ending below the finger wins, so a gap counts for the title under it.
        // Counting goes on afterwards because the fallback needs the total.
        if (!chosen && l->frame().maxY() > p.y) {
            chosen = l;
            index = count;
        }
        ++count;
    }
    if (!chosen) {
        // Below every title: the last one.
        for (auto it = subviews().rbegin(); it != subviews().rend() && !chosen; ++it)
            if (auto* l = dynamic_cast<Label*>(it->get())) chosen = l;
        index = count - 1;
    }
    if (!chosen) return;
    d->indexBar(*this, index, chosen->text());
}

void YYIndexBarView::touchesBegan(const platform::Touches& touches) {
    // The look-up can answer the bar itself if it carries the same tag, which must not count as an
    // existing highlight.
    if (!viewWithTag(HighlightTag) || viewWithTag(HighlightTag) == this) {
        auto highlight = std::make_shared<View>(bounds());
        highlight->setBackgroundColor(highlight_);
        highlight->layer().setCornerRadius(bounds().width() / 2);
        highlight->setTag(HighlightTag);
        // Index 0 puts it behind the labels.
        insertSubview(highlight, 0);
    }
    report(touches);
}

void YYIndexBarView::touchesMoved(const platform::Touches& touches) { report(touches); }

void YYIndexBarView::touchesEnded(const platform::Touches&) {
    if (View* h = viewWithTag(HighlightTag); h && h != this) h->removeFromSuperview();
}

// The system taking the touches away also ends the highlight, so it never stays behind.
void YYIndexBarView::touchesCancelled(const platform::Touches& touches) { touchesEnded(touches); }
