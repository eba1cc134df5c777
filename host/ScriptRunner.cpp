#include "host/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "host/ScriptHost.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/ExternalImageView.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace fs = std::filesystem;
using platform::TestDriver;

namespace {

constexpr double kPollSeconds = 0.1;

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string secondsText(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g s", s);
    return buf;
}

// How a target reads in messages: id:NAME, key:NAME ("its text") or "TEXT".
std::string describeTarget(const ScriptStep& step) {
    switch (step.target) {
        case ScriptStep::Target::Identifier: return "id:" + step.value;
        case ScriptStep::Target::Key: return "key:" + step.value + " (" + inQuotes(platform::Localization::string(step.value)) + ")";
        case ScriptStep::Target::Text: return inQuotes(step.value);
    }
    return step.value;
}

// Every view of every window, the topmost window first.
void eachView(const std::function<void(platform::View&)>& fn) {
    std::function<void(platform::View&)> walk = [&](platform::View& v) {
        fn(v);
        for (const auto& sub : v.subviews()) walk(*sub);
    };
    auto windows = platform::Application::shared().windows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) walk(**it);
}

bool endsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Views found for a step, held while the step works with them: the driver runs the main loop
// before it taps or looks again, and that may drop the app's own hold (a screen's refresh
// drops its cells). A held view the app has let go of is off the screen, so not tapped.
using HeldViews = std::vector<std::shared_ptr<platform::View>>;

HeldViews held(const std::vector<platform::View*>& found) {
    HeldViews out;
    for (platform::View* v : found) out.push_back(v->sharedView());
    return out;
}

// The views an identifier names. The back button's identifier names the back button of any
// screen: screens that name their own (id:settings.back, id:web-back) end theirs in ".back"
// or "-back"; those on screen are given, the topmost window first.
HeldViews identified(const std::string& id) {
    if (id != Script::kBackIdentifier) {
        if (platform::View* v = TestDriver::find(id)) return {v->sharedView()};
        return {};
    }
    HeldViews out;
    TestDriver::settle();
    eachView([&](platform::View& v) {
        const std::string& name = v.accessibilityIdentifier();
        if ((name == id || endsWith(name, ".back") || endsWith(name, "-back")) && TestDriver::isVisible(v))
            out.push_back(v.sharedView());
    });
    return out;
}

HeldViews candidates(const ScriptStep& step) {
    switch (step.target) {
        case ScriptStep::Target::Identifier: return identified(step.value);
        case ScriptStep::Target::Key:
            return held(TestDriver::findAllByText(platform::Localization::string(step.value)));
        case ScriptStep::Target::Text: return held(TestDriver::findAllByText(step.value));
    }
    return {};
}

// The visible views an expectation is about: the one with the identifier, or those showing
// the text (or a longer one holding it).
HeldViews shownViews(const ScriptStep& step) {
    HeldViews out;
    if (step.target == ScriptStep::Target::Identifier) {
        for (const auto& v : identified(step.value))
            if (TestDriver::isVisible(*v)) out.push_back(v);
        return out;
    }
    const std::string wanted =
        step.target == ScriptStep::Target::Key ? platform::Localization::string(step.value) : step.value;
    TestDriver::settle();
    eachView([&](platform::View& v) {
        if (v.displayedText().find(wanted) != std::string::npos && TestDriver::isVisible(v))
            out.push_back(v.sharedView());
    });
    return out;
}

// Whether a sub-view hides all of the view's own drawing: a placeholder laid over a picture
// until it arrives.
bool isCoveredWhole(const platform::View& v) {
    const platform::Rect all = v.bounds();
    for (const auto& sub : v.subviews()) {
        if (sub->isHidden() || sub->alpha() < 0.99) continue;
        const platform::Rect f = sub->frame();
        if (f.minX() > all.minX() || f.minY() > all.minY() || f.maxX() < all.maxX() || f.maxY() < all.maxY()) continue;
        const auto& background = sub->backgroundColor();
        if (sub->drawsContent() || (background && background->alpha >= 0.99)) return true;
    }
    return false;
}

// Whether the view's picture shows: a web page painted, a video's frame drawn and no
// placeholder over it; other views when they draw anything. Covered in its middle by another
// view (a waiting indicator over a web page), it does not show. The caller holds the view.
bool isPainted(const platform::View& v) {
    // Looking for a cover runs the main loop, which may have taken the view off the screen.
    if (TestDriver::coverOf(v) || !TestDriver::isVisible(v)) return false;
    if (auto* web = dynamic_cast<const platform::WebView*>(&v)) return web->hasPaintedCurrentPage();
    if (auto* external = dynamic_cast<const platform::ExternalImageView*>(&v))
        return external->currentFrame() != nullptr && !isCoveredWhole(v);
    return v.drawsContent();
}

// Whether an animation moves or fades the view or a view it sits in.
bool isAnimated(const platform::View& view) {
    for (const platform::View* v = &view; v; v = v->superview())
        if (v->layer().animationCount() > 0) return true;
    return false;
}

platform::Rect screenRect(const platform::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

const char* stateText(ScriptStep::State state) {
    switch (state) {
        case ScriptStep::State::Shown: return "";
        case ScriptStep::State::Painted: return " painted";
        case ScriptStep::State::Still: return " still";
    }
    return "";
}

// The text the view being edited holds, when it is a text field or a text view.
std::optional<std::string> editedText() {
    platform::Window* w = platform::Application::shared().keyWindow();
    platform::Responder* r = w ? w->firstResponder() : nullptr;
    if (auto* f = dynamic_cast<platform::TextField*>(r)) return f->text();
    if (auto* t = dynamic_cast<platform::TextView*>(r)) return t->text();
    return std::nullopt;
}

bool isEditing() {
    platform::Window* w = platform::Application::shared().keyWindow();
    platform::Responder* r = w ? w->firstResponder() : nullptr;
    return dynamic_cast<platform::TextField*>(r) || dynamic_cast<platform::TextView*>(r) ||
           dynamic_cast<platform::WebView*>(r);
}

std::size_t characterCount(const std::string& utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// What a person needs to fix a step: the texts on screen, and the identifiers to tap by.
std::string onScreen() {
    auto texts = TestDriver::visibleTexts();
    std::string out = texts.empty() ? "no text on screen" : "on screen:";
    const std::size_t shown = std::min<std::size_t>(texts.size(), 15);
    for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : " ") + inQuotes(texts[i]);
    if (shown < texts.size()) out += " and " + std::to_string(texts.size() - shown) + " more";
    std::vector<std::string> ids;
    eachView([&](platform::View& v) {
        const std::string& id = v.accessibilityIdentifier();
        if (!id.empty() && TestDriver::isVisible(v) && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    });
    if (!ids.empty()) {
        out += "; ids:";
        const std::size_t listed = std::min<std::size_t>(ids.size(), 25);
        for (std::size_t i = 0; i < listed; ++i) out += (i ? ", id:" : " id:") + ids[i];
        if (listed < ids.size()) out += " and " + std::to_string(ids.size() - listed) + " more";
    }
    return out;
}

}  // namespace

ScriptRunner::ScriptRunner(ScriptHost& host, std::ostream& out) : host_(host), out_(out) {}

int ScriptRunner::run(const Script& script) {
    stopped_ = false;
    if (!script.isValid()) {
        out_ << script.errorReport() << "script " << script.name() << " has errors; nothing was run\n" << std::flush;
        return kBadScript;
    }
    const auto& steps = script.steps();
    out_ << "script " << script.name() << ": " << steps.size() << (steps.size() == 1 ? " step\n" : " steps\n")
         << std::flush;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const ScriptStep& step = steps[i];
        out_ << "[" << (i + 1) << "/" << steps.size() << "] line " << step.line << ": " << step.source << " ..."
             << std::flush;
        shownSeconds_ = 0;
        std::string why;
        TestDriver::settle();
        if (!runStep(step, why)) {
            out_ << "\n    FAILED: " << why << "\n"
                 << "script " << script.name() << " failed at line " << step.line << ": " << step.source << "\n"
                 << std::flush;
            return kFailed;
        }
    }
    out_ << "script " << script.name() << " passed\n" << std::flush;
    return kPassed;
}

bool ScriptRunner::runStep(const ScriptStep& step, std::string& why) {
    switch (step.kind) {
        case ScriptStep::Kind::SelectTab: return selectTab(step, why);
        case ScriptStep::Kind::Tap: return tap(step, why);
        case ScriptStep::Kind::Type: return type(step, why);
        case ScriptStep::Kind::Erase: return erase(step, why);
        case ScriptStep::Kind::Return: return pressReturn(step, why);
        case ScriptStep::Kind::Wait: return wait(step, why);
        case ScriptStep::Kind::Screenshot: return screenshot(step, why);
        case ScriptStep::Kind::Expect: return expect(step, why);
        case ScriptStep::Kind::Swipe: return swipe(step, why);
    }
    why = "unknown step";
    return false;
}

void ScriptRunner::progress(double waited) {
    const int whole = static_cast<int>(std::floor(waited + 1e-9));
    if (whole > shownSeconds_) {
        shownSeconds_ = whole;
        out_ << " " << whole << "s" << std::flush;
    }
}

bool ScriptRunner::retry(double seconds, const std::function<bool()>& attempt, std::string& why) {
    double waited = 0;
    while (true) {
        if (attempt()) return true;
        if (waited >= seconds - 1e-9) return false;
        const double slice = std::min(kPollSeconds, seconds - waited);
        if (!host_.pass(slice)) {
            stopped_ = true;
            why = "the app was stopped";
            return false;
        }
        waited += slice;
        progress(waited);
    }
}

bool ScriptRunner::selectTab(const ScriptStep& step, std::string& why) {
    std::string last = "no tab bar on screen";
    bool ok = retry(step.seconds, [&] {
        auto* bar = TestDriver::findOfType<platform::TabBar>();
        if (!bar || !TestDriver::isVisible(*bar)) {
            last = "no tab bar on screen";
            return false;
        }
        const auto count = bar->items().size();
        if (static_cast<std::size_t>(step.index) >= count) {
            last = "the tab bar has " + std::to_string(count) + " tabs (0 to " + std::to_string(count ? count - 1 : 0) +
                   "), no tab " + std::to_string(step.index);
            return false;
        }
        platform::View* button = bar->buttonAt(step.index);
        if (!button) return false;
        const auto hold = button->sharedView();  // the tab bar may rebuild its buttons as the loop runs
        return tapWhenReachable(*hold, "tab " + std::to_string(step.index), last);
    }, why);
    if (ok) {
        out_ << " done\n" << std::flush;
        return true;
    }
    if (!stopped_) why = last + " within " + secondsText(step.seconds) + "; " + onScreen();
    return false;
}

// The caller holds the view: tapBlocker runs the main loop first.
bool ScriptRunner::tapWhenReachable(platform::View& view, const std::string& name, std::string& why) {
    const std::string blocked = TestDriver::tapBlocker(view);
    if (!blocked.empty()) {
        why = name + " cannot be tapped: " + blocked;
        return false;
    }
    TestDriver::tapAt(TestDriver::centerOf(view));
    return true;
}

bool ScriptRunner::tap(const ScriptStep& step, std::string& why) {
    bool seen = false;
    std::string blocked;
    bool ok = retry(
        step.seconds,
        [&] {
            const HeldViews views = candidates(step);
            if (!views.empty()) seen = true;
            for (const auto& v : views) {
                if (tapWhenReachable(*v, describeTarget(step), blocked)) return true;
                // The app let go of it as the loop ran (a screen making it anew in its place): a
                // view found after it is not the one meant, so the screen is looked at again.
                if (!v->window()) return false;
            }
            return false;
        },
        why);
    if (ok) {
        out_ << " done\n" << std::flush;
        return true;
    }
    if (!stopped_) {
        why = seen ? blocked + " within " + secondsText(step.seconds)
                   : "no view " + describeTarget(step) + " on screen within " + secondsText(step.seconds) + "; " + onScreen();
    }
    return false;
}

bool ScriptRunner::type(const ScriptStep& step, std::string& why) {
    if (!TestDriver::type(step.value)) {
        why = "nothing is being edited: tap a text field first";
        return false;
    }
    out_ << " done\n" << std::flush;
    return true;
}

bool ScriptRunner::erase(const ScriptStep& step, std::string& why) {
    if (!isEditing()) {
        why = "nothing is being edited: tap a text field first";
        return false;
    }
    int count = step.index;
    if (count == 0) {
        // All of it: a web page does not tell how much its field holds.
        auto text = editedText();
        if (!text) {
            why = "the text of a web page's field is not known: give erase a number of characters";
            return false;
        }
        count = static_cast<int>(characterCount(*text));
    }
    TestDriver::deleteBackward(count);
    out_ << " done\n" << std::flush;
    return true;
}

bool ScriptRunner::pressReturn(const ScriptStep&, std::string& why) {
    if (!isEditing()) {
        why = "nothing is being edited: tap a text field first";
        return false;
    }
    TestDriver::pressReturn();
    out_ << " done\n" << std::flush;
    return true;
}

bool ScriptRunner::wait(const ScriptStep& step, std::string& why) {
    // Nothing to wait for but the time itself.
    retry(step.seconds, [] { return false; }, why);
    if (stopped_) return false;
    out_ << " done\n" << std::flush;
    return true;
}

bool ScriptRunner::screenshot(const ScriptStep& step, std::string& why) {
    // A settled screen: a push caught on its way shows the new bar over the old screen, or a
    // screen half slid in. Until the transitions end, what a view's place says (and so what a
    // step before saw) is where it is going, not where it is drawn.
    std::string moving;
    const bool settled = retry(
        Script::kSettleWithin,
        [&] {
            platform::View* v = TestDriver::movingView();
            moving = v ? TestDriver::describe(*v) : "";
            return v == nullptr;
        },
        why);
    if (!settled) {
        if (!stopped_)
            why = "the screen did not settle within " + secondsText(Script::kSettleWithin) + ": " + moving +
                  " still moves";
        return false;
    }
    fs::path path(step.value);
    if (path.is_relative() && !shots_.empty()) path = fs::path(shots_) / path;
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    auto picture = host_.capture();
    if (!picture || picture->isEmpty()) {
        why = "no picture of the screen could be taken";
        return false;
    }
    if (!platform::Renderer::writePNG(*picture, path.string())) {
        why = "cannot write " + path.string();
        return false;
    }
    out_ << " saved " << path.string() << " (" << picture->pixelWidth() << "x" << picture->pixelHeight() << ")\n"
         << std::flush;
    return true;
}

bool ScriptRunner::expect(const ScriptStep& step, std::string& why) {
    // "still" asks for two looks a poll apart with the view in the same place and no animation
    // on it or around it: a list that glides on after a flick moves without an animation.
    std::optional<platform::Rect> lastPlace;
    bool shown = false;
    auto present = [&] {
        auto views = shownViews(step);
        shown = !views.empty();
        if (step.state == ScriptStep::State::Shown) return shown;
        if (step.state == ScriptStep::State::Painted)
            return std::any_of(views.begin(), views.end(), [](const auto& v) { return isPainted(*v); });
        if (views.empty() || isAnimated(*views.front())) {
            lastPlace.reset();
            return false;
        }
        const platform::Rect place = screenRect(*views.front());
        const bool still = lastPlace && *lastPlace == place;
        lastPlace = place;
        return still;
    };
    // A still view needs a second look, so it is given one poll more than asked.
    const double seconds = step.state == ScriptStep::State::Still ? step.seconds + kPollSeconds : step.seconds;
    if (retry(seconds, present, why)) {
        out_ << " seen\n" << std::flush;
        return true;
    }
    if (stopped_) return false;
    if (shown) {
        why = describeTarget(step) + " is on screen but not" + stateText(step.state) + " within " + secondsText(step.seconds);
        auto views = shownViews(step);
        if (step.state == ScriptStep::State::Painted && !views.empty())
            if (platform::View* cover = TestDriver::coverOf(*views.front()))
                why += " (covered by " + TestDriver::describe(*cover) + ")";
    } else {
        why = describeTarget(step) + " not on screen within " + secondsText(step.seconds) + "; " + onScreen();
    }
    return false;
}

bool ScriptRunner::swipe(const ScriptStep& step, std::string& why) {
    // Across the screen's middle, or within the target's part of the screen.
    const platform::Size screen = platform::Screen::bounds();
    platform::Rect area(platform::Point{}, screen);
    if (!step.value.empty()) {
        bool seen = false;
        bool found = retry(
            step.seconds,
            [&] {
                for (const auto& v : candidates(step)) {
                    seen = true;
                    if (!TestDriver::isVisible(*v)) continue;
                    area = screenRect(*v).intersection(platform::Rect(platform::Point{}, screen));
                    if (!area.isEmpty()) return true;
                }
                return false;
            },
            why);
        if (!found) {
            if (!stopped_)
                why = seen ? describeTarget(step) + " is there but not on screen within " + secondsText(step.seconds)
                           : "no view " + describeTarget(step) + " on screen within " + secondsText(step.seconds) + "; " +
                                 onScreen();
            return false;
        }
    }
    const double cx = area.midX(), cy = area.midY();
    platform::Point from{cx, cy}, to{cx, cy};
    if (step.direction == "left") {
        from.x = area.minX() + area.width() * 0.85;
        to.x = area.minX() + area.width() * 0.15;
    } else if (step.direction == "right") {
        from.x = area.minX() + area.width() * 0.15;
        to.x = area.minX() + area.width() * 0.85;
    } else if (step.direction == "up") {
        from.y = area.minY() + area.height() * 0.75;
        to.y = area.minY() + area.height() * 0.25;
    } else {
        from.y = area.minY() + area.height() * 0.25;
        to.y = area.minY() + area.height() * 0.75;
    }
    // A quick flick: ten moves over a fifth of a second.
    auto& app = platform::Application::shared();
    constexpr int kMoves = 10;
    app.sendTouch(platform::TouchPhase::Began, from, 0);
    for (int i = 1; i <= kMoves; ++i) {
        if (!host_.pass(0.02)) {
            app.sendTouch(platform::TouchPhase::Cancelled, from, 0);
            stopped_ = true;
            why = "the app was stopped";
            return false;
        }
        const double f = static_cast<double>(i) / kMoves;
        app.sendTouch(platform::TouchPhase::Moved, {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f}, 0);
    }
    app.sendTouch(platform::TouchPhase::Ended, to, 0);
    TestDriver::settle();
    out_ << " done\n" << std::flush;
    return true;
}
