#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Geometry.h"
#include "platform/ui/Responder.h"

namespace platform {

class Application;
class Window;

enum class ApplicationState { Active, Inactive, Background };
enum class StatusBarStyle { Default, LightContent };
enum class StatusBarAnimation { None, Fade, Slide };

// Interface orientations and their masks (the mask of a single orientation is 1 << value).
enum class InterfaceOrientation { Unknown = 0, Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };
enum InterfaceOrientationMask : unsigned {
    OrientationMaskPortrait = 1u << 1,
    OrientationMaskPortraitUpsideDown = 1u << 2,
    OrientationMaskLandscapeRight = 1u << 3,
    OrientationMaskLandscapeLeft = 1u << 4,
    OrientationMaskLandscape = (1u << 3) | (1u << 4),
    OrientationMaskAll = (1u << 1) | (1u << 2) | (1u << 3) | (1u << 4),
    OrientationMaskAllButUpsideDown = (1u << 1) | (1u << 3) | (1u << 4),
};

// The app's side of its life cycle, told by the application object.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const nlohmann::json& /*options*/) { return true; }
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void didBecomeActive(Application&) {}
    virtual void willTerminate(Application&) {}
    // Another app (or the system) asks this app to open a URL; answers whether it did.
    virtual bool openURL(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/,
                         const nlohmann::json& /*annotation*/) {
        return false;
    }
    virtual unsigned supportedInterfaceOrientations(Application&, Window*) { return OrientationMaskAll; }
    // The app's main window, when it keeps one.
    virtual std::shared_ptr<Window> window() const { return nullptr; }
};

// The running application: its state in the life cycle (driven by the host: the desktop
// window, the headless runner or a test), its windows, the status bar, and the URLs it asks
// the system to open (recorded in the journal; nothing leaves the machine). Main thread only.
class Application {
public:
    // Notification names posted on the default centre.
    static constexpr const char* DidFinishLaunchingNotification = "ApplicationDidFinishLaunching";
    static constexpr const char* WillResignActiveNotification = "ApplicationWillResignActive";
    static constexpr const char* DidEnterBackgroundNotification = "ApplicationDidEnterBackground";
    static constexpr const char* WillEnterForegroundNotification = "ApplicationWillEnterForeground";
    static constexpr const char* DidBecomeActiveNotification = "ApplicationDidBecomeActive";
    static constexpr const char* WillTerminateNotification = "ApplicationWillTerminate";
    static constexpr const char* StatusBarChangedNotification = "ApplicationStatusBarChanged";
    // The URL that opens the app's page in the system settings.
    static constexpr const char* OpenSettingsURLString = "app-settings:";

    static Application& shared();
    // Tests: a fresh application (windows, delegate and state dropped).
    static void resetShared();

    void setDelegate(std::shared_ptr<ApplicationDelegate> d) { delegate_ = std::move(d); }
    ApplicationDelegate* delegate() const { return delegate_.get(); }

    // Life cycle. launch() runs didFinishLaunching, then makes the app active.
    bool launch(const nlohmann::json& options = nullptr);
    void resignActive();
    void enterBackground();   // resigns active first when needed
    void enterForeground();
    void becomeActive();
    void terminate();
    // A URL handed to the app from outside.
    bool openIncomingURL(const std::string& url, const std::string& sourceApplication = "",
                         const nlohmann::json& annotation = nullptr);
    ApplicationState state() const { return state_; }
    bool isLaunched() const { return launched_; }

    // Windows: the visible ones by level (lowest first), and the key window.
    Window* keyWindow() const;
    std::vector<Window*> windows() const;
    void windowBecameVisible(Window* w);
    void windowHidden(Window* w);
    void setKeyWindow(Window* w);

    // Status bar.
    StatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    bool isStatusBarHidden() const { return statusBarHidden_; }
    void setStatusBarHidden(bool hidden, StatusBarAnimation animation = StatusBarAnimation::None);
    Rect statusBarFrame() const;

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool d) { idleTimerDisabled_ = d; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }

    // URLs the app hands to the system. Schemes the system answers (default: http, https,
    // mailto, tel, sms, itms-apps, app-settings and prefs) can be set by tests. An opened URL is
    // journaled and named in a short notice over the app (SystemBanner).
    bool canOpenURL(const std::string& url) const;
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return opened_; }
    void setOpenableSchemes(std::vector<std::string> schemes) { schemes_ = std::move(schemes); }

    // While ignoring, touches are dropped.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    void endIgnoringInteractionEvents() {
        if (ignoring_ > 0) --ignoring_;
    }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    // Sends a touch to the topmost visible window that takes it (host and test driver).
    void sendTouch(TouchPhase phase, Point screenLocation, int touchId = 0);

    Application();
    ~Application();

private:
    void post(const char* name);

    std::shared_ptr<ApplicationDelegate> delegate_;
    ApplicationState state_ = ApplicationState::Inactive;
    bool launched_ = false;
    std::vector<std::shared_ptr<Window>> visible_;
    Window* key_ = nullptr;
    StatusBarStyle statusBarStyle_ = StatusBarStyle::Default;
    bool statusBarHidden_ = false;
    bool idleTimerDisabled_ = false;
    bool networkActivity_ = false;
    std::vector<std::string> opened_;
    std::vector<std::string> schemes_{"http", "https", "mailto", "tel", "sms", "itms-apps", "app-settings", "prefs"};
    int ignoring_ = 0;
};

}  // namespace platform
