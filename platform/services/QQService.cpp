/*
 * Turns share requests into a result code and a journal entry, and passes sign-in results from
 * reopen URLs to the app's delegate. Two process-wide slots hold the state: the registered
 * authorization, and the send state with its installed flag and forced failure. sendReq describes
 * the content once without writing files, settles the result, and describes it again with copies
 * only when the share goes through. Registration has to come first, since without it sends are
 * refused and no URL is claimed.
 */
#include "platform/services/QQService.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/SharedState.h"
#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"
#include "platform/services/ShareOutbox.h"

namespace platform {

namespace {
constexpr const char* kQQService = "qq";

// The second static runs once, on first use, and enlists resetShared under the slot's address, so
// a process that never touches the slot enlists nothing here.
std::shared_ptr<QQService::Authorization>& registered() {
    static std::shared_ptr<QQService::Authorization> a;
    static const bool enlisted = (SharedState::enlist(&a, [] { QQService::resetShared(); }), true);
    (void)enlisted;
    return a;
}

struct QQSendState {
    std::optional<bool> installed;
    bool failNext = false;
};
QQSendState& qqSendState() {
    static QQSendState s;
    static const bool enlisted = (SharedState::enlist(&s, [] { QQService::resetShared(); }), true);
    (void)enlisted;
    return s;
}

// 0 when the payload can go, else the refusal's code.
int checkData(const Data& d) {
    if (d.empty()) return QQService::MessageContentNull;
    // The limit is inclusive: 10485760 bytes pass, 10485761 are refused.
    if (d.size() > QQService::kMaxDataLength) return QQService::MessageContentInvalid;
    return QQService::SendSuccess;
}

nlohmann::json keepPicture(const char* kind, const Data& d) {
    return ShareOutbox::keep(kQQService, kind, ShareOutbox::pictureExtension(d), d);
}

// The object as the journal tells it, whether it goes to QZone, and its refusal code (0: none).
struct Described {
    nlohmann::json object;
    bool qzone = false;
    int refusal = QQService::SendSuccess;
};

// With keep false this only measures payloads, so a share can be judged without leaving files;
// with keep true the same branches also write copies. The refusal code is the same either way.
Described describe(const QQService::Content& content, bool keep) {
    Described d;
    if (auto* news = std::get_if<QQService::NewsObject>(&content)) {
        d.qzone = (news->cflag & QQService::kCtrlFlagQZoneShareOnStart) != 0;
        d.object = {{"kind", "news"},        {"url", news->url}, {"title", news->title},
                    {"description", news->description}, {"cflag", news->cflag},
                    {"previewBytes", news->previewImageData.size()}};
        if (news->url.empty()) d.refusal = QQService::MessageContentNull;
        if (keep && !news->previewImageData.empty()) d.object["preview"] = keepPicture("preview", news->previewImageData);
    } else if (auto* video = std::get_if<QQService::QZoneVideoObject>(&content)) {
        d.qzone = true;
        d.object = {{"kind", "qzone-video"}, {"assetURL", video->assetURL}, {"title", video->title}};
        if (video->assetURL.empty()) d.refusal = QQService::MessageContentNull;
    } else if (auto* images = std::get_if<QQService::ImageArrayForQZoneObject>(&content)) {
        d.qzone = true;
        d.object = {{"kind", "qzone-images"}, {"title", images->title}, {"cflag", images->cflag}};
        nlohmann::json list = nlohmann::json::array();
        if (images->imageDataArray.empty()) d.refusal = QQService::MessageContentNull;
        for (const auto& image : images->imageDataArray) {
            // A later bad image overwrites an earlier code, while a good one leaves it: an empty
            // image then an oversized one gives MessageContentInvalid, the reverse order
            // MessageContentNull.
            if (int code = checkData(image)) d.refusal = code;
            list.push_back(keep ? keepPicture("image", image) : nlohmann::json{{"bytes", image.size()}});
        }
        d.object["images"] = list;
    } else if (auto* image = std::get_if<QQService::ImageObject>(&content)) {
        d.object = {{"kind", "image"}, {"title", image->title}, {"description", image->description},
                    {"previewBytes", image->previewImageData.size()}};
        d.refusal = checkData(image->data);
        d.object.update(keep ? keepPicture("image", image->data) : nlohmann::json{{"bytes", image->data.size()}});
    } else if (auto* data = std::get_if<QQService::DataObject>(&content)) {
        d.object = {{"kind", "data"}, {"title", data->title}, {"description", data->description},
                    {"previewBytes", data->previewImageData.size()}};
        d.refusal = checkData(data->data);
        d.object.update(keep ? ShareOutbox::keep(kQQService, "data", "", data->data)
                             : nlohmann::json{{"bytes", data->data.size()}});
    }
    return d;
}

bool isQQAppId(const std::string& id) {
    if (id.size() != 10) return false;
    for (char c : id)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
}  // namespace

// valid_ is worked out from the member because the parameter has been moved from by then; this
// relies on appId_ being declared before valid_.
QQService::Authorization::Authorization(std::string appId, std::weak_ptr<SessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)), valid_(isQQAppId(appId_)) {}

std::shared_ptr<QQService::Authorization> QQService::makeAuthorization(const std::string& appId,
                                                                       std::weak_ptr<SessionDelegate> delegate) {
    auto authorization = std::make_shared<Authorization>(appId, std::move(delegate));
    Journal::record(kQQService, "register", {{"appId", appId}, {"valid", authorization->isValid()}});
    // A malformed id leaves an earlier registration in place; the caller still gets the object and
    // can ask isValid.
    if (authorization->isValid()) registered() = authorization;
    return authorization;
}

bool QQService::isRegistered() { return registered() != nullptr; }

std::string QQService::shareScheme(const std::string& appId) {
    char hex[32];
    // The id is read as a decimal number and padded to at least 8 digits: "1000000255" gives
    // "qq3b9acaff". Ids above 4294967295 take a ninth digit, which the buffer has room for.
    std::snprintf(hex, sizeof hex, "qq%08llx", std::strtoull(appId.c_str(), nullptr, 10));
    return hex;
}

bool QQService::handleOpenURL(const std::string& url) {
    const auto parsed = CallbackUrl::parse(url);
    const auto authorization = registered();
    bool share = false, signIn = false;
    if (parsed && authorization) {
        share = parsed->scheme() == shareScheme(authorization->appId());
        signIn = parsed->scheme() == "tencent" + authorization->appId();
    }
    Journal::record(kQQService, "open-url", {{"url", url}, {"handled", share || signIn}});
    if (signIn && parsed->host() == "login") {
        // The delegate is held weakly; if it is gone the result is dropped, yet the URL still
        // counts as handled.
        if (auto delegate = authorization->sessionDelegate().lock()) {
            // A missing result reads as empty and ends up, like "fail", as
            // tencentDidNotLogin(false).
            const std::string result = parsed->value("result").value_or("");
            if (result == "ok")
                delegate->tencentDidLogin();
            else if (result == "nonetwork")
                delegate->tencentDidNotNetWork();
            else
                delegate->tencentDidNotLogin(result == "cancel");
        }
    }
    return share || signIn;
}

bool QQService::isQQInstalled() {
    auto& s = qqSendState();
    // Looked up once, then kept until setAppInstalled or resetShared changes it.
    if (!s.installed) s.installed = ShareApps::installedAtStart("qq");
    return *s.installed;
}

void QQService::setAppInstalled(bool installed) { qqSendState().installed = installed; }

void QQService::failNextSend() { qqSendState().failNext = true; }

std::optional<QQService::SendMessageToQQReq> QQService::reqWithContent(const std::optional<Content>& content) {
    if (!content) return std::nullopt;
    return SendMessageToQQReq{*content};
}

int QQService::sendReq(const SendMessageToQQReq& request) {
    Described d = describe(request.message, false);
    int result = d.refusal;
    // Missing registration outranks a missing app, and both override the content's own refusal;
    // the forced failure applies only to a share that would otherwise succeed.
    if (!isRegistered())
        result = AppNotRegistered;
    else if (!isQQInstalled())
        result = QQNotInstalled;
    else if (result == SendSuccess && qqSendState().failNext)
        result = SendFailed;
    // Spent by every request, even one refused for another reason, so a forced failure does not
    // carry over to a later send.
    qqSendState().failNext = false;
    // Copies are written only now, so a refused share leaves nothing in the outbox and its journal
    // entry carries no file paths.
    if (result == SendSuccess) d = describe(request.message, true);
    Journal::record(kQQService, "send-req",
                    {{"target", d.qzone ? "qzone" : "qq"}, {"object", d.object}, {"result", result}});
    return result;
}

// Drops only the slot's reference, so an app that holds its authorization keeps the object. The
// installed flag becomes unset again, and the next query asks ShareApps anew.
void QQService::resetShared() {
    registered().reset();
    qqSendState() = QQSendState{};
}

}  // namespace platform
