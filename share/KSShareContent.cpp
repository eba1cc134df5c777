/*
 * Stateless helpers that prepare content for sharing: they take addresses apart, load files,
 * encode and shrink pictures, and sort a list of mixed items. Failures come back as empty data, a
 * null picture or nullopt, so callers must test the result.
 */
#include "share/KSShareContent.h"

#include "app/AppDelegate.h"
#include "foundation/ui/DrawingHelpers.h"
#include "platform/Bundle.h"
#include "platform/PercentEncoding.h"
#include "platform/ui/Application.h"

std::string KSShareContent::appDisplayName() {
    std::string name = platform::Bundle::displayName();
    return name.empty() ? platform::Bundle::infoString("CFBundleName") : name;
}

// The query goes first, since it may itself hold slashes or dots: "a.b/clip.MP4?v=1.2" gives
// "MP4", case kept. A name without a dot gives nullopt, one ending in a dot an empty string.
std::optional<std::string> KSShareContent::extensionPart(const std::string& url) {
    std::string last = url;
    if (auto query = last.find_first_of("?#"); query != std::string::npos) last.erase(query);
    if (auto slash = last.rfind('/'); slash != std::string::npos) last.erase(0, slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos) return std::nullopt;
    return last.substr(dot + 1);
}

std::string KSShareContent::relativePath(const std::string& url) {
    if (url.rfind("file://", 0) != 0) return url;
    std::string path = url.substr(7);
    if (path.rfind("localhost/", 0) == 0) path.erase(0, 9);
    return platform::PercentEncoding::unescapeBytes(path).value_or(path);
}

// An unreadable file and an empty one give the same empty result.
platform::Data KSShareContent::fileData(const std::string& url) {
    return platform::readFile(relativePath(url)).value_or(platform::Data{});
}

platform::Data KSShareContent::jpeg(const platform::PicturePtr& picture) {
    return picture ? picture->jpegData(1.0) : platform::Data{};
}

platform::Data KSShareContent::png(const platform::PicturePtr& picture) {
    return picture ? picture->pngData() : platform::Data{};
}

platform::PicturePtr KSShareContent::defaultThumbImage() { return platform::Picture::named("videoShare"); }

std::optional<std::string> KSShareContent::weiboToken() {
    if (auto* app = dynamic_cast<AppDelegate*>(platform::Application::shared().delegate())) return app->wbtoken();
    return std::nullopt;
}

std::string KSShareContent::weiboRedirectURI() { return platform::Bundle::infoString("KSStoreURL"); }

platform::PicturePtr KSShareContent::thumbnail100(const platform::PicturePtr& picture) {
    // A picture without width would divide by zero: it gets no thumbnail.
    if (!picture || picture->size().width <= 0 || picture->size().height <= 0) return nullptr;
    const platform::Size size = picture->size();
    // The width becomes 100 and the proportions stay: 400 x 300 gives 100 x 75.
    return imageScaledToSize(picture, {100, 100 * size.height / size.width});
}

bool KSShareContent::hasPictureOrAddress(const std::vector<platform::ActivityItem>& items) {
    for (const auto& item : items) {
        // A null picture does not count, and neither does text.
        if (auto* p = std::get_if<platform::PicturePtr>(&item); p && *p) return true;
        if (std::holds_alternative<platform::ActivityURL>(item)) return true;
    }
    return false;
}

// The last item of each kind wins; an output with no matching item keeps the caller's value.
void KSShareContent::collectActivityItems(const std::vector<platform::ActivityItem>& items, std::string& title,
                                          platform::PicturePtr& image, std::optional<std::string>& url) {
    for (const auto& item : items) {
        if (auto* p = std::get_if<platform::PicturePtr>(&item))
            image = *p;
        else if (auto* u = std::get_if<platform::ActivityURL>(&item))
            url = u->absoluteString;
        else
            title = std::get<std::string>(item);
    }
}
