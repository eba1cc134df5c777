/*
 * Shares a picture or a web address to Weibo with the title as its text. prepareWithActivityItems
 * sorts the items into fields, and performActivity builds the message from them, so it must come
 * second. The activity finishes as soon as the request has been handed over.
 */
#include "album/SinaWeiboActivityBase.h"

#include "album/KSShareContent.h"
#include "platform/services/WeiboService.h"

using platform::WeiboService;

bool SinaWeiboActivityBase::canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const {
    if (!WeiboService::isWeiboAppInstalled()) return false;
    for (const auto& item : items) {
        if (auto* p = std::get_if<platform::PicturePtr>(&item); p && *p) return true;
        if (std::holds_alternative<platform::ActivityURL>(item)) return true;
    }
    return false;
}

void SinaWeiboActivityBase::prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) {
    // The last item of a kind replaces earlier ones.
    for (const auto& item : items) {
        if (auto* p = std::get_if<platform::PicturePtr>(&item))
            image = *p;
        else if (auto* u = std::get_if<platform::ActivityURL>(&item))
            url = u->absoluteString;
        else
            title = std::get<std::string>(item);
    }
}

void SinaWeiboActivityBase::setThumbImage() { previewImage = KSShareContent::thumbnail100(image); }

void SinaWeiboActivityBase::performActivity() {
    WeiboService::Message message;
    message.text = title;
    // The picture takes precedence: given both, the address is left out of the message. With
    // neither, only the text goes.
    if (image) {
        message.imageObject = WeiboService::ImageObject{KSShareContent::jpeg(image)};
    } else if (url) {
        WeiboService::WebpageObject page;
        page.objectID = *url;
        page.webpageUrl = *url;
        page.title = title;
        page.thumbnailData = KSShareContent::png(KSShareContent::defaultThumbImage());
        message.mediaObject = std::move(page);
    }
    WeiboService::SendMessageToWeiboRequest request;
    request.message = std::move(message);
    request.authRequest = {KSShareContent::weiboRedirectURI(), KSShareContent::kWeiboScope};
    request.accessToken = KSShareContent::weiboToken();
    // This is the result of handing the request over. Weibo's own answer comes later, by URL, to
    // AppDelegate::didReceiveWeiboResponse.
    activityDidFinish(WeiboService::sendRequest(request));
}
