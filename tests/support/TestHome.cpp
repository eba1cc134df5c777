#include "support/TestHome.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/Home.h"
#include "platform/Locale.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string makeTempDir(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

void TestHome::SetUp() {
    home_ = makeTempDir("dashcam-test");
    platform::Home::setRoot(home_);
    platform::UserDefaults::resetStandard();
    platform::NotificationCenter::resetDefault();
    platform::RunLoop::resetMain();
    platform::RunLoop::main().bindToCurrentThread();
    platform::Localization::setPreferredLanguages({"en"});
    platform::Locale::setCurrent("en_US");
    platform::WallClock::set(std::nullopt);
    platform::Screen::set({375, 667}, 2);
}

void TestHome::TearDown() {
    platform::NotificationCenter::resetDefault();
    platform::RunLoop::resetMain();
    platform::UserDefaults::resetStandard();
    platform::Home::setRoot("");
    std::error_code ec;
    fs::remove_all(home_, ec);
}

}  // namespace testing_support
