#pragma once
#include <cstddef>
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

// The threads a sanitizer's runtime runs in the process beside ours: ThreadSanitizer's
// background thread, which it starts unnamed at the process's first thread (so it carries the
// process's name and counts with ours after the orderly end). None under the others.
#if defined(__SANITIZE_THREAD__)
#define DASHCAM_TEST_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DASHCAM_TEST_TSAN 1
#endif
#endif
#if defined(DASHCAM_TEST_TSAN)
inline constexpr std::size_t kSanitizerThreads = 1;
#else
inline constexpr std::size_t kSanitizerThreads = 0;
#endif

}  // namespace testing_support
