#pragma once
#include <string>

#include <gtest/gtest.h>

namespace testing_support {

// A fresh app home in a temporary folder for each test, a fresh main loop bound to the
// test's thread, and the process-wide platform state reset. Tests derive their fixtures from it.
class TestHome : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    const std::string& home() const { return home_; }

private:
    std::string home_;
};

// A unique empty folder under the system's temporary directory.
std::string makeTempDir(const std::string& prefix);

}  // namespace testing_support
