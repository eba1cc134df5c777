/*
 * Keeps the life cycle of the app as a state (Inactive, Active or Background). A change of state
 * is stored first, then told to the delegate, then posted as a notification, so both already read
 * the new state. Visible windows are held in the order they appeared; windows() sorts a copy by
 * level, and touches walk that copy from the top down. URLs going out are checked by scheme,
 * journaled and, when accepted, named in a banner.
 */
#include "platform/ui/Application.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/services/Journal.h"
#include "platform/services/SharedSlot.h"
#include "platform/ui/SystemBanner.h"
#include "platform/ui/Window.h"

namespace platform {

Application::Application() = default;
Application::~Application() = default;

Application& Application::shared() {
    return *sharedSlot<Application>().get([] { return std::make_shared<Application>(); },
                                          [](Application& old) {
                                              // The old windows go after the new application
                                              // exists, so their hiding finds it.
                                              Application::shared();
                                              // Clearing the list gives up this object's share of
                                              // the windows; the delegate is let go only after
                                              // them.
                                              old.visible_.clear();
                                              old.delegate_.reset();
                                          });
}

void Application::resetShared() { sharedSlot<Application>().reset(); }

void Application::post(const char* name) { NotificationCenter::defaultCenter().post(name); }

bool Application::launch(const nlohmann::json& options) {
    // A repeated call answers true whatever the first one answered. The flag is set before the
    // delegate runs, so a launch() made from inside didFinishLaunching returns here at once.
    if (launched_) return true;
    launched_ = true;
    state_ = ApplicationState::Inactive;
    bool ok = true;
    // A false from the delegate is only passed back to the caller: the notification is still
    // posted and the app still becomes active. Without a delegate the answer is true.
    if (delegate_) ok = delegate_->didFinishLaunching(*this, options);
    post(DidFinishLaunchingNotification);
    becomeActive();
    return ok;
}

void Application::resignActive() {
    if (state_ != ApplicationState::Active) return;
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willResignActive(*this);
    post(WillResignActiveNotification);
}

void Application::enterBackground() {
    if (state_ == ApplicationState::Background) return;
    // From Active, observers get WillResignActive before DidEnterBackground. From Inactive this
    // call returns at once and only DidEnterBackground is posted.
    resignActive();
    state_ = ApplicationState::Background;
    if (delegate_) delegate_->didEnterBackground(*this);
    post(DidEnterBackgroundNotification);
}

void Application::enterForeground() {
    if (state_ != ApplicationState::Background) return;
    // The app stops at Inactive here; becomeActive() takes the last step.
    state_ = ApplicationState::Inactive;
    if (delegate_) delegate_->willEnterForeground(*this);
    post(WillEnterForegroundNotification);
}

void Application::becomeActive() {
    if (state_ == ApplicationState::Active) return;
    // An app in the background passes through Inactive, so WillEnterForeground is told before
    // DidBecomeActive even when the host calls only this method.
    if (state_ == ApplicationState::Background) enterForeground();
    state_ = ApplicationState::Active;
    if (delegate_) delegate_->didBecomeActive(*this);
    post(DidBecomeActiveNotification);
}

void Application::terminate() {
    if (delegate_) delegate_->willTerminate(*this);
    post(WillTerminateNotification);
}

bool Application::openIncomingURL(const std::string& url, const std::string& source, const nlohmann::json& annotation) {
    if (!delegate_) return false;
    return delegate_->openURL(*this, url, source, annotation);
}

Window* Application::keyWindow() const { return key_; }

std::vector<Window*> Application::windows() const {
    std::vector<Window*> out;
    for (auto& w : visible_) out.push_back(w.get());
    // The sort is stable, so windows of equal level stay in the order they became visible and the
    // later one counts as higher. Windows shown with levels 0, 1, 0 come out as first, third,
    // second.
    std::stable_sort(out.begin(), out.end(), [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

// The list shares ownership, so a window lives at least as long as it is listed. The window must
// already be owned by a shared_ptr, or shared_from_this() throws. Showing a listed window again
// does not move it.
void Application::windowBecameVisible(Window* w) {
    for (auto& v : visible_)
        if (v.get() == w) return;
    visible_.push_back(std::static_pointer_cast<Window>(w->shared_from_this()));
}

void Application::windowHidden(Window* w) {
    // Done before the search, so the key pointer is cleared even for a window that is not in the
    // list.
    if (key_ == w) key_ = nullptr;
    auto keep = std::find_if(visible_.begin(), visible_.end(), [&](auto& v) { return v.get() == w; });
    if (keep == visible_.end()) return;
    // If this is the last owner, the window is destroyed as the function returns, after key_ has
    // been settled.
    auto hold = *keep;  // released after the list no longer holds it
    visible_.erase(keep);
    if (!key_ && !visible_.empty()) key_ = windows().front();
}

// The pointer is not owned and may be null; windowHidden() clears it when that window hides.
void Application::setKeyWindow(Window* w) { key_ = w; }

void Application::setStatusBarStyle(StatusBarStyle style, bool) {
    statusBarStyle_ = style;
    post(StatusBarChangedNotification);
}

void Application::setStatusBarHidden(bool hidden, StatusBarAnimation) {
    statusBarHidden_ = hidden;
    post(StatusBarChangedNotification);
}

Rect Application::statusBarFrame() const {
    if (statusBarHidden_) return Rect();
    return Rect(0, 0, Screen::bounds().width, 20);
}

namespace {
// A URL's scheme in lower case ("" when it has none).
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    // "TEL:123" gives "tel"; a URL that starts with the colon gives an empty scheme, which
    // canOpenURL() refuses.
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}
}  // namespace

bool Application::canOpenURL(const std::string& url) const {
    const std::string scheme = schemeOf(url);
    // Only the URL's side is lowered, so the entries of schemes_ must be in lower case to match.
    return !scheme.empty() && std::find(schemes_.begin(), schemes_.end(), scheme) != schemes_.end();
}

bool Application::openURL(const std::string& url) {
    // The answer is journaled before the early return, so a refused URL leaves a record too, while
    // opened_ holds accepted ones only.
    bool ok = canOpenURL(url);
    // The system takes the URL (outside the app); nothing is fetched here. The user sees which
    // address the phone would open.
    Journal::record("system", "open-url", {{"url", url}, {"opened", ok}});
    if (!ok) return false;
    opened_.push_back(url);
    const std::string scheme = schemeOf(url);
    const bool web = scheme == "http" || scheme == "https";
    SystemBanner::show(web ? "Opens in the browser" : "Opens outside the app", url);
    return true;
}

void Application::sendTouch(TouchPhase phase, Point p, int touchId) {
    auto ws = windows();
    // windows() puts the lowest level first, so the reverse walk meets the topmost window first.
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        Window* w = *it;
        if (w->isHidden() || !w->isUserInteractionEnabled()) continue;
        Point local = w->convertPointFrom(p, nullptr);
        (void)local;
        // A Began touch stops at the first window whose hitTest() takes it. Later phases skip the
        // hit test, so a finger that has moved off a window still reaches it.
        if (phase != TouchPhase::Began || w->hitTest(p)) {
            w->sendTouch(phase, p, touchId);
            if (phase == TouchPhase::Began) return;
        }
    }
}

}  // namespace platform
