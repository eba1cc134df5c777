/*
 * Decides what happens to shares and callback URLs from two pieces of process-wide state, the
 * registered id and the send state. sendReq() describes the media, settles on one refusal reason
 * or none, copies the payload to the outbox when there is none, and journals the request either
 * way. handleOpenURL() journals the URL and tells the delegate only when the scheme equals the
 * registered id, so registerApp() has to accept an id before either path can succeed.
 * resetShared() clears both pieces of state.
 */
#include "platform/services/WeChatService.h"

#include <cctype>

#include "platform/SharedState.h"
#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"
#include "platform/services/ShareOutbox.h"

namespace platform {

namespace {
constexpr const char* kWeChatService = "wechat";

std::string& registeredId() {
    static std::string id;
    static const bool enlisted = (SharedState::enlist(&id, [] { WeChatService::resetShared(); }), true);
    (void)enlisted;
    return id;
}

struct WeChatSendState {
    std::optional<bool> installed;  // none: as DASHCAM_SHARE_APPS says
    bool failNext = false;
};
WeChatSendState& weChatSendState() {
    static WeChatSendState s;
    static const bool enlisted = (SharedState::enlist(&s, [] { WeChatService::resetShared(); }), true);
    (void)enlisted;
    return s;
}

// The media object as the journal tells it (its payload copied into the outbox), and the
// reason the kit refuses it, if it does.
nlohmann::json describeMedia(const WeChatService::MediaMessage& message, std::string& refusal) {
    // Empty and oversized exclude each other, so at most one reason is written; a payload within
    // the limit leaves refusal untouched.
    auto checkData = [&refusal](const Data& d) {
        if (d.empty())
            refusal = "no-media-data";
        else if (d.size() > WeChatService::kMaxDataLength)
            refusal = "data-too-large";
    };
    // Stays null when the message holds no media object; neither that case nor a webpage sets a
    // refusal here.
    nlohmann::json media = nullptr;
    if (auto* page = std::get_if<WeChatService::WebpageObject>(&message.mediaObject)) {
        media = {{"kind", "webpage"}, {"url", page->webpageUrl}};
    } else if (auto* file = std::get_if<WeChatService::FileObject>(&message.mediaObject)) {
        checkData(file->fileData);
        media = {{"kind", "file"}, {"extension", file->fileExtension ? nlohmann::json(*file->fileExtension) : nullptr},
                 {"bytes", file->fileData.size()}};
    } else if (auto* image = std::get_if<WeChatService::ImageObject>(&message.mediaObject)) {
        checkData(image->imageData);
        media = {{"kind", "image"}, {"bytes", image->imageData.size()}};
    }
    return media;
}

// Merges what the outbox returns into the description, so that one journal entry tells both; a
// webpage has no payload to keep.
void keepMedia(const WeChatService::MediaMessage& message, nlohmann::json& media) {
    if (auto* file = std::get_if<WeChatService::FileObject>(&message.mediaObject)) {
        media.update(ShareOutbox::keep(kWeChatService, "file", file->fileExtension.value_or(""), file->fileData));
    } else if (auto* image = std::get_if<WeChatService::ImageObject>(&message.mediaObject)) {
        media.update(ShareOutbox::keep(kWeChatService, "image", ShareOutbox::pictureExtension(image->imageData),
                                       image->imageData));
    }
}

// The prefix and 16 digits make 18 characters: "wx0123456789abcdef" passes, the same id ending in
// "ABCDEF" does not.
bool isWeChatAppId(const std::string& id) {
    if (id.size() != 18 || id.compare(0, 2, "wx") != 0) return false;
    for (std::size_t i = 2; i < id.size(); ++i) {
        const char c = id[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    }
    return true;
}
}  // namespace

bool WeChatService::registerApp(const std::string& appId) {
    const bool valid = isWeChatAppId(appId);
    Journal::record(kWeChatService, "register", {{"appId", appId}, {"valid", valid}});
    // A malformed id leaves an earlier registration in place.
    if (valid) registeredId() = appId;
    return valid;
}

bool WeChatService::isRegistered() { return !registeredId().empty(); }

bool WeChatService::handleOpenURL(const std::string& url, Delegate* delegate) {
    const auto parsed = CallbackUrl::parse(url);
    const bool handled = parsed && isRegistered() && parsed->scheme() == registeredId();
    Journal::record(kWeChatService, "open-url", {{"url", url}, {"handled", handled}});
    // Without a delegate the URL still counts as handled; it is just not passed on.
    if (!handled || !delegate) return handled;
    nlohmann::json message = {{"action", parsed->host()}};
    for (const auto& [name, value] : parsed->query()) message[name] = value;
    if (parsed->host() == "request")
        delegate->onReq(message);
    else
        delegate->onResp(message);
    return true;
}

bool WeChatService::isWXAppInstalled() {
    auto& s = weChatSendState();
    // The start-up answer is looked up once and kept until setAppInstalled() or resetShared()
    // replaces it.
    if (!s.installed) s.installed = ShareApps::installedAtStart("wechat");
    return *s.installed;
}

bool WeChatService::isWXAppSupportApi() { return isWXAppInstalled() && isRegistered(); }

void WeChatService::setAppInstalled(bool installed) { weChatSendState().installed = installed; }

void WeChatService::failNextSend() { weChatSendState().failNext = true; }

bool WeChatService::sendReq(const SendMessageToWXReq& request) {
    std::string refusal;
    nlohmann::json media = describeMedia(request.message, refusal);
    // A missing registration or app replaces a media refusal found above, while a forced refusal
    // applies only when nothing else refused.
    if (!isRegistered())
        refusal = "not-registered";
    else if (!isWXAppInstalled())
        refusal = "not-installed";
    else if (refusal.empty() && weChatSendState().failNext)
        refusal = "forced";
    // Cleared whatever the outcome: after failNextSend(), a registered and installed app sharing
    // an empty image gets "no-media-data", and the share after that is not forced to fail.
    weChatSendState().failNext = false;
    const bool handedOver = refusal.empty();
    // Runs after the verdict, so a refused share leaves nothing in the outbox, and before fields
    // is built, since that copies media.
    if (handedOver) keepMedia(request.message, media);
    nlohmann::json fields = {
        {"scene", request.scene},
        {"text", request.bText},
        {"title", request.message.title},
        {"description", request.message.description ? nlohmann::json(*request.message.description) : nullptr},
        {"media", media},
        {"thumbBytes", request.message.thumbData.size()},
        {"handedOver", handedOver},
        {"reason", handedOver ? nlohmann::json(nullptr) : nlohmann::json(refusal)},
    };
    if (request.bText) fields["textContent"] = request.text;
    if (handedOver && !request.message.thumbData.empty())
        fields["thumb"] = ShareOutbox::keep(kWeChatService, "thumb", ShareOutbox::pictureExtension(request.message.thumbData),
                                            request.message.thumbData);
    Journal::record(kWeChatService, "send-req", fields);
    return handedOver;
}

void WeChatService::resetShared() {
    registeredId().clear();
    weChatSendState() = WeChatSendState{};
}

}  // namespace platform
