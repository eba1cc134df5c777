#pragma once
#include <memory>
#include <string>

#include "foundation/screens/DDBaseViewController.h"
#include "platform/ui/WebView.h"

// The shop tab's root screen (root of tab 4): one web shop chosen by region, the maker's own
// shop page in China, its brand page at a large online store elsewhere. The page is loaded
// again every time the tab is shown; a failed load shows a toast and only the grey background
// (a load replaced by a newer one is not a failure). Its cookies are kept while the app runs.
class KSMallWebViewController : public DDBaseViewController, public platform::WebViewDelegate {
public:
    // The shop addresses by region.
    static constexpr const char* kChinaShopUrl = "http://www.dashcam-cloud.example/shopping/index.html";
    static constexpr const char* kWorldShopUrl = "http://store.dashcam-cloud.example/brand/dashcam";

    ~KSMallWebViewController() override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewWillLayoutSubviews() override;

    const std::string& webURL() const { return webURL_; }
    void setWebURL(std::string url) { webURL_ = std::move(url); }
    platform::WebView* webView() const { return mWebView_.get(); }
    // The address of the last load.
    const std::string& request() const { return mRequest_; }
    // Removes the cached answer of the last request and every cookie of the shop's address.
    void deleteCookie();

    // Web-view delegate: every request is allowed.
    void didStartLoad(platform::WebView&) override;
    void didFinishLoad(platform::WebView&) override;
    void didFailLoad(platform::WebView&, const platform::Error&) override;

private:
    std::shared_ptr<platform::WebView> mWebView_;
    std::string mRequest_;
    std::string webURL_;
    bool failed_ = false;  // the page is hidden until a later load finishes
};
