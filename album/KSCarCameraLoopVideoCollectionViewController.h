#pragma once
#include "album/KSCarCameraAlbumBaseCollectionViewController.h"

// The album's trip page: the camera's loop videos by day. Camera-bound.
class KSCarCameraLoopVideoCollectionViewController : public KSCarCameraAlbumBaseCollectionViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
};
