/*
 * Turns the sheet's items into one Weibo message and sends it. prepareWithActivityItems fills
 * title, image and url, which performActivity then reads, so it has to run first. The title goes
 * along as text whether a picture, an address or neither is attached, and the result of sending
 * ends the activity.
 */
#include "share/SinaWeiboActivityBase.h"

#include "platform/services/WeiboService.h"
#include "share/KSShareContent.h"

using platform::WeiboService;

bool SinaWeiboActivityBase::canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const {
    return WeiboService::isWeiboAppInstalled() && KSShareContent::hasPictureOrAddress(items);
}

void SinaWeiboActivityBase::prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) {
    KSShareContent::collectActivityItems(items, title, image, url);
}

void SinaWeiboActivityBase::setThumbImage() { previewImage = KSShareContent::thumbnail100(image); }

void SinaWeiboActivityBase::performActivity() {
    WeiboService::Message message;
    message.text = title;
    if (image) {
        message.imageObject = WeiboService::ImageObject{KSShareContent::jpeg(image)};
    } else if (url) {
        WeiboService::WebpageObject page;
        page.objectID = *url;
        page.webpageUrl = *url;
        page.title = title;
        // This branch is reached only without a picture, so the preview comes from the stock image
        // and not from the items.
        page.thumbnailData = KSShareContent::png(KSShareContent::defaultThumbImage());
        message.mediaObject = std::move(page);
    }
    WeiboService::SendMessageToWeiboRequest request;
    request.message = std::move(message);
    request.authRequest = {KSShareContent::weiboRedirectURI(), KSShareContent::kWeiboScope};
    request.accessToken = KSShareContent::weiboToken();
    activityDidFinish(WeiboService::sendRequest(request));
}
