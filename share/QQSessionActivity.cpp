/*
 * Picks one content object for a QQ chat from the collected items and leaves sending and finishing
 * to the base.
 */
#include "share/QQSessionActivity.h"

#include "platform/Bundle.h"
#include "share/KSShareContent.h"

using platform::QQService;

QQSessionActivity::QQSessionActivity() { platformType = 0; }

platform::PicturePtr QQSessionActivity::activityImage() const { return platform::Picture::named("QQ_icon"); }

std::string QQSessionActivity::activityTitle() const { return platform::Localization::string("QQ"); }

void QQSessionActivity::performActivity() {
    std::optional<QQService::Content> content;
    // The picture comes first, so an address collected along with it is not sent.
    if (image) {
        QQService::ImageObject object;
        object.data = KSShareContent::jpeg(image);
        // An unset previewImage gives empty preview data.
        object.previewImageData = KSShareContent::jpeg(previewImage);
        object.title = title;
        content = std::move(object);
    } else if (url && isNetworkURL()) {
        QQService::NewsObject news;
        news.url = *url;
        news.title = title;
        news.previewImageData = KSShareContent::png(KSShareContent::defaultThumbImage());
        content = std::move(news);
    } else if (url) {
        QQService::DataObject data;
        // Reads the whole file into memory; an unreadable one gives empty data, which is still
        // passed on.
        data.data = KSShareContent::fileData(*url);
        data.previewImageData = KSShareContent::png(KSShareContent::defaultThumbImage());
        data.title = title;
        content = std::move(data);
    }
    // Called even with empty content, so that the activity finishes.
    sendAndFinish(content);
}
