#pragma once
#include <chrono>
#include <functional>

#include "platform/RunLoop.h"
#include "support/TestHome.h"

// A fresh home, with every stand-in service of this library started afresh.
class ServicesFixture : public testing_support::TestHome {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pumps the main loop in real time until pred holds (at most two seconds).
    static bool waitFor(const std::function<bool()>& pred) {
        return platform::RunLoop::main().runUntil(pred, std::chrono::milliseconds(2000));
    }
};
