#pragma once
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "foundation/screens/DDBaseViewController.h"

class JJSplashViewControllerDelegate;

namespace platform {
class Button;
class ImageView;
class Label;
}  // namespace platform

// The screen shown first on every launch that does not show the first-run guide: the maker's
// current advertisement for three seconds, with a count-down and a skip button; a tap on the
// picture opens the advertisement's link outside the app. The advertisement comes from the
// splash configuration cached at an earlier launch, and shows only while the current time lies
// inside its window; without a usable one the screen closes at once. Every launch fetches the
// configuration again for the next launch.
//
// The screen closes once: a skip, the end of the count-down, an unusable configuration or a
// late picture load after any of them tell the delegate one time only.
class JJSplashViewController : public DDBaseViewController {
public:
    static constexpr const char* kPlaceholderImage = "Launch.png";
    static constexpr const char* kLoadTimeFormat = "yyyy/MM/dd HH";
    static constexpr int kCountDownSeconds = 3;

    JJSplashViewController();
    ~JJSplashViewController() override;

    // The screen's layout: the full-screen picture, the advertisement area over it, the skip
    // button, the count-down label and the invisible prefetch image view.
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    std::weak_ptr<JJSplashViewControllerDelegate> delegate;

    // Whether now lies inside the configuration's window, both ends included (whole seconds).
    static bool isShowTime(const nlohmann::json& config);
    // The advertisement picture's address: "splashItem" of the first element of "data"; empty
    // when any of them is missing or of another type.
    static std::string getUrlAdsWithData(const nlohmann::json& config);
    // The text under "splashUrl" that fits the screen class; empty without one.
    static std::string getUrlSplashWithData(const nlohmann::json& data);

    // One count-down step: shows the seconds left, then the next step a second later, or closes.
    void refreshCountDown();
    // Cancels the pending steps and tells the delegate, the first time only.
    void close();
    // The advertisement area's action: opens an http or https link outside the app.
    void doShowAdsUrl();
    // Refreshes the cached configuration (after an IP-to-country lookup when no region is stored).
    void loadConfig();
    void requestSaplsh();
    // Keeps the answer for the next launch and prefetches its picture.
    void splashDataResponseWithData2(const nlohmann::json& data, bool success);
    void webViewControllerDidFinished() { close(); }
    // Reloads the configuration when the hour changed since the last load.
    void baseAPPDidForeground(const platform::Notification& notification);
    void sendStatisticEvent() {}

    platform::ImageView* imageView() const { return imageView_.get(); }
    platform::Button* buttonAds() const { return buttonAds_.get(); }
    platform::Button* buttonSkip() const { return buttonSkip_.get(); }
    platform::Label* labelCountDown() const { return labelCountDown_.get(); }
    platform::ImageView* imageViewCache() const { return imageViewCache_.get(); }
    const std::string& strAdsUrl() const { return strAdsUrl_; }
    const std::optional<std::string>& stringConfigLoadLastTime() const { return stringConfigLoadLastTime_; }
    int intCountDown() const { return intCountDown_; }
    bool isClosed() const { return closed_; }

private:
    // The cached configuration; nothing when absent, too short, not JSON, or when a field it
    // reads has another type than documented.
    static std::optional<nlohmann::json> cachedConfig();
    void pictureLoadEnded(const nlohmann::json& config);
    std::string hourStamp() const;

    std::shared_ptr<platform::ImageView> imageView_;
    std::shared_ptr<platform::Button> buttonAds_;
    std::shared_ptr<platform::Button> buttonSkip_;
    std::shared_ptr<platform::Label> labelCountDown_;
    std::shared_ptr<platform::ImageView> imageViewCache_;
    std::string stringPlaceholder_;
    std::string strAdsUrl_;
    std::optional<std::string> stringConfigLoadLastTime_;
    int intCountDown_ = 0;
    bool closed_ = false;
};
