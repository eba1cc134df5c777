/*
 * Turns the share fields into one QQ content object, picked by share type and platform, then wraps
 * it in a request and sends it. The caller gets no outcome back.
 */
#include "share/KSShareToQQ.h"

#include "foundation/JJLogFile.h"
#include "platform/services/QQService.h"
#include "share/KSShareContent.h"

using platform::QQService;

bool KSShareToQQ::isAvailable() { return QQService::isQQInstalled(); }

void KSShareToQQ::doShare() {
    std::optional<QQService::Content> content;
    if (shareType == ShareTypeWebPage) {
        QQService::NewsObject news;
        news.url = shareURL.value_or("");
        news.title = title;
        news.description = "";
        news.previewImageData = KSShareContent::png(thumbImage);
        if (platform == 1) news.cflag = QQService::kCtrlFlagQZoneShareOnStart;
        content = std::move(news);
    } else if (shareType == ShareTypeLocalVideo) {
        // A video for chat ends here, before any request is built or logged.
        if (platform != 1) return;
        content = QQService::QZoneVideoObject{localVideoURL.value_or(""), title};
    } else if (shareType == ShareTypeImage && platform != 0) {
        // Tested before the plain image branch, which is thereby left with platform 0 alone.
        QQService::ImageArrayForQZoneObject images;
        images.imageDataArray = {KSShareContent::jpeg(shareImage)};
        images.title = title;
        content = std::move(images);
    } else if (shareType == ShareTypeImage) {
        QQService::ImageObject image;
        image.data = KSShareContent::jpeg(shareImage);
        image.previewImageData = KSShareContent::jpeg(thumbImage);
        image.title = title;
        image.description = "";
        content = std::move(image);
    }
    // A type that matches no branch arrives here with empty content; sending and logging depend on
    // a request coming back.
    if (auto request = QQService::reqWithContent(content)) {
        const int result = QQService::sendReq(*request);
        JJLOGF("QQ分享: 0成功 ,其他失败 \n分享结果: %d", result);
    }
}
