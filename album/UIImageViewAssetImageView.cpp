/*
 * Fills image views with thumbnails of library items and video files. Slow work runs on the
 * background queue with values captured by copy and the view held weakly, then posts to the main
 * loop, where deliver touches the view. The quick paths answer before the call returns, so a
 * caller must be ready for its block to run during the call itself.
 */
#include "album/UIImageViewAssetImageView.h"

#include "foundation/ui/DrawingHelpers.h"
#include "media/KSMediaPlayer.h"
#include "platform/AssetImageGenerator.h"
#include "platform/Device.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/TextValue.h"

namespace UIImageViewAssetImageView {

namespace {

// At a screen scale of 3, 100x80 points become 300x240 pixels.
platform::Size pixels(platform::Size points) {
    const double scale = platform::Screen::scale();
    return {points.width * scale, points.height * scale};
}

// Without a picture the view is left as it is. The block runs in either case, even when the view
// is gone.
void deliver(const std::weak_ptr<platform::ImageView>& view, const platform::PicturePtr& picture, const FinishBlock& block) {
    if (picture)
        if (auto v = view.lock()) v->setImage(picture);
    if (block) block(picture != nullptr, picture);
}

}  // namespace

void setImageWithAlaseet(const std::shared_ptr<platform::ImageView>& view, const std::optional<platform::PhotoAsset>& asset,
                         platform::Size size, FinishBlock block) {
    if (!asset) return;
    std::weak_ptr<platform::ImageView> weak = view;
    auto& library = platform::PhotoLibrary::shared();
    const bool newer = platform::TextValue::floatValue(platform::Device::systemVersion()) >= 8.0f;
    // On older systems the list stays empty, which leads to the small thumbnail below, just as an
    // item no longer in the library does.
    auto found = newer ? library.fetchAssets({asset->url}) : std::vector<platform::PhotoAsset>{};
    if (!found.empty()) {
        const platform::PhotoAsset item = found.front();
        const platform::Size target = pixels(size);
        platform::BackgroundQueue::global().async([weak, item, target, block] {
            auto image = platform::PhotoLibrary::shared().image(item, target);
            platform::PicturePtr picture = image ? platform::Picture::make(std::move(*image)) : nullptr;
            platform::RunLoop::main().post([weak, picture, block] { deliver(weak, picture, block); });
        });
        return;
    }
    // This fallback asks for a fixed 150x150 and takes no account of `size`.
    auto thumb = library.image(*asset, {150, 150});
    platform::PicturePtr picture = thumb ? platform::Picture::make(std::move(*thumb)) : nullptr;
    if (auto v = weak.lock(); v && picture) v->setImage(picture);
    if (block) block(true, picture);
}

void setImageWithUrl(const std::shared_ptr<platform::ImageView>& view, const std::string& path, platform::Size size,
                     FinishBlock block) {
    std::weak_ptr<platform::ImageView> weak = view;
    const platform::Size target = pixels(size);
    // The phone's own generator reads only the files its library could take.
    if (platform::PhotoLibrary::shared().isVideoCompatible(path)) {
        // If the generator can't be made or yields no frame, control falls through to the media
        // engine. The return after deliver keeps the block from running twice.
        if (auto generator = platform::AssetImageGenerator::create(path)) {
            generator->setMaximumSize(target);
            if (auto frame = generator->copyFrameAtTime(0)) {
                deliver(weak, platform::Picture::make(std::move(*frame)), block);
                return;
            }
        }
    }
    platform::BackgroundQueue::global().async([weak, path, target, block] {
        // The frame is read and scaled here, off the main loop; only the finished picture is
        // posted back.
        auto frame = KSMediaPlayer::getFirstFrame(path);
        platform::PicturePtr picture;
        if (frame) picture = imageScaledToSize(platform::Picture::make(std::move(*frame)), target);
        // Also a failure is reported on the main loop, where the cell that asked lives.
        platform::RunLoop::main().post([weak, picture, block] { deliver(weak, picture, block); });
    });
}

}  // namespace UIImageViewAssetImageView
