#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/ImageView.h"

// Thumbnail loaders of image views, for the album's local items: a library item's picture,
// or a video file's first picture. The size is in points; pictures are asked for at that size
// times the screen's scale. The view is held weakly: one gone before the picture comes is
// left alone. Every report comes on the main loop, once.
namespace UIImageViewAssetImageView {

// (delivered, picture)
using FinishBlock = std::function<void(bool, const platform::PicturePtr&)>;

// No item: nothing happens. From system version 8 on the library's image of the item, fitted
// to the size, comes later; before, or when the library no longer has the item, its small
// aspect-kept thumbnail is set at once.
void setImageWithAlaseet(const std::shared_ptr<platform::ImageView>& view, const std::optional<platform::PhotoAsset>& asset,
                         platform::Size size, FinishBlock block);
// The image generator's first picture of a video the phone can read, at once; else the media
// engine's first decodable picture (read in the background), stretched to the size; else
// (false, none) and the view keeps its picture.
void setImageWithUrl(const std::shared_ptr<platform::ImageView>& view, const std::string& path, platform::Size size,
                     FinishBlock block);

}  // namespace UIImageViewAssetImageView
