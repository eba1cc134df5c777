#include "platform/services/WeChatService.h"

#include <cctype>

#include "platform/services/CallbackUrl.h"
#include "platform/services/Journal.h"

namespace platform {

namespace {
constexpr const char* kService = "wechat";

std::string& registeredId() {
    static std::string id;
    return id;
}

bool isAppId(const std::string& id) {
    if (id.size() != 18 || id.compare(0, 2, "wx") != 0) return false;
    for (std::size_t i = 2; i < id.size(); ++i) {
        const char c = id[i];
        if (!std::isdigit(static_cast<unsigned char>(c)) && (c < 'a' || c > 'f')) return false;
    }
    return true;
}
}  // namespace

bool WeChatService::registerApp(const std::string& appId) {
    const bool valid = isAppId(appId);
    Journal::record(kService, "register", {{"appId", appId}, {"valid", valid}});
    if (valid) registeredId() = appId;
    return valid;
}

bool WeChatService::isRegistered() { return !registeredId().empty(); }

bool WeChatService::handleOpenURL(const std::string& url, Delegate* delegate) {
    const auto parsed = CallbackUrl::parse(url);
    const bool handled = parsed && isRegistered() && parsed->scheme() == registeredId();
    Journal::record(kService, "open-url", {{"url", url}, {"handled", handled}});
    if (!handled || !delegate) return handled;
    nlohmann::json message = {{"action", parsed->host()}};
    for (const auto& [name, value] : parsed->query()) message[name] = value;
    if (parsed->host() == "request")
        delegate->onReq(message);
    else
        delegate->onResp(message);
    return true;
}

void WeChatService::reset() { registeredId().clear(); }

}  // namespace platform
