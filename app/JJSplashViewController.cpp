/*
 * Runs two flows from viewDidLoad that meet only in the stored configuration text. The display
 * flow reads that text and loads its picture; pictureLoadEnded then either starts
 * refreshCountDown, which reschedules itself, or calls close(). The refresh flow goes through
 * loadConfig and requestSaplsh to splashDataResponseWithData2, which overwrites the text but
 * leaves the picture on screen alone. The flag closed_ joins the ways out: once it is set, late
 * loads and pending steps change nothing. Set the delegate before the view loads, since close()
 * can run inside viewDidLoad and tells it once.
 */
#include "app/JJSplashViewController.h"

#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstdio>

#include "app/JJSplashViewControllerDelegate.h"
#include "app/KSAnalyticsControl.h"
#include "foundation/DDUserData.h"
#include "foundation/JJScreenControl.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/NSDictionaryYYAdditions.h"
#include "foundation/ui/UIViewYYAdditions.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/JsonText.h"
#include "platform/JsonValue.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using namespace platform;

namespace {
constexpr const char* kCountDownKey = "refreshCountDown";

// A whole number of a top-level field; absent reads 0 (the cache was type-checked on reading).
// Stricter than platform::JsonValue on purpose: a text or a fraction is no time, the window stays shut.
std::int64_t integerField(const nlohmann::json& config, const char* key) {
    // In isShowTime a missing end thus keeps the window shut, while a missing start counts as
    // already begun.
    auto it = config.find(key);
    if (it == config.end()) return 0;
    // is_number_integer() is also true for unsigned values, so they are excluded here and the next
    // branch can clamp a huge one instead of letting it turn negative.
    if (it->is_number_integer() && !it->is_number_unsigned()) return it->get<std::int64_t>();
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        return v > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
    }
    return 0;
}

// Whether every field the screen reads has its documented type where present: "data" a list
// whose first element is an object with a text "splashItem", "linkUrl" a text, "startTime" and
// "endTime" whole numbers. A cache that fails is no configuration at all.
bool hasExpectedTypes(const nlohmann::json& config) {
    if (!config.is_object()) return false;
    if (auto data = config.find("data"); data != config.end()) {
        if (!data->is_array()) return false;
        // An empty list passes; getUrlAdsWithData then finds no picture and the screen closes.
        if (!data->empty()) {
            const auto& first = data->front();
            if (!first.is_object()) return false;
            // A null "splashItem" fails here and discards the whole configuration, whereas a null
            // "linkUrl" is accepted below and reads as no link.
            if (auto item = first.find("splashItem"); item != first.end() && !item->is_string()) return false;
        }
    }
    if (auto link = config.find("linkUrl"); link != config.end() && !link->is_string() && !link->is_null()) return false;
    for (const char* key : {"startTime", "endTime"})
        if (auto t = config.find(key); t != config.end() && !t->is_number_integer()) return false;
    return true;
}

std::string textField(const nlohmann::json& object, const char* key) {
    return platform::JsonValue::strictText(platform::JsonValue::member(object, key)).value_or("");
}

bool isWebLink(const std::string& url) {
    // The scheme is compared in lower case, so "HTTPS" passes. "tel:123" has no "://" and is
    // refused.
    const auto colon = url.find("://");
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "http" || scheme == "https";
}
}  // namespace

JJSplashViewController::JJSplashViewController() = default;

// Count-down steps are registered under this object's address, so they are cancelled before that
// address goes stale.
JJSplashViewController::~JJSplashViewController() { RunLoop::main().cancelPerforms(this); }

void JJSplashViewController::loadView() {
    const Size screen = Screen::bounds();
    const double w = screen.width, h = screen.height;
    auto root = make<View>(Rect(0, 0, w, h));
    root->setBackgroundColor(Color::whiteColor());

    imageView_ = make<ImageView>(Rect(0, 0, w, h));
    imageView_->setContentMode(ContentMode::ScaleAspectFill);
    imageView_->setClipsToBounds(true);
    imageView_->setAccessibilityIdentifier("splash-picture");
    root->addSubview(imageView_);

    // Covers all but the bottom 100 points. It is added before the skip button, which therefore
    // lies above it and gets its own taps. It stays hidden until pictureLoadEnded finds the window
    // open.
    buttonAds_ = make<Button>(ButtonType::Custom, Rect(0, 0, w, h - 100));
    buttonAds_->setAccessibilityIdentifier("splash-ad");
    buttonAds_->setHidden(true);
    // The buttons belong to the view this controller owns, so a strong capture in their actions
    // would form a cycle and keep the screen alive. weak_from_this() needs a controller already
    // held by a shared_ptr.
    std::weak_ptr<ViewController> weak = weak_from_this();
    buttonAds_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<JJSplashViewController>(weak.lock())) self->doShowAdsUrl();
    });
    root->addSubview(buttonAds_);

    // On a screen 375 wide the label spans 251 to 295 and the skip button 303 to 363, which leaves
    // a gap of 8 between them.
    labelCountDown_ = make<Label>(Rect(w - 124, 28, 44, 28));
    labelCountDown_->setTextAlignment(TextAlignment::Center);
    labelCountDown_->setFont(Font::systemFont(14));
    labelCountDown_->setTextColor(Color::whiteColor());
    labelCountDown_->setBackgroundColor(Color::white(0, 0.45));
    labelCountDown_->setAccessibilityIdentifier("splash-countdown");
    root->addSubview(labelCountDown_);

    buttonSkip_ = make<Button>(ButtonType::Custom, Rect(w - 72, 28, 60, 28));
    buttonSkip_->setBackgroundColor(Color::white(0, 0.45));
    buttonSkip_->setTitleColor(Color::whiteColor());
    buttonSkip_->titleLabel().setFont(Font::systemFont(14));
    buttonSkip_->setAccessibilityIdentifier("splash-skip");
    buttonSkip_->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = std::static_pointer_cast<JJSplashViewController>(weak.lock())) self->close();
    });
    root->addSubview(buttonSkip_);

    imageViewCache_ = make<ImageView>(Rect(0, 0, 1, 1));
    imageViewCache_->setHidden(true);
    root->addSubview(imageViewCache_);
    setView(root);
}

void JJSplashViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    stringPlaceholder_ = kPlaceholderImage;
    imageView_->setImage(Picture::named(stringPlaceholder_));
    labelCountDown_->setHidden(true);
    UIViewYYAdditions::addBorderWithColor(*labelCountDown_, std::nullopt, 0, 5);
    UIViewYYAdditions::addBorderWithColor(*buttonSkip_, std::nullopt, 0, 5);
    buttonSkip_->setTitle(Localization::string("slpash_skip"));

    // Read before loadConfig() below, whose answer replaces the cache. The load callback also
    // keeps its own copy of the configuration, so the window it checks belongs to the picture it
    // loaded.
    if (auto config = cachedConfig()) {
        const std::string picture = getUrlAdsWithData(*config);
        if (picture.empty()) {
            close();
        } else {
            strAdsUrl_ = textField(*config, "linkUrl");
            auto weak = weakSelf(this);
            ImageLoader::shared().load(picture, {},
                                       [weak, config = *config](PicturePtr image, const Data&, std::optional<Error>, bool) {
                                           auto self = weak.lock();
                                           if (!self) return;
                                           // A failed load leaves the placeholder in place and
                                           // still goes on to pictureLoadEnded, so the count-down
                                           // can run over the placeholder.
                                           if (image && !self->closed_) self->imageView_->setImage(image);
                                           self->pictureLoadEnded(config);
                                       });
        }
    } else {
        close();
    }
    // Runs even when the screen has just closed, because the next launch depends on this fetch.
    loadConfig();
}

void JJSplashViewController::pictureLoadEnded(const nlohmann::json& config) {
    // A screen already closed (skipped while the picture loaded) stays closed.
    if (closed_) return;
    // The window is tested after the load, so a slow picture that arrives past the end time closes
    // the screen instead of showing the advertisement.
    if (isShowTime(config)) {
        buttonAds_->setHidden(false);
        intCountDown_ = kCountDownSeconds;
        refreshCountDown();
    } else {
        buttonAds_->setHidden(true);
        close();
    }
}

void JJSplashViewController::viewWillAppear(bool animated) {
    DDBaseViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
}

void JJSplashViewController::viewDidDisappear(bool animated) {
    DDBaseViewController::viewDidDisappear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
}

std::optional<nlohmann::json> JJSplashViewController::cachedConfig() {
    const auto& text = DDUserData::sharedAPPConfig().stringServiceAppConfigCache();
    // The record keeps a missing cache as one blank.
    if (!text || text->size() < 2) return std::nullopt;
    auto config = platform::JsonText::parse(*text);
    if (config.is_discarded() || !hasExpectedTypes(config)) return std::nullopt;
    return config;
}

bool JJSplashViewController::isShowTime(const nlohmann::json& config) {
    if (!config.is_object()) return false;
    // The fields are in milliseconds and are cut to whole seconds. An endTime of 10999 becomes 10,
    // and since the test includes the end, the window stays open through all of second 10.
    const std::int64_t start = integerField(config, "startTime") / 1000;
    const std::int64_t end = integerField(config, "endTime") / 1000;
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(WallClock::now().time_since_epoch()).count();
    return now >= start && now <= end;
}

std::string JJSplashViewController::getUrlAdsWithData(const nlohmann::json& config) {
    // The shape is checked again here because splashDataResponseWithData2 passes a fresh answer
    // that has not gone through hasExpectedTypes.
    if (!config.is_object()) return {};
    auto data = config.find("data");
    if (data == config.end() || !data->is_array() || data->empty()) return {};
    return textField(data->front(), "splashItem");
}

std::string JJSplashViewController::getUrlSplashWithData(const nlohmann::json& data) {
    if (!data.is_object()) return {};
    auto urls = data.find("splashUrl");
    if (urls == data.end()) return {};
    // The screen class selects one of these four keys, which is then looked up under "splashUrl".
    const std::string key = JJScreenControl::sharedJJScreenControl().objectWithPhone4(
        std::string("url640x960"), std::string("url640x1136"), std::string("url750x1334"), std::string("url1080x1920"));
    return textField(*urls, key.c_str());
}

void JJSplashViewController::refreshCountDown() {
    if (closed_) return;
    labelCountDown_->setHidden(false);
    char text[16];
    std::snprintf(text, sizeof text, "%ds", intCountDown_);
    labelCountDown_->setText(text);
    // Starting from 3, the label shows 3s, 2s and 1s for a second each. The fourth call writes 0s
    // and falls through to close(), three seconds after the first. The value is lowered before the
    // next step is scheduled, so intCountDown_ is already one below the label.
    if (intCountDown_ > 0) {
        --intCountDown_;
        auto weak = weakSelf(this);
        RunLoop::main().performAfter(this, kCountDownKey, std::chrono::seconds(1), [weak] {
            if (auto self = weak.lock()) self->refreshCountDown();
        });
        return;
    }
    close();
    // Reached only when the count-down runs out, so a skip sends no event. Just static functions
    // are called after close(), so no member is read once the delegate has been told. The cache is
    // read afresh and may by now hold the answer fetched during this launch.
    if (auto config = cachedConfig(); config && isShowTime(*config)) KSAnalyticsControl::eventOpenSplashOnClick(false);
}

void JJSplashViewController::close() {
    // Cancelling comes before the closed_ test, so even a repeated call removes pending steps.
    RunLoop::main().cancelPerforms(this);
    if (closed_) return;
    // Set before the delegate is told, so a close() made from within that call returns early and
    // cannot notify twice.
    closed_ = true;
    if (auto d = delegate.lock()) d->splashViewControllerDidFinishedShow();
}

void JJSplashViewController::doShowAdsUrl() {
    // Only web links leave the app; anything else in the configuration is ignored.
    if (strAdsUrl_.empty() || !isWebLink(strAdsUrl_)) return;
    // Opening the link does not close the screen; the count-down goes on and can still send its
    // own event with false.
    KSAnalyticsControl::eventOpenSplashOnClick(true);
    Application::shared().openURL(strAdsUrl_);
}

void JJSplashViewController::loadConfig() {
    // With a stored region the request goes out at once. Otherwise it waits for the lookup, and a
    // failed lookup falls back to the system region first. That fallback runs even if the screen
    // is gone by then.
    if (!KSUserDefaultsUtils::valueWithKey(KSRequestManager::kRegionKey).is_null()) {
        requestSaplsh();
        return;
    }
    auto weak = weakSelf(this);
    KSRequestManager::sharedManager()->requestLocationWithBlock([weak](bool found) {
        if (!found) KSRequestManager::getCurrentCountryBySystemRegion();
        if (auto self = weak.lock()) self->requestSaplsh();
    });
}

void JJSplashViewController::requestSaplsh() {
    auto weak = weakSelf(this);
    // A failure changes neither the cache nor the load stamp, so the old configuration stays in
    // use and a later return to the foreground can try again.
    KSRequestManager::sharedManager()->requestSplashImageWithSuccess(
        [weak](const nlohmann::json& answer) {
            if (auto self = weak.lock()) self->splashDataResponseWithData2(answer, true);
        },
        [](const Error&) {});
}

std::string JJSplashViewController::hourStamp() const {
    return DateFormatter(kLoadTimeFormat).format(WallClock::now());
}

void JJSplashViewController::splashDataResponseWithData2(const nlohmann::json& data, bool) {
    // Stamped only when an answer arrives, so this marks the last successful request, not the last
    // attempt.
    stringConfigLoadLastTime_ = hourStamp();
    auto& record = DDUserData::sharedAPPConfig();
    // The answer is stored without a type check; cachedConfig() does that on reading, so a
    // malformed answer makes the next launch close its splash at once.
    record.setStringServiceAppConfigCache(NSDictionaryYYAdditions::jsonStringWithPrettyPrint(data, false));
    record.savedata();
    // The next launch finds the picture in the loader's caches.
    const std::string picture = getUrlAdsWithData(data);
    if (picture.empty()) return;
    // The hidden image view exists only after loadView, so an answer that comes earlier goes
    // through the loader directly.
    if (imageViewCache_)
        ImageLoader::shared().setImage(*imageViewCache_, picture, nullptr, {}, {});
    else
        ImageLoader::shared().load(picture, {}, {});
}

void JJSplashViewController::baseAPPDidForeground(const Notification&) {
    // Clock hours are compared, not elapsed time: a load at 09:59 is repeated at 10:01, but one at
    // 10:01 is not repeated at 10:59. Without a stamp it loads every time.
    if (!stringConfigLoadLastTime_ || *stringConfigLoadLastTime_ != hourStamp()) loadConfig();
}
