#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/ui/View.h"

namespace platform {

class WebView;

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual bool shouldStartLoad(WebView&, const std::string& /*url*/) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const Error&) {}
};

// A stand-in for the phone's web view: it loads HTML text, local files and pages a test or
// the app hands it (it never goes to the network), keeps a small model of the page (its
// title and its video elements) and evaluates the page scripts the app runs against that
// model. A video element's length comes from its data-duration attribute; a playing video's
// current time moves with the run loop's clock. Loads finish on the main loop.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    void loadHTMLString(const std::string& html, const std::string& baseURL = "");
    // file:// URLs are read from disk; other URLs go to the page provider, and fail without one.
    void loadRequest(const std::string& url);
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }
    const std::string& url() const { return url_; }
    std::string title() const { return title_; }
    std::weak_ptr<WebViewDelegate> delegate;

    // Pages for URLs that are not files (tests, the demo). Nothing: the load fails.
    using PageProvider = std::function<std::optional<std::string>(const std::string& url)>;
    static void setPageProvider(PageProvider provider);

    // Runs a script against the page; its result as text, empty when it fails or yields nothing.
    std::string stringByEvaluatingJavaScript(const std::string& script);

    // The page's video elements, in document order.
    struct Video {
        double duration = 0;
        double startTime = 0;   // current time when last paused or seeked
        bool paused = true;
        double playingSince = 0;
        double currentTime() const;
    };
    const std::vector<Video>& videos() const { return videos_; }

    std::string displayedText() const override { return title_; }

private:
    void parse(const std::string& html);
    void finishLoad(const std::string& html);
    void failLoad(const Error& e);
    std::string html_;
    std::string url_;
    std::string title_;
    std::vector<Video> videos_;
    bool loading_ = false;
};

}  // namespace platform
