#pragma once
#include <chrono>
#include <functional>

#include "platform/RunLoop.h"
#include "support/TestHome.h"

// A fresh home; every stand-in service of this library starts afresh (the test home's
// tear-down resets them).
class ServicesFixture : public testing_support::TestHome {
protected:
    // Pumps the main loop in real time until pred holds (at most two seconds).
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(2000));
    }
};
