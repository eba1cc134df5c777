#pragma once
#include <string>

// One step of a UI script: what to do, on what, and the line it came from.
struct ScriptStep {
    enum class Kind {
        SelectTab,   // tab N: taps the tab bar's tab N (0 is the first)
        Tap,         // tap TARGET [within S]
        Type,        // type "TEXT": into the view being edited
        Erase,       // type erase [N]: N characters before the cursor (index), or all of the text (index 0)
        Return,      // type return: the keyboard's return key
        Wait,        // wait S: lets the app run for S seconds
        Screenshot,  // screenshot FILE.png: once the screen has settled
        Expect,      // expect TARGET [STATE] [within S]: the target is on screen, in the state
        Swipe,       // swipe DIRECTION [TARGET [within S]]: a finger across the screen's middle, or within the target
    };
    // How a tap, an expectation or a swipe finds its view.
    enum class Target {
        Identifier,  // id:NAME, the accessibility identifier
        Key,         // key:NAME, the localized text of a string-table key
        Text,        // "TEXT", the text a view shows
    };
    // What an expectation waits for besides the target being shown.
    enum class State {
        Shown,    // (no word) the view is visible
        Painted,  // "painted": its picture has arrived (a web page painted, a video's frame shown)
        Still,    // "still": nothing moves it any more (a push, a slide or a fade has ended)
    };

    Kind kind = Kind::Wait;
    int line = 0;
    std::string source;  // the line as written, without surrounding blanks
    Target target = Target::Text;
    std::string value;      // the identifier, key, text or file; empty for a swipe across the screen
    std::string direction;  // a swipe's: left, right, up or down
    State state = State::Shown;
    int index = 0;       // the tab, or how many characters to erase (0: all)
    double seconds = 0;  // how long to wait, or how long to look for the target
};
