#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/ui/View.h"

namespace platform {

class WebView;

// Error domain and codes of web page loads.
inline constexpr const char* kWebErrorDomain = "WebView";
enum WebErrorCode {
    kWebErrorEngine = -1,            // the web engine could not start or its page process ended
    kWebErrorCancelled = -999,       // a newer load (or stopLoading) replaced this one
    kWebErrorBadURL = -1000,
    kWebErrorTimedOut = -1001,
    kWebErrorUnsupportedURL = -1002,
    kWebErrorCannotFindHost = -1003,
    kWebErrorCannotConnect = -1004,
    kWebErrorNotConnected = -1009,
    kWebErrorSecureConnection = -1200,
};

class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked for every navigation of the page (the app's loads and the links the page follows).
    virtual bool shouldStartLoad(WebView&, const std::string& /*url*/) { return true; }
    virtual void didStartLoad(WebView&) {}
    virtual void didFinishLoad(WebView&) {}
    virtual void didFailLoad(WebView&, const Error&) {}
};

// The phone's web view on a real web engine (WebEngine): the engine loads pages itself
// through the network map, keeps history, cookies and cache, runs the pages' scripts, and
// renders the page, which this view draws; taps and typing go to the page. The delegate hears
// of loads from the engine's own events, always on the main loop. When the engine is not
// available the view shows why, and every load fails with kWebErrorEngine.
class WebView : public View {
public:
    explicit WebView(const Rect& frame = {});
    ~WebView() override;

    void loadHTMLString(const std::string& html, const std::string& baseURL = "");
    void loadRequest(const std::string& url);
    void reload();
    void stopLoading();
    bool isLoading() const { return loading_; }
    // The address of the page shown (or being loaded); "about:blank" before any.
    const std::string& url() const { return url_; }
    std::string title() const { return title_; }
    std::weak_ptr<WebViewDelegate> delegate;

    bool canGoBack() const { return canGoBack_; }
    bool canGoForward() const { return canGoForward_; }
    void goBack();
    void goForward();

    // The height at the view's top that bars cover (a translucent navigation bar): the page is
    // laid out below it, as a scroll view's content inset would place it.
    void setTopContentInset(double inset);
    double topContentInset() const { return topInset_; }

    // Page scaling to fit the view's width: a page laid out wider than the view, without a
    // viewport of the device's width, is zoomed out until its whole width shows. Fitted again
    // when the view's width changes and for every new document.
    void setScalesPageToFit(bool on);
    bool scalesPageToFit() const { return scalesPageToFit_; }
    // The zoom the page is shown at (1 is 1:1); known by the time the delegate hears of the
    // load's finish.
    double pageZoom() const { return pageZoom_; }

    // Runs a script in the page; its result as text, empty when it fails or yields nothing.
    // Waits for the engine's answer.
    std::string stringByEvaluatingJavaScript(const std::string& script);

    // Typing into the focused element of the page.
    void insertText(const std::string& text);
    void deleteBackward();
    void insertNewline();

    // Frames the engine has painted into this view so far.
    std::uint64_t paintedFrameCount() const;
    // Whether the current document is shown as loaded (what tests wait for before a screenshot):
    // its load has ended, it is fitted, and the frames the engine rendered of it since have all
    // arrived. The first frames after a commit may show only the page's background; they do not
    // count.
    bool hasPaintedCurrentPage() const;
    std::shared_ptr<const Image> currentFrame() const;

    // Whether the engine runs, and why not.
    static bool engineAvailable();
    static std::string engineError();

    // The engine's website data, shared by every web view. Each call returns once done.
    static void removeAllCachedResponses();
    // Removes the cached answers and the cookies of the URL's host.
    static void removeCachedResponseForURL(const std::string& url);
    static std::vector<std::string> cookiesForURL(const std::string& url);  // "name=value"
    static void deleteCookiesForURL(const std::string& url);

    // The page's title, once the page is loaded and painted (what a screenshot would show).
    std::string displayedText() const override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void setFrame(const Rect& frame) override;
    void setBounds(const Rect& bounds) override;
    bool canBecomeFirstResponder() const override { return true; }
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

    struct Page;  // the engine's side, private to the implementation

private:
    friend struct Page;
    void ensurePage();
    void resizePage();
    void pointer(const Touch& t, int type, int state);
    void failWithoutEngine(const std::string& url);
    // Engine events, on the main loop.
    void onShouldStart(const std::string& url, void* decision);
    void onStarted(const std::string& url);
    void onFinished(const std::string& url, const std::string& title);
    void onFailed(const std::string& url, const Error& error);
    void onState(const std::string& url, const std::string& title, bool canGoBack, bool canGoForward);

    std::shared_ptr<Page> page_;
    std::string url_ = "about:blank";
    std::string title_;
    bool loading_ = false;
    bool canGoBack_ = false;
    bool canGoForward_ = false;
    bool scalesPageToFit_ = false;
    double pageZoom_ = 1.0;
    double topInset_ = 0;
};

}  // namespace platform
