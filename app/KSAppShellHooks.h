#pragma once
#include <functional>
#include <memory>

#include "platform/HookSlots.h"

namespace platform {
class ViewController;
}

// What the app shell (the tab bar and the app delegate) needs from the folders above it: the
// square, album, settings and shop roots, the album's reactions to its tab being entered and
// left, and the album downloader's reset. Each folder's root class fills its slots at start-up;
// a root whose slot is empty is a plain placeholder screen, an empty action does nothing.
struct KSAppShellHooks : platform::HookSlots<KSAppShellHooks> {
    using RootFactory = std::function<std::shared_ptr<platform::ViewController>()>;
    RootFactory square;
    RootFactory album;
    RootFactory setting;
    RootFactory mall;
    // The album tab was entered (the album root is passed).
    std::function<void(platform::ViewController& album)> albumSelected;
    // The album tab was left: the album switches the camera back, then runs the block once.
    std::function<void(platform::ViewController& album, std::function<void()> end)> albumDeselected;
    // The album's downloader forgets this run's downloads (after a reachability change).
    std::function<void()> resetDownloadedMedia;
};
