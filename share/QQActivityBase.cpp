/*
 * Holds what the QQ activities share: the check whether they can be offered, the collecting of
 * items into fields, and the sending that reports back to the activity sheet. Preparation must run
 * before performing, which reads those fields.
 */
#include "share/QQActivityBase.h"

#include "share/KSShareContent.h"

using platform::QQService;

bool QQActivityBase::canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const {
    return QQService::isQQInstalled() && QQService::isQQSupportApi() && KSShareContent::hasPictureOrAddress(items);
}

bool QQActivityBase::isNetworkURL() const {
    if (!url) return false;
    const auto colon = url->find(':');
    if (colon == std::string::npos) return false;
    return url->substr(0, colon) != "file" && url->rfind("assets", 0) != 0;
}

std::optional<std::string> QQActivityBase::getExtensionPart() const {
    return url ? KSShareContent::extensionPart(*url) : std::nullopt;
}

void QQActivityBase::prepareWithActivityItems(const std::vector<platform::ActivityItem>& items) {
    KSShareContent::collectActivityItems(items, title, image, url);
}

void QQActivityBase::setThumbImage() { previewImage = KSShareContent::thumbnail100(image); }

void QQActivityBase::performActivity() { activityDidFinish(false); }

void QQActivityBase::sendAndFinish(const std::optional<QQService::Content>& content) {
    bool completed = false;
    // Without a request completed stays false, and the activity is still finished below.
    if (auto request = QQService::reqWithContent(content)) completed = QQService::sendReq(*request) == QQService::SendSuccess;
    activityDidFinish(completed);
}
