/*
 * Builds one WeChat request from the sheet's items and hands it to the service.
 * prepareWithActivityItems has to run first, since performActivity reads the title, image and url
 * it fills in. The result of sending ends the activity.
 */
#include "share/WeixinActivityBase.h"

#include "share/KSShareContent.h"

using platform::WeChatService;

bool WeixinActivityBase::canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const {
    return WeChatService::isWXAppInstalled() && WeChatService::isWXAppSupportApi() &&
           KSShareContent::hasPictureOrAddress(items);
}

void WeixinActivityBase::prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) {
    KSShareContent::collectActivityItems(items, title, image, url);
}

void WeixinActivityBase::setThumbImage(WeChatService::SendMessageToWXReq& request) const {
    if (auto thumb = KSShareContent::thumbnail100(image)) request.message.thumbData = thumb->pngData();
}

bool WeixinActivityBase::isNetworkURL() const {
    if (!url) return false;
    const auto colon = url->find(':');
    return colon != std::string::npos && url->substr(0, colon) != "file";
}

std::optional<std::string> WeixinActivityBase::getExtensionPart() const {
    return url ? KSShareContent::extensionPart(*url) : std::nullopt;
}

void WeixinActivityBase::performActivity() {
    WeChatService::SendMessageToWXReq req;
    req.scene = scene;
    req.bText = false;
    // A chat shows the app's name with the text below it; the other scenes carry the text as the
    // title and no description.
    if (scene == 0) {
        req.message.title = KSShareContent::appDisplayName();
        req.message.description = title;
    } else {
        req.message.title = title;
    }
    setThumbImage(req);
    if (url && isNetworkURL()) {
        req.message.mediaObject = WeChatService::WebpageObject{*url};
    } else if (url) {
        req.message.mediaObject = WeChatService::FileObject{getExtensionPart(), KSShareContent::fileData(*url)};
    } else if (image) {
        req.message.mediaObject = WeChatService::ImageObject{KSShareContent::jpeg(image)};
    }
    activityDidFinish(WeChatService::sendReq(req));
}
