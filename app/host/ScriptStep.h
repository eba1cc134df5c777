#pragma once
#include <string>

// One step of a UI script: what to do, on what, and the line it came from.
struct ScriptStep {
    enum class Kind {
        SelectTab,   // tab N: taps the tab bar's tab N (0 is the first)
        Tap,         // tap TARGET [within S]
        Type,        // type "TEXT": into the view being edited
        Wait,        // wait S: lets the app run for S seconds
        Screenshot,  // screenshot FILE.png
        Expect,      // expect TARGET [within S]: the target is on screen
        Swipe,       // swipe left|right|up|down: a finger across the middle of the screen
    };
    // How a tap or an expectation finds its view.
    enum class Target {
        Identifier,  // id:NAME, the accessibility identifier
        Key,         // key:NAME, the localized text of a string-table key
        Text,        // "TEXT", the text a view shows
    };

    Kind kind = Kind::Wait;
    int line = 0;
    std::string source;  // the line as written, without surrounding blanks
    Target target = Target::Text;
    std::string value;   // the identifier, key, text, file or direction
    int index = 0;       // the tab
    double seconds = 0;  // how long to wait, or how long to look for the target
};
