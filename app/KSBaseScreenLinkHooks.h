#pragma once

// Fills in what the base screens (UI kit) ask of the camera link: whether the phone is on the
// camera's Wi-Fi, and giving the camera up when its link is lost. The app calls it at start-up.
class KSBaseScreenLinkHooks {
public:
    static void install();
};
