#pragma once
#include "album/KSCarCameraAlbumBaseCollectionViewController.h"

// The album's emergency page: the camera's emergency videos and photos. Camera-bound.
class KSCarCameraHighlightVideoCollectionViewController : public KSCarCameraAlbumBaseCollectionViewController {
public:
    bool isCameraBoundScreen() const override { return true; }
};
