#include "platform/services/QQService.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"

namespace platform {

namespace {
constexpr const char* kService = "qq";

std::shared_ptr<QQService::Authorization>& registered() {
    static std::shared_ptr<QQService::Authorization> a;
    return a;
}

bool isAppId(const std::string& id) {
    if (id.size() != 10) return false;
    for (char c : id)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}
}  // namespace

QQService::Authorization::Authorization(std::string appId, std::weak_ptr<SessionDelegate> delegate)
    : appId_(std::move(appId)), delegate_(std::move(delegate)), valid_(isAppId(appId_)) {}

std::shared_ptr<QQService::Authorization> QQService::makeAuthorization(const std::string& appId,
                                                                       std::weak_ptr<SessionDelegate> delegate) {
    auto authorization = std::make_shared<Authorization>(appId, std::move(delegate));
    Journal::record(kService, "register", {{"appId", appId}, {"valid", authorization->isValid()}});
    if (authorization->isValid()) registered() = authorization;
    return authorization;
}

bool QQService::isRegistered() { return registered() != nullptr; }

std::string QQService::shareScheme(const std::string& appId) {
    char hex[32];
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
    Journal::record(kService, "open-url", {{"url", url}, {"handled", share || signIn}});
    if (signIn && parsed->host() == "login") {
        if (auto delegate = authorization->sessionDelegate().lock()) {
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

void QQService::reset() { registered().reset(); }

}  // namespace platform
