#pragma once
#include <cstddef>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace platform {

// Stand-in for the Weibo share kit: the app turns its debug mode on and registers its
// application key (10 decimal digits) at launch; Weibo reopens the app with a URL whose scheme
// is "wb" and the key ("wb1234567890://response?type=authorize&access_token=...&status=0"),
// which the kit turns into a response for its delegate. Every request is recorded in the
// journal under "weibo", and what a share hands over is copied into the share outbox
// ("weibo"). Weibo's later answer to a share comes back as such a URL. Main thread only.
class WeiboService {
public:
    // The largest picture a message may carry, in bytes.
    static constexpr std::size_t kMaxImageLength = 10485760;

    struct WebpageObject {
        std::string objectID, webpageUrl, title;
        Data thumbnailData;
    };
    struct ImageObject {
        Data imageData;
    };
    struct Message {
        std::string text;
        std::optional<WebpageObject> mediaObject;
        std::optional<ImageObject> imageObject;
    };
    struct AuthorizeRequest {
        std::string redirectURI, scope;
    };
    struct SendMessageToWeiboRequest {
        Message message;
        AuthorizeRequest authRequest;
        std::optional<std::string> accessToken;
    };

    // A response to something the app sent: a message sent (with the authorization that came
    // with it), an authorization, or anything else.
    struct Response {
        enum class Kind { SendMessage, Authorize, Other };
        Kind kind = Kind::Other;
        int statusCode = 0;                      // 0: success
        std::optional<std::string> accessToken;  // the authorization's token, when there is one
        std::optional<std::string> userID;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        virtual void didReceiveWeiboRequest(const nlohmann::json& /*request*/) {}
        virtual void didReceiveWeiboResponse(const Response& /*response*/) {}
    };

    static void enableDebugMode(bool on);
    static bool isDebugMode();
    // Whether the key has the registration's form; a malformed key registers nothing.
    static bool registerApp(const std::string& appKey);
    static bool isRegistered();
    // Answers whether the URL was Weibo's for the registered key; then tells the delegate
    // (host "request" is a request, "response" a response).
    static bool handleOpenURL(const std::string& url, Delegate* delegate);

    // Whether the Weibo app is on the phone: DASHCAM_SHARE_APPS "weibo" at start.
    static bool isWeiboAppInstalled();
    static void setAppInstalled(bool installed);  // tests
    // Hands a share to Weibo; false when it refuses: not registered, not installed, an image
    // without data or above kMaxImageLength, or a refusal forced by a test.
    static bool sendRequest(const SendMessageToWeiboRequest& request);
    static void failNextSend();  // tests

    // Tests: nothing registered, debug mode off, the app installed as at start, no refusal forced.
    static void resetShared();
};

}  // namespace platform
