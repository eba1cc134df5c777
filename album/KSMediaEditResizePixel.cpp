/*
 * Supplies only the settings in which this edit differs; checking the source, exporting, reporting
 * progress and ending the job are left to startEdit.
 */
#include "album/KSMediaEditResizePixel.h"

void KSMediaEditResizePixel::editWithURL(const std::string& inURL, const std::string& outURL,
                                         ProgressBlock progressBlock, ResultBlock completionHandler) {
    startEdit(inURL, outURL, std::move(progressBlock), std::move(completionHandler),
              [](const platform::MovieAsset& asset, const platform::MovieAsset::Track& video) {
                  Settings s;
                  s.videoComposition.renderSize = video.naturalSize;
                  // The test is strict: a clip of exactly 20.0 s still gets 20.
                  s.videoComposition.frameDuration = {1, asset.duration() > 20.0 ? 15 : 20};
                  s.preset = platform::AssetExportSession::Preset::Preset640x480;
                  return s;
              });
}
