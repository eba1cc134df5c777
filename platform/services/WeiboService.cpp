/*
 * Runs Weibo sharing on one State object that the static methods read and change. sendRequest()
 * settles on a refusal reason or none, copies pictures to the outbox only when the share is handed
 * over, and journals the request in both cases. handleOpenURL() accepts URLs for the registered
 * key and passes them on as raw fields or as a Response built by responseFrom(). registerApp()
 * must have accepted a key before either can succeed.
 */
#include "platform/services/WeiboService.h"

#include <cctype>
#include <cstdlib>

#include "platform/SharedState.h"
#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"
#include "platform/services/ShareOutbox.h"

namespace platform {

namespace {
constexpr const char* kWeiboService = "weibo";

struct State {
    std::string appKey;
    bool debug = false;
    // None until asked for or set; isWeiboAppInstalled() then fills it from the start-up answer.
    std::optional<bool> installed;
    bool failNext = false;
};
State& state() {
    static State s;
    // Enlists the reset once, on first use of the state; the comma expression only gives the
    // static a value.
    static const bool enlisted = (SharedState::enlist(&s, [] { WeiboService::resetShared(); }), true);
    (void)enlisted;
    return s;
}

bool isWeiboAppKey(const std::string& key) {
    if (key.size() != 10) return false;
    for (char c : key)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

WeiboService::Response responseFrom(const CallbackUrl& url) {
    WeiboService::Response r;
    // A missing or unknown type leaves the kind at Other.
    const std::string type = url.value("type").value_or("");
    if (type == "send_message")
        r.kind = WeiboService::Response::Kind::SendMessage;
    else if (type == "authorize")
        r.kind = WeiboService::Response::Kind::Authorize;
    if (auto status = url.value("status")) r.statusCode = std::atoi(status->c_str());
    // An empty token or uid is treated like a missing one, so the optional holds a value only when
    // there is text.
    if (auto token = url.value("access_token"); token && !token->empty()) r.accessToken = *token;
    if (auto user = url.value("uid"); user && !user->empty()) r.userID = *user;
    return r;
}
}  // namespace

void WeiboService::enableDebugMode(bool on) {
    state().debug = on;
    Journal::record(kWeiboService, "debug-mode", {{"on", on}});
}

bool WeiboService::isDebugMode() { return state().debug; }

bool WeiboService::registerApp(const std::string& appKey) {
    const bool valid = isWeiboAppKey(appKey);
    Journal::record(kWeiboService, "register", {{"appKey", appKey}, {"valid", valid}});
    // A malformed key leaves an earlier registration in place.
    if (valid) state().appKey = appKey;
    return valid;
}

bool WeiboService::isRegistered() { return !state().appKey.empty(); }

bool WeiboService::handleOpenURL(const std::string& url, Delegate* delegate) {
    const auto parsed = CallbackUrl::parse(url);
    // Key 1234567890 accepts the scheme "wb1234567890"; parsed is tested first because the last
    // term dereferences it.
    const bool handled = parsed && isRegistered() && parsed->scheme() == "wb" + state().appKey;
    Journal::record(kWeiboService, "open-url", {{"url", url}, {"handled", handled}});
    if (!handled || !delegate) return handled;
    if (parsed->host() == "request") {
        nlohmann::json request = nlohmann::json::object();
        for (const auto& [name, value] : parsed->query()) request[name] = value;
        delegate->didReceiveWeiboRequest(request);
    } else if (parsed->host() == "response") {
        delegate->didReceiveWeiboResponse(responseFrom(*parsed));
    }
    // Another host under the right scheme is handled too, though the delegate hears nothing of it.
    return true;
}

bool WeiboService::isWeiboAppInstalled() {
    auto& s = state();
    if (!s.installed) s.installed = ShareApps::installedAtStart("weibo");
    return *s.installed;
}

void WeiboService::setAppInstalled(bool installed) { state().installed = installed; }

void WeiboService::failNextSend() { state().failNext = true; }

bool WeiboService::sendRequest(const SendMessageToWeiboRequest& request) {
    const Message& m = request.message;
    std::string refusal;
    // Only the image can refuse the share by its content; the web page and its thumbnail are not
    // checked.
    if (m.imageObject) {
        if (m.imageObject->imageData.empty())
            refusal = "no-media-data";
        else if (m.imageObject->imageData.size() > kMaxImageLength)
            refusal = "data-too-large";
    }
    // These two reasons overrule an image refusal, and a forced one applies only if no other was
    // found.
    if (!isRegistered())
        refusal = "not-registered";
    else if (!isWeiboAppInstalled())
        refusal = "not-installed";
    else if (refusal.empty() && state().failNext)
        refusal = "forced";
    // Used up by this request even if it was refused for another reason, so the force does not
    // carry over to the next.
    state().failNext = false;
    const bool handedOver = refusal.empty();

    // A part the message lacks is journalled as null; a message may carry both.
    nlohmann::json media = nullptr, image = nullptr;
    if (m.mediaObject) {
        media = {{"kind", "webpage"},
                 {"objectID", m.mediaObject->objectID},
                 {"url", m.mediaObject->webpageUrl},
                 {"title", m.mediaObject->title},
                 {"thumbBytes", m.mediaObject->thumbnailData.size()}};
        if (handedOver && !m.mediaObject->thumbnailData.empty())
            media["thumb"] = ShareOutbox::keep(kWeiboService, "thumb",
                                               ShareOutbox::pictureExtension(m.mediaObject->thumbnailData),
                                               m.mediaObject->thumbnailData);
    }
    if (m.imageObject) {
        const Data& d = m.imageObject->imageData;
        // A refused picture is journalled by its size alone and not copied.
        image = handedOver ? ShareOutbox::keep(kWeiboService, "image", ShareOutbox::pictureExtension(d), d)
                           : nlohmann::json{{"bytes", d.size()}};
    }
    Journal::record(kWeiboService, "send-req",
                    {{"text", m.text},
                     {"media", media},
                     {"image", image},
                     {"authorize", {{"redirectURI", request.authRequest.redirectURI},
                                    {"scope", request.authRequest.scope}}},
                     {"accessToken", request.accessToken ? nlohmann::json(*request.accessToken) : nullptr},
                     {"handedOver", handedOver},
                     {"reason", handedOver ? nlohmann::json(nullptr) : nlohmann::json(refusal)}});
    return handedOver;
}

// Assigns into the same object, so the address given to enlist() stays valid.
void WeiboService::resetShared() { state() = State{}; }

}  // namespace platform
