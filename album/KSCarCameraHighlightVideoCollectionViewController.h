#pragma once
#include <memory>
#include <vector>

#include "album/KSCarCameraAlbumBaseCollectionViewController.h"
#include "link/KSHTTPCommandServerDelegate.h"

// The album's emergency page: the camera's emergency videos and photos together in a
// two-column grid, newest first. In edit mode taps select files, and delete removes them on
// the camera (one protected-file removal per file, all at once), then, once the camera answered
// every one, asks for the list again. Camera-bound.
class KSCarCameraHighlightVideoCollectionViewController : public KSCarCameraAlbumBaseCollectionViewController,
                                                          public KSHTTPCommandServerDelegate {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;

    bool isCameraBoundScreen() const override { return true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData() override;
    void refreshAction() override;
    void setComposingStatus(bool composing, std::shared_ptr<platform::Label> detailLabel) override;
    void selectAllItem() override;
    void deselectAllItem() override;
    void deleteSelectedVideos() override;
    void fileListDidChange() override;


    void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpRequestFaild(KSHTTPCommandSever& server, long errorType) override;

    // Grid.
    int numberOfSections(platform::CollectionView&) override;
    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath ip) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::EdgeInsets> insetForSection(platform::CollectionView&, int) override;
    std::optional<double> minimumLineSpacingForSection(platform::CollectionView&, int) override { return 2.0; }
    std::optional<double> minimumInteritemSpacingForSection(platform::CollectionView&, int) override { return 2.0; }
    void didSelectItem(platform::CollectionView&, platform::IndexPath ip) override;
    void didDeselectItem(platform::CollectionView&, platform::IndexPath ip) override;

    const std::vector<Video>& mediaArray() const { return mediaArray_; }
    const std::vector<Video>& deletaArray() const { return deletaArray_; }

    // Emergency videos and photos in display order: by camera time, then display time, then
    // type, each newest (highest) first.
    static std::vector<Video> sortedMedia(std::vector<Video> media);

private:
    void deleteNow();

    std::vector<Video> mediaArray_;
    std::vector<Video> deletaArray_;
};
