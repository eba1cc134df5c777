/*
 * Fills one WeChat request in three steps: the scene from the platform, the title fields from the
 * scene, and the media object from the share type. It then sends the request and logs the outcome,
 * with a size hint after a failed large payload.
 */
#include "share/KSShareToWeiChat.h"

#include "foundation/JJLogFile.h"
#include "platform/services/WeChatService.h"
#include "share/KSShareContent.h"

using platform::WeChatService;

bool KSShareToWeiChat::isAvailable() { return WeChatService::isWXAppInstalled(); }

std::optional<std::string> KSShareToWeiChat::getExtensionPart(const std::string& url) {
    return KSShareContent::extensionPart(url);
}

void KSShareToWeiChat::doShare() {
    WeChatService::SendMessageToWXReq req;
    req.scene = platform == 0 ? WeChatService::SceneSession
                : platform == 1 ? WeChatService::SceneTimeline
                                : WeChatService::SceneFavorite;
    req.bText = false;
    auto& message = req.message;
    if (req.scene == WeChatService::SceneSession) {
        message.title = KSShareContent::appDisplayName();
        message.description = title;
    } else {
        message.title = title;
    }

    // Stays 0 for a page, so the size message below can only follow a file or picture share.
    std::size_t payload = 0;
    if (shareType == ShareTypeWebPage) {
        message.mediaObject = WeChatService::WebpageObject{shareURL.value_or("")};
    } else if (shareType == ShareTypeLocalVideo) {
        WeChatService::FileObject file;
        const std::string url = localVideoURL.value_or("");
        // The extension goes onto whichever title was set above: "Trip" with "mov" becomes
        // "Trip.mov" on the timeline, while in a chat it is the app's name that gets ".mov".
        file.fileExtension = getExtensionPart(url);
        // Without an extension the title stays as it is rather than ending in a null marker.
        if (file.fileExtension) message.title = message.title + "." + *file.fileExtension;
        file.fileData = KSShareContent::fileData(url);
        payload = file.fileData.size();
        message.mediaObject = std::move(file);
    } else if (shareType == ShareTypeImage) {
        WeChatService::ImageObject image{KSShareContent::jpeg(shareImage)};
        payload = image.imageData.size();
        message.mediaObject = std::move(image);
    }

    if (WeChatService::sendReq(req)) {
        JJLOG("微信分享成功");
    } else {
        JJLOG("微信分享失败");
        // The size is compared only after a failed send, to explain it; it does not hold back a
        // large payload beforehand.
        if (payload > WeChatService::kMaxDataLength) JJLOG("失败原因：分享的文件大于 10M");
    }
}
