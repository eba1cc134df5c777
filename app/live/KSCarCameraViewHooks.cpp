/*
 * Holds one hooks object, built on first use; reset() empties it in place.
 */
#include "app/live/KSCarCameraViewHooks.h"

KSCarCameraViewHooks& KSCarCameraViewHooks::shared() {
    static KSCarCameraViewHooks hooks;
    return hooks;
}

void KSCarCameraViewHooks::reset() { shared() = KSCarCameraViewHooks{}; }
