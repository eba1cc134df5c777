#include "app/KSBaseScreenLinkHooks.h"

#include "foundation/screens/DDBaseScreenHooks.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSHTTPCommandSever.h"

void KSBaseScreenLinkHooks::install() {
    DDBaseScreenHooks::setCameraWiFiCheck([] { return KSCarCameraWiFiUtil::checkWetherCarCameraWifi(); });
    DDBaseScreenHooks::setCameraDisconnect([] { KSHTTPCommandSever::shareHttpSever().setIsConnect(false); });
}
