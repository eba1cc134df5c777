#pragma once
#include <memory>
#include <string>
#include <vector>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraAlbumBaseCollectionViewController.h"
#include "link/KSHTTPCommandServerDelegate.h"

// The album's trip page: the camera's loop videos in a three-column grid, one section per
// day, newest day first. In edit mode taps mark files; delete removes the marked files on the
// camera one after another, each after the answer to the one before, taking each off the page
// as the camera confirms it. Camera-bound.
class KSCarCameraLoopVideoCollectionViewController : public KSCarCameraAlbumBaseCollectionViewController,
                                                     public KSHTTPCommandServerDelegate {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;

    bool isCameraBoundScreen() const override { return true; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void reloadData() override;
    void refreshAction() override;
    void setComposingStatus(bool composing, std::shared_ptr<platform::Label> detailLabel) override;
    void selectAllItem() override { groupItemIsSelect(true); }
    void deselectAllItem() override { groupItemIsSelect(false); }
    void deleteSelectedVideos() override;
    void fileListDidChange() override;
    void httpSeverGetFileFaild() override;
    void carCameraHaveNoSDCard() override;

    void selectLoopVideoFileWithIndex(platform::IndexPath ip);
    void groupItemIsSelect(bool select);
    void changeTitleOfNavBar();

    void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpRequestFaild(KSHTTPCommandSever& server, long errorType) override;

    // Grid.
    int numberOfSections(platform::CollectionView&) override;
    int numberOfItems(platform::CollectionView&, int section) override;
    std::shared_ptr<platform::CollectionViewCell> cellForItem(platform::CollectionView&, platform::IndexPath ip) override;
    std::shared_ptr<platform::CollectionReusableView> viewForSupplementaryElement(platform::CollectionView&,
                                                                                  const std::string& kind,
                                                                                  platform::IndexPath ip) override;
    std::optional<platform::Size> sizeForItem(platform::CollectionView&, platform::IndexPath) override;
    std::optional<platform::EdgeInsets> insetForSection(platform::CollectionView&, int) override;
    std::optional<double> minimumLineSpacingForSection(platform::CollectionView&, int) override { return 1.0; }
    std::optional<double> minimumInteritemSpacingForSection(platform::CollectionView&, int) override { return 1.0; }
    std::optional<platform::Size> referenceSizeForHeader(platform::CollectionView&, int) override;
    void didSelectItem(platform::CollectionView&, platform::IndexPath ip) override;

    std::vector<std::string>& videoDateArray() { return videoDateArray_; }
    // Day texts newest first: by the date after the weekday, digit runs compared as numbers.
    static std::vector<std::string> sortedDays(std::vector<std::string> days);
    Video recordAt(platform::IndexPath ip) const;

private:
    void sendNextRemoval();

    std::vector<std::string> videoDateArray_;
    // The catalogue's own day groups (changes made here change the catalogue).
    KSAlbumFileManger::DayGroups* videoList_ = nullptr;
};
