#pragma once
#include "foundation/screens/CollectionViewController.h"

// The common base of the album tab's pages: a grid of files.
class KSCarCameraAlbumBaseCollectionViewController : public CollectionViewController {};
