#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Geometry.h"

namespace platform {

class ScrollView;
class View;
class Window;

// Drives the UI as a user would, for tests and scripts: finds views on the screen (by
// accessibility identifier, by the localized text of a key, by text or by tag, topmost window
// first), taps, presses, drags, scrolls and types through the real touch delivery, and reads
// what views show. With the run loop on virtual time, gestures move the clock forward
// (a long press by its length, drags by their duration); otherwise they take no time.
// Each call on a view first runs the main loop, which may free the view (a screen's refresh
// drops its cells): a view gone is then neither touched nor tapped, and the call answers
// false (tapBlocker says it is gone, coverOf answers none).
class TestDriver {
public:
    // Look-ups among the views of the visible windows (hidden views are skipped). A view found
    // may be freed the next time the main loop runs, as the calls below do first.
    static View* find(const std::string& accessibilityIdentifier);
    static View* findByText(const std::string& text);
    static View* findByKey(const std::string& localizedKey);
    static View* findByTag(int tag);
    static std::vector<View*> findAllByText(const std::string& text);
    // The first view of a type (topmost window first), optionally under a view.
    template <class T>
    static T* findOfType(View* under = nullptr) {
        T* out = nullptr;
        each(under, [&](View& v) {
            if (!out) out = dynamic_cast<T*>(&v);
        });
        return out;
    }

    // Whether the view is on screen: in a visible window, no hidden ancestor, not
    // transparent, and some of it inside the screen.
    static bool isVisible(const View& view);
    // The view's centre in screen points.
    static Point centerOf(const View& view);

    // Taps the centre of a view; false when a finger there would not reach it (tapBlocker,
    // except that a disabled control is tapped, to no effect, as a finger would).
    static bool tap(View& view);
    // What keeps a finger at the view's centre from reaching it now, naming the view in the
    // way; empty when nothing does. A touch that reaches a view around it counts as reaching
    // it (a label passes its touches up to its cell) unless the touch would be meant for a
    // control or gesture on the way whose view, or a view around it, takes no touches (a
    // tab bar switched off). A disabled control, or a label on one, is blocked too.
    static std::string tapBlocker(const View& view);
    // The view drawn over the view's centre that hides it there: not one of its own sub-views,
    // and one that draws (also while it fades in or out) or has a background at least half
    // opaque (a dimming veil is not); none when nothing does.
    static View* coverOf(const View& view);
    // The view that a push, a slide, a fade or its own scrolling moves now, topmost window
    // first: an animation under way (Layer::hasAnimationUnderWay) on its layer or on a free
    // layer of its own, or its content scrolling or zooming by itself. None when the screen has
    // settled; an animation without end (a spinner) does not count.
    static View* movingView();
    // A view as messages name it: its class, identifier and text.
    static std::string describe(const View& view);
    static bool tapAt(Point screenPoint);
    // Taps the first view found by its text or identifier that a finger reaches. When the loop
    // run before the tap frees that view, or one found before it (a bar rebuilds its buttons),
    // the screen is looked at again, a few times at most, and the view standing in its place now
    // is the one to tap; with none there the call answers false and taps no other view.
    static bool tapText(const std::string& text);
    static bool tapKey(const std::string& localizedKey);
    static bool tapIdentifier(const std::string& accessibilityIdentifier);
    // Why the last tapText, tapKey or tapIdentifier answered false; empty after one that tapped.
    static const std::string& tapFailure();
    static bool longPress(View& view, double seconds);
    // A finger moved from one screen point to another in steps over a duration.
    static void drag(Point from, Point to, int steps = 10, double seconds = 0.2);
    // Scrolls the content of a scroll view by a distance (a drag the other way).
    static bool scroll(ScrollView& view, Point delta);
    // Pulls a scroll view's content down past its refresh header and lets go.
    static bool pullToRefresh(ScrollView& view);
    // Two taps on the centre of a view, 0.1 s apart.
    static bool doubleTap(View& view);
    // Two fingers about the centre of a view moving apart (scale > 1) or together (< 1) until
    // their distance is `scale` times what it was, in small steps over a duration.
    static bool pinch(View& view, double scale, double seconds = 0.3);

    // Types into the first responder (or taps the view first to make it the responder).
    static bool type(const std::string& text);
    static bool type(View& view, const std::string& text);
    static void deleteBackward(int count = 1);
    static void pressReturn();

    // What a view shows (its text, its title), and every text on screen, top window first.
    static std::string text(const View& view);
    static std::vector<std::string> visibleTexts();
    // A readable tree of the screen, for failure messages.
    static std::string dump();

    // Runs what is ready on the main loop and lays the windows out.
    static void settle();

private:
    static void each(View* under, const std::function<void(View&)>& fn);
    static std::string blocker(const View& view, bool disabledCounts);
    static bool tapFirstFound(const std::function<std::vector<View*>()>& look);
    static void pass(double seconds);
    static inline std::string tapFailure_;
};

}  // namespace platform
