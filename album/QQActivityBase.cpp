/*
 * Holds the common steps of sharing to QQ: it judges whether the items can be shared, sorts them
 * into picture, address and title, and sends finished content. prepareWithActivityItems has to run
 * before isNetworkURL, getExtensionPart and setThumbImage, which read the fields it fills. The
 * performActivity given here sends nothing and finishes as not completed; sendAndFinish is the
 * route that reports a real result.
 */
#include "album/QQActivityBase.h"

#include "album/KSShareContent.h"

using platform::QQService;

namespace {
bool hasPictureOrAddress(const std::vector<platform::ActivityItem>& items) {
    for (const auto& item : items) {
        // A null picture doesn't count, so text alone, or text with a null picture, is refused.
        if (auto* p = std::get_if<platform::PicturePtr>(&item); p && *p) return true;
        if (std::holds_alternative<platform::ActivityURL>(item)) return true;
    }
    return false;
}
}  // namespace

bool QQActivityBase::canPerformWithActivityItems(const std::vector<platform::ActivityItem>& items) const {
    return QQService::isQQInstalled() && QQService::isQQSupportApi() && hasPictureOrAddress(items);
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
    // For several items of one kind the last one wins.
    for (const auto& item : items) {
        if (auto* p = std::get_if<platform::PicturePtr>(&item))
            image = *p;
        else if (auto* u = std::get_if<platform::ActivityURL>(&item))
            url = u->absoluteString;
        else
            title = std::get<std::string>(item);
    }
}

void QQActivityBase::setThumbImage() { previewImage = KSShareContent::thumbnail100(image); }

void QQActivityBase::performActivity() { activityDidFinish(false); }

void QQActivityBase::sendAndFinish(const std::optional<QQService::Content>& content) {
    bool completed = false;
    // Stays false when no request can be made from the content, so the activity still finishes.
    if (auto request = QQService::reqWithContent(content)) completed = QQService::sendReq(*request) == QQService::SendSuccess;
    activityDidFinish(completed);
}
