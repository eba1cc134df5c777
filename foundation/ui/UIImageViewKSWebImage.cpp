/*
 * Passes an image view, its URL, placeholder and callback to the shared image loader with retrying
 * of failed URLs switched on; it keeps no state itself.
 */
#include "foundation/ui/UIImageViewKSWebImage.h"

#include "platform/ui/ImageLoader.h"
#include "platform/ui/ImageView.h"

namespace UIImageViewKSWebImage {

void ks_setImageWithURL(platform::ImageView& view, const std::string& url, platform::PicturePtr placeholder,
                        Completed completed) {
    platform::ImageLoader::Options options;
    options.retryFailed = true;
    platform::ImageLoader::shared().setImage(view, url, std::move(placeholder), options, std::move(completed));
}

}  // namespace UIImageViewKSWebImage
