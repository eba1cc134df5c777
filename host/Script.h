#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "host/ScriptStep.h"

// A UI script: one step a line, read before anything runs, so a mistake on any line is
// reported before the app is driven. Blank lines and lines starting with '#' are skipped.
//
//   tab 2                     tap a tab of the tab bar (0 is the first)
//   tap id:NAME               tap the view with this accessibility identifier
//   tap id:nav.back           tap the screen's back button, whatever its own identifier
//   tap key:NAME              tap the view showing the localized text of this key
//   tap "TEXT"                tap the view showing this text
//   type "TEXT"               type into the view being edited
//   type erase [N]            erase N characters before the cursor (without N: all of the text)
//   type return               press the keyboard's return key
//   wait 3.5                  let the app run for some seconds
//   screenshot NAME.png       save the screen as a PNG once it has settled: no push, slide,
//                             fade or scroll under way (waited for up to 10 s)
//   expect "TEXT"             a view on screen shows this text (also key:NAME, id:NAME)
//   expect id:NAME painted    ... and its picture has arrived (a web page painted, a video's frame)
//   expect id:NAME still      ... and nothing moves it any more (a push or a slide has ended)
//   swipe left                a finger across the screen (left, right, up, down)
//   swipe up id:NAME          a finger within that view (a picker's wheel, a list)
// Tabs, taps, swipes on a view and expectations look for their view for a while (5 s, 10 s
// for expectations), or as long as a trailing "within SECONDS" says; a tab or a tap also waits
// that long for its view to take the touch (not covered, switched off or disabled). "painted"
// also asks that nothing covers the view's middle. An expected text may be part of a longer
// one. In quoted text, \" is a quote and a doubled backslash is one backslash.
class Script {
public:
    struct Error {
        int line = 0;  // 0: the file as a whole
        std::string message;
    };

    static constexpr double kDefaultTapWithin = 5;
    static constexpr double kDefaultExpectWithin = 10;
    static constexpr double kSettleWithin = 10;  // how long a screenshot waits for the screen to settle
    static constexpr double kMaxSeconds = 3600;
    // The identifier that names the back button of whatever screen is shown.
    static constexpr const char* kBackIdentifier = "nav.back";

    // Reads a script's text; `name` names it in messages.
    static Script parse(std::string_view text, std::string name = "script");
    // Reads a script file; a file that cannot be read gives one error.
    static Script load(const std::string& path);

    const std::string& name() const { return name_; }
    const std::vector<ScriptStep>& steps() const { return steps_; }
    const std::vector<Error>& errors() const { return errors_; }
    bool isValid() const { return errors_.empty(); }
    // "NAME:LINE: message", one a line.
    std::string errorReport() const;

private:
    std::string name_;
    std::vector<ScriptStep> steps_;
    std::vector<Error> errors_;
};
