#pragma once
#include "album/KSMediaEditBase.h"

// Re-encodes a video at 640 x 480 (the picture fitted inside, its aspect kept) with a lowered
// frame rate: 15 pictures a second for a clip longer than 20 s, otherwise 20. Main thread only.
class KSMediaEditResizePixel : public KSMediaEditBase {
public:
    void editWithURL(const std::string& inURL, const std::string& outURL, ProgressBlock progressBlock,
                     ResultBlock completionHandler);
};
