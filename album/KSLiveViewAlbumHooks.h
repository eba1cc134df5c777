#pragma once

// Fills in what the live view asks of the album: the photo detail screen of a saved snapshot
// and saving a snapshot into the app's album. The app calls it at start-up.
class KSLiveViewAlbumHooks {
public:
    static void install();
};
