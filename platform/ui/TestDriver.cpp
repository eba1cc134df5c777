#include "platform/ui/TestDriver.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {

void walk(View& v, const std::function<void(View&)>& fn) {
    if (v.isHidden()) return;
    // Front-most first: later sub-views lie above earlier ones.
    const auto& subs = v.subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) walk(**it, fn);
    fn(v);
}

// A view that does something with a touch itself: a control, or one with a gesture.
bool takesTouches(const View& v) {
    if (dynamic_cast<const Control*>(&v)) return true;
    for (const auto& g : v.gestureRecognizers())
        if (g->isEnabled()) return true;
    return false;
}

// The view a finger at a screen point reaches: the topmost window that takes touches first.
View* viewUnderFinger(Point p) {
    auto ws = Application::shared().windows();
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        Window* w = *it;
        if (w->isHidden() || !w->isUserInteractionEnabled()) continue;
        if (View* hit = w->hitTest(w->convertPointFrom(p, nullptr))) return hit;
    }
    return nullptr;
}

// The view between the view and `upTo` (or the window) that takes no touches while a
// control or gesture at or below it on the way would want them; none when there is none.
const View* switchedOff(const View& view, const View* upTo) {
    bool wanted = false;
    for (const View* v = &view; v && v != upTo; v = v->superview()) {
        wanted = wanted || takesTouches(*v);
        if (wanted && !v->isUserInteractionEnabled()) return v;
    }
    return nullptr;
}

// Calls fn for each view drawn after `target` and outside it: later in the drawing order of
// its window, or in a window above.
void drawnAfter(const View& target, const std::function<void(const View&)>& fn) {
    bool after = false;
    std::function<void(const View&)> walkTree = [&](const View& v) {
        if (&v == &target) {
            after = true;
            return;  // its own sub-views are its own picture
        }
        if (after) fn(v);
        for (const auto& sub : v.subviews()) walkTree(*sub);
    };
    for (Window* w : Application::shared().windows()) walkTree(*w);
}

// How opaque the view is drawn now; one fading in or out counts at its fuller end, so a
// waiting indicator on its way out still covers until it has gone.
double shownAlpha(const View& view) {
    double a = 1;
    for (const View* v = &view; v; v = v->superview()) {
        if (v->isHidden()) return 0;
        a *= std::max(v->alpha(), v->layer().presentation().opacity);
    }
    return a;
}

// Whether a layer, or a free layer under it (one that belongs to no view), has an animation
// under way.
bool layerMoves(const Layer& layer, double now) {
    if (layer.hasAnimationUnderWay(now)) return true;
    return std::any_of(layer.sublayers().begin(), layer.sublayers().end(),
                       [&](const auto& sub) { return !sub->ownerView() && layerMoves(*sub, now); });
}

// Settles the screen; false when running the main loop freed the view (a screen's refresh drops
// its cells), which must then be neither touched nor tapped. Every view on screen is held by a
// shared pointer, so one that none holds counts as gone.
bool survivesSettling(const View& view) {
    const std::weak_ptr<const View> alive = view.weak_from_this();
    TestDriver::settle();
    return !alive.expired();
}

// Whether the view's centre is at a screen point, give or take rounding.
bool standsAt(const View& view, Point point) {
    const Point c = TestDriver::centerOf(view);
    return std::abs(c.x - point.x) < 0.5 && std::abs(c.y - point.y) < 0.5;
}

void describeTree(const View& v, int depth, std::string& out) {
    out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + v.debugDescription() + "\n";
    for (auto& s : v.subviews()) describeTree(*s, depth + 1, out);
}

}  // namespace

void TestDriver::each(View* under, const std::function<void(View&)>& fn) {
    if (under) {
        walk(*under, fn);
        return;
    }
    auto ws = Application::shared().windows();
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) walk(**it, fn);
}

View* TestDriver::movingView() {
    settle();
    const double now = mediaTime();
    View* moving = nullptr;
    each(nullptr, [&](View& v) {
        if (moving) return;
        auto* scroll = dynamic_cast<ScrollView*>(&v);
        if (layerMoves(v.layer(), now) || (scroll && (scroll->isScrollAnimating() || scroll->isZoomAnimating())))
            moving = &v;
    });
    return moving;
}

void TestDriver::settle() {
    RunLoop::main().poll();
    Window::layoutAll();
}

void TestDriver::pass(double seconds) {
    RunLoop& loop = RunLoop::main();
    if (seconds > 0 && loop.isVirtualTime())
        loop.advance(std::chrono::duration_cast<RunLoop::Duration>(std::chrono::duration<double>(seconds)));
    else
        loop.poll();
}

View* TestDriver::find(const std::string& id) {
    settle();
    View* out = nullptr;
    each(nullptr, [&](View& v) {
        if (!out && v.accessibilityIdentifier() == id) out = &v;
    });
    return out;
}

View* TestDriver::findByText(const std::string& text) {
    auto all = findAllByText(text);
    return all.empty() ? nullptr : all.front();
}

std::vector<View*> TestDriver::findAllByText(const std::string& text) {
    settle();
    std::vector<View*> out;
    each(nullptr, [&](View& v) {
        if (!text.empty() && v.displayedText() == text) out.push_back(&v);
    });
    return out;
}

View* TestDriver::findByKey(const std::string& key) { return findByText(Localization::string(key)); }

View* TestDriver::findByTag(int tag) {
    settle();
    View* out = nullptr;
    each(nullptr, [&](View& v) {
        if (!out && v.tag() == tag) out = &v;
    });
    return out;
}

bool TestDriver::isVisible(const View& view) {
    Window* w = view.window();
    if (!w || !w->isVisible()) return false;
    for (const View* v = &view; v; v = v->superview())
        if (v->isHidden() || v->alpha() < 0.01) return false;
    Rect r = view.convertRectTo(view.bounds(), nullptr);
    Rect screen(Point{}, Screen::bounds());
    return !r.intersection(screen).isEmpty() || (r.width() == 0 && r.height() == 0 && screen.contains(r.origin));
}

Point TestDriver::centerOf(const View& view) {
    Rect r = view.bounds();
    return view.convertPointTo({r.midX(), r.midY()}, nullptr);
}

bool TestDriver::tapAt(Point p) {
    Application& app = Application::shared();
    app.sendTouch(TouchPhase::Began, p, 0);
    app.sendTouch(TouchPhase::Ended, p, 0);
    settle();
    return true;
}

bool TestDriver::tap(View& view) {
    if (!survivesSettling(view) || !blocker(view, false).empty()) return false;
    return tapAt(centerOf(view));
}

std::string TestDriver::tapBlocker(const View& view) {
    if (!survivesSettling(view)) return "it is gone: the app let go of it";
    return blocker(view, true);
}

std::string TestDriver::blocker(const View& view, bool disabledCounts) {
    if (!isVisible(view)) return "it is hidden or off the screen";
    if (Application::shared().isIgnoringInteractionEvents()) return "the app ignores touches for now";
    View* hit = viewUnderFinger(centerOf(view));
    const bool reached = hit && (hit == &view || hit->isDescendantOf(&view));
    // A touch passed up to a view around it reaches it, unless a control or gesture on the way is cut off.
    const bool around = hit && !reached && view.isDescendantOf(hit);
    if (!reached) {
        if (const View* off = switchedOff(view, around ? hit : nullptr))
            return describe(*off) + " takes no touches (user interaction off)";
        if (!hit) return "nothing there takes touches";
        if (!around) return "covered by " + describe(*hit);
    }
    if (disabledCounts)
        for (const View* v = &view; v; v = v->superview())
            if (auto* control = dynamic_cast<const Control*>(v)) {
                if (!control->isEnabled()) return describe(*control) + " is disabled";
                break;
            }
    return "";
}

View* TestDriver::coverOf(const View& view) {
    if (!survivesSettling(view)) return nullptr;
    const Point c = centerOf(view);
    View* cover = nullptr;
    drawnAfter(view, [&](const View& v) {
        const Window* w = v.window();
        const double alpha = shownAlpha(v);
        if (!w || !w->isVisible() || alpha < 0.01) return;
        const auto& background = v.backgroundColor();
        if (!v.drawsContent() && !(background && background->alpha * alpha >= 0.5)) return;
        if (v.convertRectTo(v.bounds(), nullptr).contains(c)) cover = const_cast<View*>(&v);
    });
    // Named as the whole thing laid over it: the waiting indicator, not its spinner.
    while (cover && cover->superview() && !view.isDescendantOf(cover->superview()) &&
           !dynamic_cast<Window*>(cover->superview()))
        cover = cover->superview();
    return cover;
}

std::string TestDriver::describe(const View& view) {
    std::string out = view.className();
    if (!view.accessibilityIdentifier().empty()) out += " id:" + view.accessibilityIdentifier();
    std::string text = view.displayedText();
    if (text.size() > 40) {
        std::size_t cut = 37;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text = text.substr(0, cut) + "...";
    }
    if (!text.empty()) out += " \"" + text + "\"";
    return out;
}

bool TestDriver::tapFirstFound(const std::function<std::vector<View*>()>& look) {
    // A screen that rebuilds on every turn of the loop is a fault to report, not one to wait out.
    constexpr int kLooks = 3;
    // Where the view to tap stood when the loop freed it: its place is looked at again.
    std::optional<Point> place;
    for (int looks = 0; looks < kLooks; ++looks) {
        const std::vector<View*> views = look();
        // After a view was freed, those found before it were out of a finger's reach: the look
        // goes on from the view that stands in its place now.
        auto from = views.begin();
        if (place) from = std::find_if(views.begin(), views.end(), [&](View* v) { return standsAt(*v, *place); });
        if (from == views.end()) {
            tapFailure_ = place ? "the view found was freed and none stands in its place now" : "no view found";
            return false;
        }
        // Held weakly with their places: the loop's turn before the tap may free them.
        struct Found {
            std::weak_ptr<View> view;
            Point center;
        };
        std::vector<Found> found;
        for (auto it = from; it != views.end(); ++it) found.push_back({(*it)->weak_from_this(), centerOf(**it)});
        settle();
        place.reset();
        std::string blocked;
        for (const Found& f : found) {
            // Let go again at once: no loop runs from here to the tap.
            View* v = f.view.lock().get();
            if (!v) {
                // Freed before a view a finger reaches came up: a later one is not what the finger
                // was meant for.
                place = f.center;
                break;
            }
            const std::string why = blocker(*v, false);
            if (why.empty()) {
                tapFailure_.clear();
                return tapAt(centerOf(*v));
            }
            if (blocked.empty()) blocked = describe(*v) + ": " + why;
        }
        if (!place) {
            tapFailure_ = "a finger reaches none of the views found (the first: " + blocked + ")";
            return false;
        }
    }
    tapFailure_ = "the view found was freed at each of " + std::to_string(kLooks) +
                  " looks: the screen rebuilds it on every turn of the loop";
    return false;
}

const std::string& TestDriver::tapFailure() { return tapFailure_; }

bool TestDriver::tapText(const std::string& text) {
    return tapFirstFound([&] { return findAllByText(text); });
}

bool TestDriver::tapKey(const std::string& key) { return tapText(Localization::string(key)); }

bool TestDriver::tapIdentifier(const std::string& id) {
    return tapFirstFound([&] {
        View* v = find(id);
        return v ? std::vector<View*>{v} : std::vector<View*>{};
    });
}

bool TestDriver::longPress(View& view, double seconds) {
    if (!survivesSettling(view) || !isVisible(view)) return false;
    Point c = centerOf(view);
    Application& app = Application::shared();
    app.sendTouch(TouchPhase::Began, c, 0);
    pass(seconds);
    app.sendTouch(TouchPhase::Ended, c, 0);
    settle();
    return true;
}

void TestDriver::drag(Point from, Point to, int steps, double seconds) {
    settle();
    Application& app = Application::shared();
    steps = std::max(1, steps);
    app.sendTouch(TouchPhase::Began, from, 0);
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        double f = static_cast<double>(i) / steps;
        app.sendTouch(TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, 0);
    }
    app.sendTouch(TouchPhase::Ended, to, 0);
    settle();
}

bool TestDriver::scroll(ScrollView& view, Point delta) {
    if (!survivesSettling(view) || !isVisible(view)) return false;
    Point c = centerOf(view);
    // The finger moves against the content; a slow drag, so the content stops where it is let go.
    drag(c, {c.x - delta.x, c.y - delta.y}, 20, 2.0);
    return true;
}

bool TestDriver::pullToRefresh(ScrollView& view) {
    if (!survivesSettling(view) || !isVisible(view)) return false;
    Rect r = view.convertRectTo(view.bounds(), nullptr);
    Point start{r.midX(), r.y() + 10};
    // Rubber-banding halves the pull: twice the header and some more.
    drag(start, {start.x, start.y + 2 * RefreshHeader::Height + 40}, 20, 2.0);
    return true;
}

bool TestDriver::doubleTap(View& view) {
    if (!survivesSettling(view) || !isVisible(view)) return false;
    const Point c = centerOf(view);
    Application& app = Application::shared();
    app.sendTouch(TouchPhase::Began, c, 0);
    app.sendTouch(TouchPhase::Ended, c, 0);
    pass(0.1);
    app.sendTouch(TouchPhase::Began, c, 0);
    app.sendTouch(TouchPhase::Ended, c, 0);
    settle();
    return true;
}

bool TestDriver::pinch(View& view, double scale, double seconds) {
    if (!survivesSettling(view) || !isVisible(view) || scale <= 0) return false;
    const Point c = centerOf(view);
    // Fingers side by side; apart by 80 points for a spread, by 240 for a squeeze.
    const double from = scale >= 1 ? 40 : 120, to = from * scale;
    // Steps of at most 4 points a finger, so the pinch is seen before any drag.
    const int steps = std::max(4, static_cast<int>(std::ceil(std::abs(to - from) / 4)));
    Application& app = Application::shared();
    app.sendTouch(TouchPhase::Began, {c.x - from, c.y}, 1);
    app.sendTouch(TouchPhase::Began, {c.x + from, c.y}, 2);
    double r = from;
    for (int i = 1; i <= steps; ++i) {
        pass(seconds / steps);
        r = from + (to - from) * i / steps;
        app.sendTouch(TouchPhase::Moved, {c.x - r, c.y}, 1);
        app.sendTouch(TouchPhase::Moved, {c.x + r, c.y}, 2);
    }
    app.sendTouch(TouchPhase::Ended, {c.x - r, c.y}, 1);
    app.sendTouch(TouchPhase::Ended, {c.x + r, c.y}, 2);
    settle();
    return true;
}

bool TestDriver::type(const std::string& text) {
    Window* w = Application::shared().keyWindow();
    Responder* r = w ? w->firstResponder() : nullptr;
    if (auto* f = dynamic_cast<TextField*>(r)) {
        // One keystroke a character, as typing sends them.
        for (std::size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            f->insertText(text.substr(i, n));
            i += n;
        }
    } else if (auto* t = dynamic_cast<TextView*>(r)) {
        for (std::size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            t->insertText(text.substr(i, n));
            i += n;
        }
    } else if (auto* web = dynamic_cast<WebView*>(r)) {
        web->insertText(text);
    } else {
        return false;
    }
    settle();
    return true;
}

bool TestDriver::type(View& view, const std::string& text) {
    const std::weak_ptr<const View> alive = view.weak_from_this();
    if (!view.isFirstResponder() && !tap(view)) return false;
    // The tap ran the main loop, which may have freed the view.
    if (alive.expired() || !view.isFirstResponder()) return false;
    return type(text);
}

void TestDriver::deleteBackward(int count) {
    Window* w = Application::shared().keyWindow();
    Responder* r = w ? w->firstResponder() : nullptr;
    for (int i = 0; i < count; ++i) {
        if (auto* f = dynamic_cast<TextField*>(r)) f->deleteBackward();
        else if (auto* t = dynamic_cast<TextView*>(r)) t->deleteBackward();
        else if (auto* web = dynamic_cast<WebView*>(r)) web->deleteBackward();
    }
    settle();
}

void TestDriver::pressReturn() {
    Window* w = Application::shared().keyWindow();
    Responder* r = w ? w->firstResponder() : nullptr;
    if (auto* f = dynamic_cast<TextField*>(r)) f->pressReturn();
    else if (auto* t = dynamic_cast<TextView*>(r)) t->insertText("\n");
    else if (auto* web = dynamic_cast<WebView*>(r)) web->insertNewline();
    settle();
}

std::string TestDriver::text(const View& view) { return view.displayedText(); }

std::vector<std::string> TestDriver::visibleTexts() {
    settle();
    std::vector<std::string> out;
    each(nullptr, [&](View& v) {
        std::string t = v.displayedText();
        if (!t.empty() && isVisible(v)) out.push_back(t);
    });
    return out;
}

std::string TestDriver::dump() {
    std::string out;
    for (Window* w : Application::shared().windows()) describeTree(*w, 0, out);
    return out;
}

}  // namespace platform
