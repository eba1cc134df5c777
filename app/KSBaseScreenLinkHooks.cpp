/*
 * Connects the base screens to the camera link through two hook slots: a Wi-Fi check and a
 * disconnect that clears the connection flag.
 */
#include "app/KSBaseScreenLinkHooks.h"

#include "foundation/screens/DDBaseScreenHooks.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSHTTPCommandSever.h"

void KSBaseScreenLinkHooks::install() {
    DDBaseScreenHooks::shared().cameraWiFiCheck = [] { return KSCarCameraWiFiUtil::checkWetherCarCameraWifi(); };
    DDBaseScreenHooks::shared().cameraDisconnect = [] { KSHTTPCommandSever::shareHttpSever().setIsConnect(false); };
}
