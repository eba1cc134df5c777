/*
 * Answers update checks from one stored JSON value: check() copies it under the mutex, journals it
 * and posts the completion to the main run loop.
 */
#include "platform/services/UpdateCheck.h"

#include <mutex>

#include "platform/RunLoop.h"
#include "platform/SharedState.h"
#include "platform/services/Journal.h"

namespace platform {

namespace {
std::mutex& answerMutex() {
    static std::mutex m;
    return m;
}
nlohmann::json& answerSlot() {
    static nlohmann::json answer = {{"update", false}};
    // Runs the enlistment once, on first use; callers hold answerMutex() because the slot is
    // handed out by reference.
    static const bool enlisted = (SharedState::enlist(&answer, [] { UpdateCheck::resetShared(); }), true);
    (void)enlisted;
    return answer;
}
}  // namespace

void UpdateCheck::check(const std::string& appKey, const std::string& channel, Completion completion) {
    nlohmann::json answer;
    {
        std::lock_guard lock(answerMutex());
        answer = answerSlot();
    }
    Journal::record("update-check", "check", {{"appKey", appKey}, {"channel", channel}, {"answer", answer}});
    if (!completion) return;
    // The closure owns its copy of the answer, so a later setAnswer() does not change what a
    // pending completion receives.
    RunLoop::main().post([completion = std::move(completion), answer] { completion(answer); });
}

void UpdateCheck::setAnswer(const nlohmann::json& answer) {
    std::lock_guard lock(answerMutex());
    answerSlot() = answer;
}

void UpdateCheck::resetShared() { setAnswer({{"update", false}}); }

}  // namespace platform
