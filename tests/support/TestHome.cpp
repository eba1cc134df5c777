#include "support/TestHome.h"

#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/DispatchQueue.h"
#include "platform/Home.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/UserDefaults.h"

extern char** environ;

namespace fs = std::filesystem;

namespace testing_support {

std::string makeTempDir(const std::string& prefix) {
    std::string tmpl = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
    char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

void TestHome::SetUp() {
    // State made after the last test's reset (by a reset's own end, or by a worker finishing
    // late) still belongs to that test's home, which is gone: it goes before this test starts.
    platform::SharedState::resetAll();
    home_ = makeTempDir("dashcam-test");
    timeZone_ = platform::TimeZone::defaultId();
    platform::Home::setRoot(home_);
    platform::UserDefaults::resetShared();
    platform::NotificationCenter::resetShared();
    platform::RunLoop::resetShared();
    platform::RunLoop::main().bindToCurrentThread();
    platform::Localization::setPreferredLanguages({"en"});
    platform::Locale::setCurrent("en_US");
    platform::WallClock::set(std::nullopt);
    platform::Screen::set({375, 667}, 2);
}

void TestHome::TearDown() {
    // A background block of this test (a picture being read, say) posts its result to the main
    // loop: let it finish before that loop goes, or it would post into a destroyed loop.
    platform::BackgroundQueue::global().waitIdle();
    // Every shared instance and hook the test made or filled, the newest first. The main loop
    // and the notification center go after them: an ended instance may still cancel its timers
    // there and remove its observers.
    platform::SharedState::resetAll();
    platform::NotificationCenter::resetShared();
    platform::RunLoop::resetShared();
    platform::Log::setSink(nullptr);
    platform::Bundle::setResourcesPath("");
    platform::Device::setMachineIdentifier(std::nullopt);
    platform::Device::setSystemVersion(std::nullopt);
    platform::Device::setHardwareAddress("", std::nullopt);
    platform::Device::resetOrientation();
    platform::WallClock::set(std::nullopt);
    if (!timeZone_.empty()) platform::TimeZone::setDefault(timeZone_);
    platform::Home::setRoot("");
    std::error_code ec;
    fs::remove_all(home_, ec);
}

namespace {

// The tests of a GoogleTest JSON report that ran to their end (not skipped, not filtered out).
int completedTests(const std::string& reportPath) {
    std::ifstream in(reportPath);
    auto report = nlohmann::json::parse(in, nullptr, false);
    if (!report.is_object() || !report.contains("testsuites") || !report["testsuites"].is_array()) return 0;
    int completed = 0;
    for (const auto& suite : report["testsuites"]) {
        if (!suite.contains("testsuite") || !suite["testsuite"].is_array()) continue;
        for (const auto& test : suite["testsuite"])
            if (test.value("status", "") == "RUN" && test.value("result", "") == "COMPLETED") ++completed;
    }
    return completed;
}

}  // namespace

int runSelf(const std::string& filter, const std::vector<std::string>& environment) {
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filterArg = "--gtest_filter=" + filter;
    std::string brief = "--gtest_brief=1";
    // Once, whatever GTEST_REPEAT the parent runs with.
    std::string once = "--gtest_repeat=1";
    // The child's report says how many tests really ran: GoogleTest exits 0 when the filter
    // matches nothing, and a test that skips itself proves nothing either.
    const std::string reportDir = makeTempDir("dashcam-child");
    const std::string reportPath = reportDir + "/report.json";
    std::string output = "--gtest_output=json:" + reportPath;
    std::vector<char*> argv{exe.data(), filterArg.data(), brief.data(), once.data(), output.data(), nullptr};

    // The parent's environment, with the given entries replacing those of the same name.
    std::vector<std::string> env(environment);
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& given : environment)
            if (given.substr(0, given.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const auto finish = [&](int status) {
        std::error_code ec;
        fs::remove_all(reportDir, ec);
        return status;
    };
    pid_t pid = 0;
    if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return finish(-1);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return finish(-1);
    if (!WIFEXITED(status)) return finish(-1);
    if (WEXITSTATUS(status) != 0) return finish(WEXITSTATUS(status));
    if (completedTests(reportPath) == 0) {
        ADD_FAILURE() << "the child run of " << filter << " ran no test to its end";
        return finish(kNoTestRan);
    }
    return finish(0);
}

}  // namespace testing_support
