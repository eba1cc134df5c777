#pragma once
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace testing_support {

// A fresh app home in a temporary folder for each test, a fresh main loop bound to the
// test's thread, and the process-wide platform state reset (locale, languages, clock, time
// zone, screen, device overrides, bundle folder, log sink). Its tear-down also empties every
// shared instance and hook the test made or filled (platform::SharedState), so a fixture resets
// only what it set itself. Tests derive their fixtures from it.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& home() const { return home_; }

private:
    std::string home_;
    std::string timeZone_;
};

// A unique empty folder under the system's temporary directory.
std::string makeTempDir(const std::string& prefix);

// Runs this test binary again as a separate process with only the tests matching `filter`,
// with extra environment entries ("NAME=value"); answers the child's exit status (-1 when
// it could not be started or died by a signal). Lets a test check what really survives a new
// process. A child that exits 0 without running a test to its end (a filter that matches
// nothing, a test that skipped itself) fails the calling test and answers kNoTestRan.
inline constexpr int kNoTestRan = 125;
int runSelf(const std::string& filter, const std::vector<std::string>& environment);

}  // namespace testing_support
