#pragma once
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "album/KSAlbumErrorView.h"
#include "album/KSCarCameraAlbumBaseCollectionViewControllerDelegate.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/screens/CollectionViewController.h"
#include "platform/ui/Label.h"
#include "platform/ui/ProgressHUD.h"

class KSHTTPCommandSever;
namespace platform {
class Window;
}

// The common base of the album tab's pages: a grid of files with a full-page placeholder for
// "no file" and "no connection", the edit mode the tab root switches, and a progress overlay
// on the window for long camera operations.
class KSCarCameraAlbumBaseCollectionViewController : public CollectionViewController {
public:
    ~KSCarCameraAlbumBaseCollectionViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillLayoutSubviews() override;

    virtual void reloadData();
    // 0 no file, 1 no connection, 2 no local file: shows the placeholder of that type.
    void setAlbumErrorType(std::int64_t type);
    void hideErrorView();
    KSAlbumErrorView* errorAlertView() const { return errorAlertView_.get(); }

    // Edit mode on or off, with the tab root's title label that shows the selection count.
    virtual void setComposingStatus(bool composing, std::shared_ptr<platform::Label> detailLabel);
    bool isComposing() const { return isComposing_; }
    void setIsHaveFile(bool have);
    bool isHaveFile() const { return isHaveFile_; }
    void setIsSelectedFile(bool selected);
    bool isSelectedFile() const { return isSelectedFile_; }
    platform::Label* selectDetailLabel() const { return selectDetailLabel_.get(); }

    // The overlay over the application's first window; twice in a row keeps one.
    void showWaiting();
    void hideWaiting();

    virtual void selectAllItem() {}
    virtual void deselectAllItem() {}
    virtual void deleteSelectedVideos() { isComposing_ = false; }
    virtual void downloadSelectedVideos() { isComposing_ = false; }

    virtual void carCameraHaveNoSDCard();
    virtual void httpSeverGetFileFaild();
    // The catalogue took a new file list from the camera (its notification, which a camera
    // page observes).
    virtual void fileListDidChange();

    void setDelegate(std::weak_ptr<KSCarCameraAlbumBaseCollectionViewControllerDelegate> d) { delegate_ = std::move(d); }
    std::shared_ptr<KSCarCameraAlbumBaseCollectionViewControllerDelegate> delegate() const { return delegate_.lock(); }

    // The records a page works through (the trip page's deletion queue); emptied when edit
    // mode ends.
    std::vector<std::shared_ptr<KSCarCameraVideo>>& selectedVideos() { return selectedVideos_; }
    // Clears the grid's selection without animation (edit mode ended or its files went).
    void cancelAllSelected();

protected:
    // A camera page: from now on fileListDidChange follows the catalogue's notification.
    void observeFileList();
    // A localized format with one count in it ("%d", "%ld", "%lu" or "%@").
    static std::string withCount(const std::string& format, std::size_t n);
    // The application delegate's window, where the pages put their sheets and toasts.
    static std::shared_ptr<platform::Window> keyWindow();
    // Edit mode's line over the grid: how many files are selected, or the prompt to select.
    void showSelectedCount(std::size_t n);
    // The same for a page whose grid keeps the selection.
    void updateTitle();
    // A grid selection grew or shrank in edit mode: the line, and the album tab told whether
    // everything is selected now (its select-all button turns).
    void gridSelectionChanged(bool added);

    bool isComposing_ = false;

private:
    std::shared_ptr<KSAlbumErrorView> errorAlertView_;
    std::vector<std::shared_ptr<KSCarCameraVideo>> selectedVideos_;
    bool isHaveFile_ = false;
    bool isSelectedFile_ = false;
    std::shared_ptr<platform::Label> selectDetailLabel_;
    std::shared_ptr<platform::ProgressHUD> hud_;
    std::weak_ptr<KSCarCameraAlbumBaseCollectionViewControllerDelegate> delegate_;
};
