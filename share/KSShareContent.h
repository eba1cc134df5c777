#pragma once
#include <optional>
#include <string>

#include <vector>

#include "platform/Data.h"
#include "platform/ui/Activity.h"
#include "platform/ui/Picture.h"

// What the share targets and the share activities both need to build their requests: the app's
// name, a URL's extension, local file bytes, the encodings of pictures, and the Weibo pieces.
// Main thread only (the Weibo token lives in the application delegate).
class KSShareContent {
public:
    // The bundle's display name, else its name.
    static std::string appDisplayName();
    // The text after the last "." of the last path component of the URL; none without a ".".
    static std::optional<std::string> extensionPart(const std::string& url);
    // A URL's "relative path": the path of a file:// URL (escapes undone), a plain path as it is.
    static std::string relativePath(const std::string& url);
    // The whole file at the URL's relative path; empty when it cannot be read.
    static platform::Data fileData(const std::string& url);
    // Empty for no picture.
    static platform::Data jpeg(const platform::PicturePtr& picture);  // quality 1.0
    static platform::Data png(const platform::PicturePtr& picture);
    // A copy 100 points wide with the picture's proportions; none for no picture or no width.
    static platform::PicturePtr thumbnail100(const platform::PicturePtr& picture);
    // The default preview of link and image shares ("videoShare").
    static platform::PicturePtr defaultThumbImage();
    // The activity sheet's items as the share activities read them: whether there is a picture
    // or an address among them, and the last picture, address and text (earlier ones replaced).
    static bool hasPictureOrAddress(const std::vector<platform::ActivityItem>& items);
    static void collectActivityItems(const std::vector<platform::ActivityItem>& items, std::string& title,
                                     platform::PicturePtr& image, std::optional<std::string>& url);
    // Weibo: the token of the last Weibo answer, the app's store page as redirect address, scope.
    static std::optional<std::string> weiboToken();
    static std::string weiboRedirectURI();
    static constexpr const char* kWeiboScope = "all";
};
