#pragma once
#include <string>

#include "foundation/DDUserData.h"
#include "foundation/JJLogFile.h"
#include "foundation/JJScreenControl.h"
#include "platform/Data.h"
#include "support/TestHome.h"

// A fresh home; the foundation singletons are made anew for each test (the test home's
// tear-down resets them).
class FoundationTest : public testing_support::TestHome {
protected:
    static std::string readText(const std::string& path) {
        auto bytes = platform::readFile(path);
        return bytes ? platform::stringFromData(*bytes) : std::string();
    }
    static void writeText(const std::string& path, const std::string& text) {
        ASSERT_TRUE(platform::writeFileAtomically(path, text.data(), text.size()));
    }
};
