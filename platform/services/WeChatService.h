#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "platform/Data.h"

namespace platform {

// Stand-in for the WeChat share kit: the app registers its application id ("wx" and 16
// lower-case hexadecimal digits) at launch, and WeChat reopens the app with a URL whose scheme
// is that id ("wx0123456789abcdef://<action>?<fields>"), which the kit turns into a response
// for its delegate. Nothing leaves the machine; every request is recorded in the journal under
// "wechat", and what a share hands over is copied into the share outbox ("wechat").
// Main thread only.
class WeChatService {
public:
    // The largest file or image a message may carry, in bytes; exactly this much passes.
    static constexpr std::size_t kMaxDataLength = 10485760;
    enum Scene { SceneSession = 0, SceneTimeline = 1, SceneFavorite = 2 };

    struct WebpageObject {
        std::string webpageUrl;
    };
    struct FileObject {
        std::optional<std::string> fileExtension;
        Data fileData;
    };
    struct ImageObject {
        Data imageData;
    };
    struct MediaMessage {
        std::string title;
        std::optional<std::string> description;
        Data thumbData;
        std::variant<std::monostate, WebpageObject, FileObject, ImageObject> mediaObject;
    };
    struct SendMessageToWXReq {
        bool bText = false;
        int scene = SceneSession;
        std::string text;
        MediaMessage message;
    };

    class Delegate {
    public:
        virtual ~Delegate() = default;
        // A request WeChat sends the app, and a response to one the app sent: {"action": host,
        // and the URL's query fields}.
        virtual void onReq(const nlohmann::json& /*request*/) {}
        virtual void onResp(const nlohmann::json& /*response*/) {}
    };

    // Whether the id has the registration's form; a malformed id registers nothing.
    static bool registerApp(const std::string& appId);
    static bool isRegistered();
    // Answers whether the URL was WeChat's for the registered id; then tells the delegate (the
    // action "request" is a request, every other action a response).
    static bool handleOpenURL(const std::string& url, Delegate* delegate);

    // Whether the WeChat app is on the phone (DASHCAM_SHARE_APPS "wechat" at start), and
    // whether it takes share requests from this app (installed and registered).
    static bool isWXAppInstalled();
    static bool isWXAppSupportApi();
    static void setAppInstalled(bool installed);  // tests
    // Hands a share to WeChat; false when it refuses: not registered, not installed, a file or
    // image without data or above kMaxDataLength, or a refusal forced by a test.
    static bool sendReq(const SendMessageToWXReq& request);
    static void failNextSend();  // tests: the next request is refused

    // Tests: nothing registered, the app installed as at start, no refusal forced.
    static void resetShared();
};

}  // namespace platform
