#pragma once
#include <string>

#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/JJScreenControl.h"
#include "platform/Data.h"
#include "support/TestHome.h"

// A fresh home with the foundation singletons made anew for each test.
class FoundationTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        resetSingletons();
    }
    void TearDown() override {
        resetSingletons();
        TestHome::TearDown();
    }
    static void resetSingletons() {
        JJLogFile::resetShared();
        DDUserData::resetShared();
        JJScreenControl::resetShared();
    }
    static std::string readText(const std::string& path) {
        auto bytes = platform::readFile(path);
        return bytes ? platform::stringFromData(*bytes) : std::string();
    }
    static void writeText(const std::string& path, const std::string& text) {
        ASSERT_TRUE(platform::writeFileAtomically(path, text.data(), text.size()));
    }
};
