#include "foundation/screens/DDBaseScreenHooks.h"

#include <mutex>

#include "platform/ui/ViewController.h"

namespace {

struct Slots {
    DDBaseScreenHooks::Check wifi;
    DDBaseScreenHooks::Action disconnect;
    DDBaseScreenHooks::Check album;
    DDBaseScreenHooks::ScreenFactory settings;
};

std::mutex g_lock;
Slots g_slots;

// A copy of one slot, taken under the lock and called outside it.
template <class T>
T slot(T Slots::*member) {
    std::lock_guard lock(g_lock);
    return g_slots.*member;
}

template <class T>
void setSlot(T Slots::*member, T value) {
    std::lock_guard lock(g_lock);
    g_slots.*member = std::move(value);
}

}  // namespace

void DDBaseScreenHooks::setCameraWiFiCheck(Check check) { setSlot(&Slots::wifi, std::move(check)); }
void DDBaseScreenHooks::setCameraDisconnect(Action action) { setSlot(&Slots::disconnect, std::move(action)); }
void DDBaseScreenHooks::setAlbumAccessCheck(Check check) { setSlot(&Slots::album, std::move(check)); }
void DDBaseScreenHooks::setCameraSettingScreenFactory(ScreenFactory factory) {
    setSlot(&Slots::settings, std::move(factory));
}

void DDBaseScreenHooks::reset() {
    std::lock_guard lock(g_lock);
    g_slots = Slots{};
}

bool DDBaseScreenHooks::isOnCameraWiFi() {
    auto check = slot(&Slots::wifi);
    return check ? check() : true;
}

void DDBaseScreenHooks::markCameraDisconnected() {
    if (auto action = slot(&Slots::disconnect)) action();
}

bool DDBaseScreenHooks::albumHasAccessRights() {
    auto check = slot(&Slots::album);
    return check ? check() : true;
}

std::shared_ptr<platform::ViewController> DDBaseScreenHooks::makeCameraSettingScreen() {
    auto factory = slot(&Slots::settings);
    return factory ? factory() : nullptr;
}
