/*
 * Builds one Weibo message from the share fields, adds the authorization data and sends it.
 * Success or failure shows only in the log.
 */
#include "share/KSShareToSinaWeibo.h"

#include "foundation/JJLogFile.h"
#include "platform/services/WeiboService.h"
#include "share/KSShareContent.h"

using platform::WeiboService;

bool KSShareToSinaWeibo::isAvailable() { return WeiboService::isWeiboAppInstalled(); }

void KSShareToSinaWeibo::doShare() {
    WeiboService::Message message;
    message.text = title;
    if (shareType == ShareTypeWebPage) {
        WeiboService::WebpageObject page;
        // The address doubles as the object's identifier, so two shares of one page carry the same
        // objectID.
        page.objectID = shareURL.value_or("");
        page.webpageUrl = shareURL.value_or("");
        page.title = title;
        page.thumbnailData = KSShareContent::png(thumbImage);
        message.mediaObject = std::move(page);
    } else if (shareType == ShareTypeImage) {
        message.imageObject = WeiboService::ImageObject{KSShareContent::jpeg(shareImage)};
    } else {
        // Leaves before a request exists, so nothing is sent or logged.
        return;
    }
    WeiboService::SendMessageToWeiboRequest request;
    request.message = std::move(message);
    request.authRequest = {KSShareContent::weiboRedirectURI(), KSShareContent::kWeiboScope};
    // The token is optional; the request is sent even when there is none.
    request.accessToken = KSShareContent::weiboToken();
    if (WeiboService::sendRequest(request))
        JJLOG("新浪微博分享成功");
    else
        JJLOG("新浪微博分享失败");
}
