/*
 * Builds the settings for a video export that lays one picture over the frames, and leaves the
 * rest of the job to startEdit in the base class. The base loads the input, then calls the lambda
 * given here with the video track it found, so render size, frame rate and picture position come
 * from the file itself.
 */
#include "album/KSMediaEditAddWaterMark.h"

#include <cmath>

platform::Rect KSMediaEditAddWaterMark::waterImageFrame(platform::Size naturalSize, platform::Size imageSize,
                                                        platform::Point offset) {
    // With a video 1080 high, an offset of (20, 30) and a picture 100 high, y is 1080 - 30 - 100 =
    // 950.
    return platform::Rect({offset.x, naturalSize.height - offset.y - imageSize.height}, imageSize);
}

void KSMediaEditAddWaterMark::editWithURL(const std::string& inURL, const std::string& outURL,
                                          const std::optional<platform::Image>& waterImage, platform::Point imageOffset,
                                          const std::string& /*waterTitle*/, double /*titleSize*/,
                                          platform::Point /*titleOffset*/, ProgressBlock progressBlock,
                                          ResultBlock completionHandler) {
    // Capturing by reference works because startEdit calls the lambda before it returns and
    // doesn't keep it.
    startEdit(inURL, outURL, std::move(progressBlock), std::move(completionHandler),
              [&](const platform::MovieAsset&, const platform::MovieAsset::Track& video) {
                  Settings s;
                  s.videoComposition.renderSize = video.naturalSize;
                  // A rate below 1 (unknown, or a variable rate the file states as 0) would divide by zero.
                  const auto rate = std::int32_t(std::trunc(video.nominalFrameRate));
                  // The fraction is dropped, so 29.97 gives 1/29 of a second per frame.
                  s.videoComposition.frameDuration = {1, rate >= 1 ? rate : 30};
                  // Without a picture the video is still re-encoded, just with no overlay.
                  if (waterImage && !waterImage->isEmpty()) {
                      platform::VideoComposition::Layer layer;
                      layer.contents = *waterImage;
                      layer.frame = waterImageFrame(video.naturalSize, waterImage->size(), imageOffset);
                      layer.opacity = 1.0;
                      s.videoComposition.overlayLayers.push_back(std::move(layer));
                  }
                  s.preset = platform::AssetExportSession::Preset::HighestQuality;
                  return s;
              });
}
