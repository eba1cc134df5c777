#pragma once

// What an album page asks of the album tab root.
class KSCarCameraAlbumBaseCollectionViewControllerDelegate {
public:
    virtual ~KSCarCameraAlbumBaseCollectionViewControllerDelegate() = default;
    // Enable the edit bar's delete button.
    virtual void enableDeleteButton(bool enable) = 0;
    // Enable the navigation bar's right item (the edit button).
    virtual void enableComposeItem(bool enable) = 0;
    // true: offer select all; false: offer deselect all.
    virtual void changeSelectItem(bool offerSelectAll) = 0;
    // Leave edit mode and fetch the camera's file list again.
    virtual void getAllFile() = 0;
};
