#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/Data.h"

namespace platform {

// Stand-in for the QQ (and QZone) share kit. The app registers by creating the kit's
// authorization object with its application id (10 decimal digits) and a sign-in delegate.
// QQ reopens the app with URLs of two schemes: "qq" and the id in 8 upper-case hexadecimal
// digits ("QQ05F5E0FF://response_from_qq?...") for shares, and "tencent" and the id for
// sign-in ("tencent100000255://login?result=ok|cancel|fail|nonetwork"). Every request is
// recorded in the journal under "qq". Main thread only.
//
// Shares go to QQ chat or to QZone: QZone's own objects (a video from the photo library, an
// array of images) and a news object whose control flags ask for QZone go to QZone, the rest
// to QQ chat. What a share hands over is copied into the share outbox ("qq").
class QQService {
public:
    // The kit's result codes: 0 is handed over, anything else a refusal.
    enum SendResult {
        SendSuccess = 0,
        QQNotInstalled = 1,
        MessageContentNull = 4,
        MessageContentInvalid = 5,
        AppNotRegistered = 6,
        SendFailed = -1,
    };
    static constexpr unsigned kCtrlFlagQZoneShareOnStart = 0x01;
    // The largest picture or data an object may carry, in bytes.
    static constexpr std::size_t kMaxDataLength = 10485760;

    struct NewsObject {
        std::string url, title, description;
        Data previewImageData;
        unsigned cflag = 0;
    };
    struct QZoneVideoObject {
        std::string assetURL, title;
    };
    struct ImageArrayForQZoneObject {
        std::vector<Data> imageDataArray;
        std::string title;
        unsigned cflag = 0;
    };
    struct ImageObject {
        Data data, previewImageData;
        std::string title, description;
    };
    struct DataObject {
        Data data, previewImageData;
        std::string title, description;
    };
    using Content = std::variant<NewsObject, QZoneVideoObject, ImageArrayForQZoneObject, ImageObject, DataObject>;
    struct SendMessageToQQReq {
        Content message;
    };

    class SessionDelegate {
    public:
        virtual ~SessionDelegate() = default;
        virtual void tencentDidLogin() {}
        virtual void tencentDidNotLogin(bool /*cancelled*/) {}
        virtual void tencentDidNotNetWork() {}
    };

    // The kit's authorization object: made once at launch and kept by the app.
    class Authorization {
    public:
        Authorization(std::string appId, std::weak_ptr<SessionDelegate> delegate);
        const std::string& appId() const { return appId_; }
        bool isValid() const { return valid_; }
        const std::weak_ptr<SessionDelegate>& sessionDelegate() const { return delegate_; }

    private:
        std::string appId_;
        std::weak_ptr<SessionDelegate> delegate_;
        bool valid_ = false;
    };

    // Registers the id (when it has the registration's form) and answers the object.
    static std::shared_ptr<Authorization> makeAuthorization(const std::string& appId,
                                                            std::weak_ptr<SessionDelegate> delegate);
    static bool isRegistered();
    // The share callback scheme of an id: "qq" and its 8-digit hexadecimal form (lower case).
    static std::string shareScheme(const std::string& appId);
    // Answers whether the URL was QQ's for the registered id; sign-in results go to the
    // authorization's delegate.
    static bool handleOpenURL(const std::string& url);

    // Whether the QQ app (app kind 0) is on the phone: DASHCAM_SHARE_APPS "qq" at start.
    static bool isQQInstalled();
    static bool isQQSupportApi() { return isQQInstalled(); }
    static void setAppInstalled(bool installed);  // tests
    // The request for a content; nothing without one.
    static std::optional<SendMessageToQQReq> reqWithContent(const std::optional<Content>& content);
    // Hands a share to QQ chat or QZone (as the object asks) and answers the kit's result code.
    static int sendReq(const SendMessageToQQReq& request);
    static void failNextSend();  // tests: the next request answers SendFailed

    // Tests: nothing registered, the app installed as at start, no refusal forced.
    static void resetShared();
};

}  // namespace platform
