#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/Picture.h"

// The long share picture of a camera video and the copy of it the app keeps: the video's
// frames redrawn 640 wide and stacked over a label picture, and its full-quality copy in
// Documents/shareVideoImage under the file name of the library item that stands for it in the
// phone's photo library (the first frame). The photo detail shows that copy for the item and
// deletes it with the item. Main thread only; the library reports on the main loop.
class KSShareLongPicture {
public:
    static constexpr const char* kFolder = "shareVideoImage";
    using Kept = std::function<void(const platform::PhotoAsset& asset)>;

    // The picture's size in points for frames (and a label) redrawn 640 wide.
    static platform::Size mixedImageSize(const std::vector<platform::Size>& frames, std::optional<platform::Size> label);
    // The frames redrawn 640 wide, then the label, on RGB(28, 28, 28) with a margin of 6 and 4.5
    // between pictures; nothing for no frames. A missing label is left out.
    static platform::PicturePtr mixImages(const std::vector<platform::PicturePtr>& frames, platform::PicturePtr label);

    // The first frame into the app's album of the library, then the picture's copy under the
    // library item's name (PNG when the name ends in "PNG", else JPEG of quality 1). `kept` runs
    // once both are written; a failure is only logged. Nothing without both pictures.
    static void keep(platform::PicturePtr firstFrame, platform::PicturePtr picture, Kept kept);
    // Documents/shareVideoImage/<the last part of the library item's file name>; empty for a
    // name with no usable last part ("", ".", "..", a trailing slash), which has no copy.
    static std::string copyPath(const std::string& libraryFileName);
    // Whether the copy kept for a library item exists.
    static bool hasCopy(const std::string& libraryFileName);
    // The copy kept for a library item, when there is one.
    static platform::PicturePtr keptCopy(const std::string& libraryFileName);
    static void removeCopy(const std::string& libraryFileName);
};
