#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/ui/Picture.h"

namespace platform {
class ImageView;
}

// Image views that load their picture from a URL.
namespace UIImageViewKSWebImage {

using Completed = std::function<void(platform::PicturePtr, std::optional<platform::Error>, const std::string& url)>;

// Shows the placeholder, then the picture of the URL through the image loader (trying again
// URLs that failed before). The completion runs only when a picture arrived.
void ks_setImageWithURL(platform::ImageView& view, const std::string& url, platform::PicturePtr placeholder,
                        Completed completed);

}  // namespace UIImageViewKSWebImage
