#pragma once
#include <functional>
#include <string>

namespace platform {

// A question the phone's system asks the user on behalf of one of its services (the photo
// library's "Allow "DashCam" to delete this photo?"): a title, a message and two answers, in
// the phone's language (the service takes its texts from the localized strings).
struct SystemQuestion {
    std::string title;
    std::string message;
    std::string cancelTitle;
    std::string confirmTitle;
    bool confirmIsDestructive = false;  // drawn as a destructive choice (red)
};

// Where services ask their questions. The UI layer installs the presenter that shows them as
// system alerts over the app (the app itself cannot answer or close them); a service used with
// no presenter (no screen to ask on) keeps its own settable answer. ask() runs on the main
// thread and the answer comes there; canAsk() and setPresenter() are thread-safe.
class SystemPrompt {
public:
    using Answer = std::function<void(bool confirmed)>;
    using Presenter = std::function<void(const SystemQuestion&, Answer)>;

    // None empties the slot (start-up fills it, its reset empties it).
    static void setPresenter(Presenter presenter);
    static bool canAsk();
    // Shows the question; false (and no answer) when no presenter is installed.
    static bool ask(const SystemQuestion& question, Answer answer);
};

}  // namespace platform
