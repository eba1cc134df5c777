#include "app/live/KSForegroundLinkCheck.h"

#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSIPHelper.h"
#include "link/KSSocketServer.h"

bool KSForegroundLinkCheck::checkForConnect() {
    if (KSSocketServer::sharedSocketServer().isConnect()) return true;
    return KSCarCameraWiFiUtil::checkWetherCarCameraWifi() && KSIPHelper::deviceIPAdress().has_value();
}

void KSForegroundLinkCheck::start(std::function<void()> tick) {
    stop();
    timer_ = platform::RunLoop::main().every(platform::RunLoop::seconds(1.0), std::move(tick));
}

void KSForegroundLinkCheck::stop() {
    if (!timer_) return;
    platform::RunLoop::main().cancel(timer_);
    timer_ = 0;
}

KSForegroundLinkCheck::Tick KSForegroundLinkCheck::tick() {
    ++count_;
    // One tick is all the check waits: the camera is there now or the link has failed.
    return checkForConnect() ? Tick::Found : Tick::GaveUp;
}
