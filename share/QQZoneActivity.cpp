/*
 * Picks one content object for QZone from the collected items and leaves sending and finishing to
 * the base.
 */
#include "share/QQZoneActivity.h"

#include "platform/Bundle.h"
#include "share/KSShareContent.h"

using platform::QQService;

QQZoneActivity::QQZoneActivity() { platformType = 1; }

platform::PicturePtr QQZoneActivity::activityImage() const { return platform::Picture::named("QZone_icon"); }

std::string QQZoneActivity::activityTitle() const { return platform::Localization::string("share_qzone"); }

void QQZoneActivity::performActivity() {
    std::optional<QQService::Content> content;
    if (image) {
        QQService::ImageArrayForQZoneObject images;
        // The QZone object takes a list of pictures; here it holds just the last one collected.
        images.imageDataArray = {KSShareContent::jpeg(image)};
        images.title = title;
        images.cflag = QQService::kCtrlFlagQZoneShareOnStart;
        content = std::move(images);
    } else if (url && isNetworkURL()) {
        QQService::NewsObject news;
        news.url = *url;
        news.title = title;
        news.previewImageData = KSShareContent::png(KSShareContent::defaultThumbImage());
        news.cflag = QQService::kCtrlFlagQZoneShareOnStart;
        content = std::move(news);
    } else if (url) {
        // Hands over the address itself, where the chat activity reads the file's bytes.
        content = QQService::QZoneVideoObject{*url, title};
    }
    // With neither picture nor address the content is empty, yet the activity still finishes.
    sendAndFinish(content);
}
