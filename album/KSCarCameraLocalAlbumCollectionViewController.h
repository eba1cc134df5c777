#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "album/KSCarCameraAlbumBaseCollectionViewController.h"
#include "album/KSLocalAlbumMedia.h"

namespace platform {
class ViewController;
}

// The album's local page: everything the app put on the phone, in a two-column grid, newest
// first: the items of the app's album in the photo library and the videos kept in the app's
// folder Documents/"videoFile". It follows changes of the library and of that folder by
// itself, opens a photo in the photo detail and a video in the local video detail, and in the
// tab's edit mode selects items and deletes them; a change of the library or the folder that
// comes in meanwhile keeps the items still listed selected. It never talks to the camera.
class KSCarCameraLocalAlbumCollectionViewController : public KSCarCameraAlbumBaseCollectionViewController {
public:
    using Media = std::shared_ptr<KSLocalAlbumMedia>;

    // The app's video folder Documents/videoFile and the folder of long share pictures.
    static std::string videoFolder();
    static std::string shareImageFolder();

    ~KSCarCameraLocalAlbumCollectionViewController() override;

    void viewDidLoad() override;

    // The names of the entries of the video folder, as the file system lists them.
    static std::vector<std::string> sendBoxVideos();
    void sortMediaAndReloadData();
    void initData();
    void recvAlbumChangeNotification();
    void recvSendboxChangeNotification();
    void setComposingStatus(bool composing, std::shared_ptr<platform::Label> detailLabel) override;
    void selectAllItem() override;
    void deselectAllItem() override;
    void deleteSelectedVideos() override;

    int numberOfSections(platform::CollectionView&) override;
    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath ip) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::EdgeInsets> insetForSection(platform::CollectionView&, int) override;
    std::optional<double> minimumLineSpacingForSection(platform::CollectionView&, int) override { return 2.0; }
    std::optional<double> minimumInteritemSpacingForSection(platform::CollectionView&, int) override { return 2.0; }
    void didSelectItem(platform::CollectionView&, platform::IndexPath ip) override;
    void didDeselectItem(platform::CollectionView&, platform::IndexPath ip) override;

    const std::vector<Media>& mediaArray() const { return mediaArray_; }

private:
    platform::Size itemSize() const;
    Media recordForAsset(const platform::PhotoAsset& asset) const;
    Media recordForFile(const std::string& name) const;
    void showLibraryListing(const std::vector<platform::PhotoAsset>& assets);
    // Makes the list the page's, sorted and shown; in edit mode the chosen records still listed
    // stay selected.
    void takeList(std::vector<Media> list);
    void sortAndShow(const std::vector<Media>& chosen);
    // The records of the selected items, and selecting again those still listed (edit mode).
    std::vector<Media> selectedRecords() const;
    void reselect(const std::vector<Media>& records);
    static void removeFolderFiles(const std::vector<std::string>& paths);

    std::vector<Media> mediaArray_;
    std::mutex lock_;
};
