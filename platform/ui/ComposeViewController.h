#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Picture.h"
#include "platform/ui/ViewController.h"

namespace platform {

class Label;
class View;

enum class ComposeServiceType { Facebook, Twitter };

// Stand-in for the phone's compose sheet of a social service: a modal card over the dimmed
// screen showing the text, the addresses and the pictures the app put in, with "Cancel" and
// "Post" (accessibility ids compose.cancel and compose.post). A sheet is available when the
// service's account is on the phone: DASHCAM_SHARE_APPS "facebook" / "twitter" at start, or a
// test's setter. Nothing leaves the machine: presenting, posting and cancelling are recorded in
// the journal under "compose", and the pictures of a post are copied into the share outbox of
// the service ("facebook", "twitter"). The sheet dismisses itself, then calls the completion
// handler on the main loop. Main thread only.
class ComposeViewController : public ViewController {
public:
    enum class Result { Cancelled, Done };

    static bool isAvailableForServiceType(ComposeServiceType type);
    static void setAvailable(ComposeServiceType type, bool available);  // tests
    static void resetShared();                                     // tests: as at start
    // A sheet for the service; nothing when it is not available.
    static std::shared_ptr<ComposeViewController> composeViewControllerForServiceType(ComposeServiceType type);
    static std::string serviceName(ComposeServiceType type);  // "facebook", "twitter"

    explicit ComposeViewController(ComposeServiceType type);
    ~ComposeViewController() override;

    ComposeServiceType serviceType() const { return type_; }
    // Content can change until the sheet is shown; then these answer false.
    bool setInitialText(const std::string& text);
    bool addImage(PicturePtr image);
    bool addURL(const std::string& url);
    bool removeAllImages();
    bool removeAllURLs();
    const std::string& initialText() const { return text_; }
    const std::vector<std::string>& urls() const { return urls_; }
    const std::vector<PicturePtr>& images() const { return images_; }

    std::function<void(Result)> completionHandler;

    // What the two buttons do.
    void post();
    void cancel();

    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void finish(Result result);

    ComposeServiceType type_;
    std::string text_;
    std::vector<std::string> urls_;
    std::vector<PicturePtr> images_;
    bool shown_ = false;
    bool finished_ = false;
};

}  // namespace platform
