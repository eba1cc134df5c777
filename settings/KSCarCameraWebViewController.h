#pragma once
#include <memory>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/ui/WebView.h"

// One web page inside the app (forum, instructions, licence, privacy, FAQ pages). It loads the
// page fresh (the engine's cache emptied first), shows the waiting indicator while a page
// loads and a toast when a load fails, and, when asked, lets the back button walk back through
// the pages followed inside it before it leaves. When it goes away it removes the page's
// cached answers and cookies.
class KSCarCameraWebViewController : public DDBaseViewController, public platform::WebViewDelegate {
public:
    KSCarCameraWebViewController();
    ~KSCarCameraWebViewController() override;

    void setWebURL(std::string url) { webURL_ = std::move(url); }
    const std::string& webURL() const { return webURL_; }
    void setIsBack2WebviewBack(bool on) { isBack2WebviewBack_ = on; }
    bool isBack2WebviewBack() const { return isBack2WebviewBack_; }
    platform::WebView* webView() const { return mWebView_.get(); }
    // The address of the request built when the view loaded.
    const std::string& request() const { return mRequest_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;
    void baseNavLeftButtonPressed(platform::Button& sender) override;

    // Removes the cached answer of the request and every cookie of the page's address.
    void deleteCookie();

    // Web-view delegate: every request is allowed.
    void didStartLoad(platform::WebView&) override;
    void didFinishLoad(platform::WebView&) override;
    void didFailLoad(platform::WebView&, const platform::Error& error) override;

private:
    std::shared_ptr<platform::WebView> mWebView_;
    std::string mRequest_;
    bool isBack2WebviewBack_ = false;
    std::string webURL_;
};
