#pragma once
#include <optional>

#include "album/KSMediaEditBase.h"
#include "platform/Geometry.h"
#include "platform/Image.h"

// Re-encodes a video in the highest quality with a picture laid over it: the picture at its own
// size, `imageOffset` from the top left of the video (the layer's origin is the bottom left, so
// its frame is (x, height - y - image height)). The title, its size and offset are taken and
// not drawn. The video keeps its size and its whole-number frame rate; a file that states no
// rate (or one below 1) is drawn at 30 pictures a second. Main thread only.
class KSMediaEditAddWaterMark : public KSMediaEditBase {
public:
    void editWithURL(const std::string& inURL, const std::string& outURL, const std::optional<platform::Image>& waterImage,
                     platform::Point imageOffset, const std::string& waterTitle, double titleSize,
                     platform::Point titleOffset, ProgressBlock progressBlock, ResultBlock completionHandler);

    // The picture's layer frame over a video of `naturalSize` (layer space: origin bottom left).
    static platform::Rect waterImageFrame(platform::Size naturalSize, platform::Size imageSize, platform::Point offset);
};
