#include "foundation/ui/QuickNoteView.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/Shutdown.h"
#include "platform/ui/Application.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace {

using Queue = std::vector<std::shared_ptr<QuickNoteView>>;

std::mutex g_queueLock;
std::optional<Queue> g_queue;

// The queue's toasts go at the process's orderly end, while the run loop their views call on
// destruction still exists.
void dropQueueAtShutdown() {
    static const bool registered = [] {
        platform::Shutdown::atShutdown("toasts", [] { QuickNoteView::resetShared(); });
        return true;
    }();
    (void)registered;
}

}  // namespace

QuickNoteView::QuickNoteView(const std::string& text, float maxWidth) : View(platform::Rect()) {
    setBackgroundColor(platform::Color::white(0, 0.6));
    layer().setCornerRadius(5);
    setAutoresizingMask(platform::FlexibleNone);
    setAutoresizesSubviews(false);
    textLabel_ = std::make_shared<platform::Label>();
    textLabel_->setText(text);
    textLabel_->setFont(platform::Font::systemFont(15));
    textLabel_->setTextColor(platform::Color::whiteColor());
    textLabel_->setBackgroundColor(platform::Color::clearColor());
    textLabel_->setNumberOfLines(0);
    textLabel_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    textLabel_->setAdjustsFontSizeToFitWidth(false);
    // The text's bounding box within (maxWidth, 70): the label keeps fractional sizes.
    platform::Size s = platform::TextLayout::size(text, textLabel_->font(), platform::Size{maxWidth, 70},
                                                  platform::LineBreakMode::WordWrap);
    textLabel_->setFrame(platform::Rect(0, 0, s.width, s.height));
    addSubview(textLabel_);
    textLabel_->setFrame(platform::Rect(10, 5, s.width, s.height));
}

namespace {
// The main window (the application delegate's), where toasts without a view of their own go.
std::shared_ptr<platform::Window> toastWindow() {
    auto* d = platform::Application::shared().delegate();
    return d ? d->window() : nullptr;
}
// Where a toast rests in a view of that height, before its offset.
double restingY(double viewHeight) { return viewHeight * 2 / 3 + 100; }
}  // namespace

void QuickNoteView::toasWithText(const std::string& text) {
    if (auto w = toastWindow()) toastInView(*w, text);
}

void QuickNoteView::toastAbove(const platform::View& anchor, const std::string& text) {
    auto w = toastWindow();
    if (!w) return;
    auto toast = std::make_shared<QuickNoteView>(text, static_cast<float>(w->frame().width() - 40));
    double offset = 0;
    if (anchor.window() == w.get()) {
        // Where the usual place would cover the view, raised until its bottom is 10 points above it.
        const platform::Rect button = anchor.convertRectTo(anchor.bounds(), nullptr);
        const platform::Size label = toast->textLabel_->frame().size;
        const double top = restingY(w->frame().height()), bottom = top + label.height + 10;
        const double left = (w->frame().width() - label.width - 20) / 2, right = left + label.width + 20;
        const bool covers = button.maxY() > top && button.minY() < bottom && button.maxX() > left && button.minX() < right;
        if (covers) offset = std::floor(button.minY() - 10 - bottom);
    }
    enqueue(*w, std::move(toast), offset);
}

void QuickNoteView::toastInView(platform::View& view, const std::string& text) { toastInView(view, text, 0); }

void QuickNoteView::toastInView(platform::View& view, const std::string& text, double offset) {
    enqueue(view, std::make_shared<QuickNoteView>(text, static_cast<float>(view.frame().width() - 40)), offset);
}

void QuickNoteView::enqueue(platform::View& view, std::shared_ptr<QuickNoteView> toast, double offset) {
    double W = view.frame().width(), H = view.frame().height();
    toast->requestedView_ = view.weak_from_this();
    double w = toast->textLabel_->frame().width(), h = toast->textLabel_->frame().height();
    toast->offsetY_ = static_cast<int>(offset);
    toast->setFrame(platform::Rect((W - w - 20) * 0.5, restingY(H) + offset, w + 20, h + 10));
    toast->setAlpha(0);
    // The checks for the queue and its size are made outside the lock, as the queue is only
    // used from the main thread; the changes are made under it.
    if (g_queue) {
        if (g_queue->size() > 1) {
            std::lock_guard lock(g_queueLock);
            g_queue->clear();
        }
        std::lock_guard lock(g_queueLock);
        g_queue->push_back(toast);
        return;
    }
    dropQueueAtShutdown();
    platform::SharedState::enlist(&g_queue, [] { QuickNoteView::resetShared(); });
    {
        std::lock_guard lock(g_queueLock);
        g_queue.emplace();
        g_queue->reserve(1);
        g_queue->push_back(toast);
    }
    nextToastInView(view);
}

void QuickNoteView::nextToastInView(platform::View& view) {
    std::shared_ptr<QuickNoteView> toast;
    {
        std::lock_guard lock(g_queueLock);
        if (!g_queue || g_queue->empty()) return;
        toast = g_queue->front();
    }
    view.addSubview(toast);
    platform::Rect f = toast->frame();
    toast->setFrame(platform::Rect(f.x(), view.frame().height(), f.width(), f.height()));
    double restY = restingY(view.frame().height()) + toast->offsetY_;
    platform::AnimationOptions options;
    options.allowUserInteraction = true;
    QuickNoteView* t = toast.get();
    platform::View::animate(
        SlideInDuration,
        [t, restY] {
            platform::Rect r = t->frame();
            t->setFrame(platform::Rect(r.x(), restY, r.width(), r.height()));
            t->setAlpha(1);
        },
        {}, options);
    // The pending fade keeps the toast alive: a toast whose view goes away still fades and
    // hands the queue on, or no toast would ever show again.
    platform::RunLoop::main().performAfter(toast.get(), "fadeToastOut", platform::RunLoop::seconds(FadeDelay),
                                           [toast] { toast->fadeToastOut(); });
}

void QuickNoteView::fadeToastOut() {
    auto self = std::static_pointer_cast<QuickNoteView>(shared_from_this());
    platform::AnimationOptions options;
    options.allowUserInteraction = true;
    platform::View::animate(
        FadeDuration, [self] { self->setAlpha(0); },
        [self](bool) {
            std::shared_ptr<platform::View> parent = self->superview() ? self->superview()->sharedView() : nullptr;
            self->removeFromSuperview();
            bool more = false;
            {
                std::lock_guard lock(g_queueLock);
                if (g_queue) {
                    auto& q = *g_queue;
                    q.erase(std::remove(q.begin(), q.end(), self), q.end());
                    more = !q.empty();
                    if (!more) g_queue.reset();
                }
            }
            if (more) showNextInLiveView(parent);
        },
        options);
}

void QuickNoteView::showNextInLiveView(const std::shared_ptr<platform::View>& parent) {
    // The next toast goes where the last one was; when that view is gone, into the view it
    // was asked for; a toast with no view left is dropped, so the queue always drains.
    for (;;) {
        std::shared_ptr<QuickNoteView> next;
        {
            std::lock_guard lock(g_queueLock);
            if (!g_queue || g_queue->empty()) {
                g_queue.reset();
                return;
            }
            next = g_queue->front();
        }
        std::shared_ptr<platform::View> target = parent ? parent : next->requestedView_.lock();
        if (target) {
            nextToastInView(*target);
            return;
        }
        std::lock_guard lock(g_queueLock);
        if (g_queue && !g_queue->empty() && g_queue->front() == next) g_queue->erase(g_queue->begin());
    }
}

bool QuickNoteView::hasQueue() {
    std::lock_guard lock(g_queueLock);
    return g_queue.has_value();
}

std::size_t QuickNoteView::queueSize() {
    std::lock_guard lock(g_queueLock);
    return g_queue ? g_queue->size() : 0;
}

void QuickNoteView::resetShared() {
    // The toasts are destroyed outside the lock: a view's destruction may reach the run loop.
    std::optional<Queue> old;
    std::lock_guard lock(g_queueLock);
    old.swap(g_queue);
}
