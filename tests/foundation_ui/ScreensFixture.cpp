/*
 * Supplies screen tests with a tab bar of five navigation stacks, shortcuts for moving among them,
 * and ways to post notifications and count what appears over the window. A test calls
 * installTabs() first, since nav(), push() and select() work on what it builds. Each of these
 * changes to the screen is followed by settle(), so checks do not run in the middle of a
 * transition.
 */
#include "ScreensFixture.h"

#include "foundation/DDUserData.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "foundation/ui/LGTipsView.h"
#include "foundation/ui/QuickNoteView.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/TestDriver.h"

void ScreensFixture::SetUp() {
    UIKitFixture::SetUp();
}

// Lets go of the controllers before the base fixture takes down what they were shown in.
void ScreensFixture::TearDown() {
    tabs.reset();
    navs.clear();
    UIKitFixture::TearDown();
}

void ScreensFixture::installTabs() {
    tabs = std::make_shared<platform::TabBarController>();
    std::vector<std::shared_ptr<platform::ViewController>> roots;
    for (int i = 0; i < 5; ++i) {
        auto n = std::make_shared<KSBaseNavigationController>(std::make_shared<ProbeScreen>());
        // The same object goes into both lists, so nav(i) is the very controller shown in tab i.
        // Because this list is appended to, installTabs() should run once per test.
        navs.push_back(n);
        roots.push_back(n);
    }
    tabs->setViewControllers(roots);
    window->setRootViewController(tabs);
    platform::TestDriver::settle();
}

// A bad index, or a call before installTabs(), throws from at().
KSBaseNavigationController& ScreensFixture::nav(std::size_t tab) const { return *navs.at(tab); }

void ScreensFixture::push(std::size_t tab, const std::shared_ptr<platform::ViewController>& vc) {
    nav(tab).pushViewController(vc, false);
    platform::TestDriver::settle();
}

void ScreensFixture::select(std::size_t tab) {
    tabs->setSelectedIndex(tab);
    platform::TestDriver::settle();
}

void ScreensFixture::postCameraEvent(const std::string& cmd, const std::string& status) {
    platform::NotificationCenter::defaultCenter().post(
        KSCarCameraNotification::kName,
        {{"Cmd", cmd}, {"Status", status}, {KSCarCameraNotification::kTypeKey, "car_camera_push_notification"}});
}

void ScreensFixture::postConnectFailed() {
    // Carries only the type, with no command or status.
    platform::NotificationCenter::defaultCenter().post(
        KSCarCameraNotification::kName,
        {{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypeConnectFailed}});
}

void ScreensFixture::postNetworkChanged() {
    platform::NotificationCenter::defaultCenter().post(DDBaseViewController::kNetworkChangedNotification);
}

std::size_t ScreensFixture::overlaysInWindow() const {
    std::size_t n = 0;
    // Looks at direct subviews of the window only, so an overlay nested deeper is not counted.
    for (auto& v : window->subviews())
        if (dynamic_cast<LGTipsView*>(v.get())) ++n;
    return n;
}

std::vector<std::string> ScreensFixture::toasts() const {
    std::vector<std::string> out;
    for (auto& v : window->subviews())
        if (auto* t = dynamic_cast<QuickNoteView*>(v.get())) out.push_back(t->textLabel().text());
    return out;
}

std::string ScreensFixture::L(const std::string& key) { return platform::Localization::string(key); }
