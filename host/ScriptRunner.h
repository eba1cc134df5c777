#pragma once
#include <functional>
#include <ostream>
#include <string>

#include "host/Script.h"

class ScriptHost;
namespace platform {
class View;
}

// Runs a script's steps in order against the running app, through the test driver (the
// same touch delivery a finger uses) and the host's screen pictures, and tells a person
// what happens on `out`. Stops at the first step that fails.
class ScriptRunner {
public:
    // Exit statuses of a run.
    static constexpr int kPassed = 0;
    static constexpr int kFailed = 1;      // a step failed or could not be done
    static constexpr int kBadScript = 2;   // the script has errors; nothing ran

    ScriptRunner(ScriptHost& host, std::ostream& out);

    // Where screenshots with a relative name go (created when needed); empty: the current folder.
    void setShotsFolder(std::string folder) { shots_ = std::move(folder); }

    int run(const Script& script);

private:
    // Runs one step; false with the reason when it failed.
    bool runStep(const ScriptStep& step, std::string& why);
    bool selectTab(const ScriptStep& step, std::string& why);
    bool tap(const ScriptStep& step, std::string& why);
    // Taps the view when a finger would reach it and it takes the touch; otherwise false with
    // what stops it (covered, switched off, disabled), the view named as `name`.
    bool tapWhenReachable(platform::View& view, const std::string& name, std::string& why);
    bool type(const ScriptStep& step, std::string& why);
    bool erase(const ScriptStep& step, std::string& why);
    bool pressReturn(const ScriptStep& step, std::string& why);
    bool wait(const ScriptStep& step, std::string& why);
    bool screenshot(const ScriptStep& step, std::string& why);
    bool expect(const ScriptStep& step, std::string& why);
    bool swipe(const ScriptStep& step, std::string& why);
    // Tries `attempt` until it succeeds or `seconds` pass, letting the app run between tries;
    // false when time ran out. Shows the seconds waited after the first one.
    bool retry(double seconds, const std::function<bool()>& attempt, std::string& why);
    void progress(double waited);

    ScriptHost& host_;
    std::ostream& out_;
    std::string shots_;
    int shownSeconds_ = 0;
    bool stopped_ = false;
};
