#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "album/KSCarCameraAlbumBaseCollectionViewControllerDelegate.h"
#include "foundation/screens/KSTabBaseViewController.h"
#include "link/KSHTTPCommandServerDataSource.h"
#include "platform/ui/BarItems.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"

class KSCarCameraAlbumBaseCollectionViewController;
class KSCarCameraHighlightVideoCollectionViewController;
class KSCarCameraLocalAlbumCollectionViewController;
class KSCarCameraLoopVideoCollectionViewController;

// The album tab's root screen (root of tab 1). The base's lost-link toast is not shown on it:
// the album shows the lost link in its own pages.
//
// The tab bar tells it when the tab is entered (the camera goes into playback mode and its
// file list is asked for) and left (the camera goes back into recording mode while the tab
// bar waits). It receives the camera's file list as the command client's data source.
//
// It hosts the album's three pages (emergency, trip, and what is kept on the phone) side by
// side in a paging container under a segmented control, and switches their edit mode with its
// bars.
class KSSegmentedViewController : public KSTabBaseViewController,
                                  public KSHTTPCommandServerDataSource,
                                  public KSCarCameraAlbumBaseCollectionViewControllerDelegate,
                                  public platform::ScrollViewDelegate {
public:

    // Makes this screen the root of the tab bar's album tab, lets the tab bar tell it when the
    // tab is entered and left, and lets the application delegate empty the downloader's list
    // of this run's downloads. The app calls it once at start-up.
    static void installRootHooks();

    bool showsLostLinkToast() const override { return false; }

    // The album tab was entered: fetch the file list.
    void tabBarControllerSelectSegment();
    // The album tab was left: with a known camera the tab bar stops taking touches until the
    // camera answers the switch back to recording mode; the block runs exactly once, at once
    // without a known camera.
    void tabBarControllerDeselectSegmentWithEndBlock(std::function<void()> endBlock);
    // Playback mode (3001 "2"), then the file list (3015); without a known camera the list
    // fails at once.
    void sendCommand();
    void carCameraHaveNoSDCard();

    void httpSeverGetFileSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    // The catalogue took a file list (its notification): overlays go, a missing card is told.
    void fileListDidChange();
    void httpSeverGetFileFaild(KSHTTPCommandSever& server) override;

    ~KSSegmentedViewController() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillLayoutSubviews() override;
    // The camera's event socket reported the link lost: the camera pages show no connection.
    void baseConnectCameraFailed() override;
    // Outside the local page: the base's reaction, and edit mode ends.
    void baseNetworkDidChange() override;

    void setSelectedViewControllerIndex(int index);
    int selectedIndex() const { return index_; }
    KSCarCameraAlbumBaseCollectionViewController* selectedPage() const;
    KSCarCameraHighlightVideoCollectionViewController* emergencyPage() const;
    KSCarCameraLoopVideoCollectionViewController* tripPage() const;
    KSCarCameraLocalAlbumCollectionViewController* localPage() const;
    platform::ScrollView* container() const { return container_.get(); }

    // Edit mode: the edit button, cancel, select all / deselect all, delete.
    void onCmposeButton();
    void onCancelButton();
    void onSelectAllButton();
    void onDeselectAllButton();
    void onDeleteButton();
    void cancelSelectView();
    bool isEditing() const { return editing_; }
    platform::Button* deleteButton() const { return deleteButton_.get(); }

    // What a page asks of this screen.
    void enableDeleteButton(bool enable) override;
    void enableComposeItem(bool enable) override;
    void changeSelectItem(bool offerSelectAll) override;
    void getAllFile() override;

    void scrollViewDidEndDecelerating(platform::ScrollView& scrollView) override;

private:
    // viewDidLoad's steps; self is this screen, for the weak references its actions keep.
    void buildSegmentedControl(const std::shared_ptr<KSSegmentedViewController>& self);
    void buildPages(const std::shared_ptr<KSSegmentedViewController>& self);
    void buildEditBars(const std::shared_ptr<KSSegmentedViewController>& self);
    void layoutPages();
    // Dark status-bar text over the light bar picture.
    void applyBarLook();
    // Tells the emergency and trip pages (the local page needs no camera).
    void tellCameraPages(const std::function<void(KSCarCameraAlbumBaseCollectionViewController&)>& fn);
    // Empties the catalogue and the trip page's days.
    void forgetCameraFiles();

    std::vector<std::shared_ptr<KSCarCameraAlbumBaseCollectionViewController>> pages_;
    int index_ = 0;
    bool editing_ = false;
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::ScrollView> container_;
    std::shared_ptr<platform::BarButtonItem> composeItem_, cancelItem_, selectAllItem_, deselectAllItem_;
    std::shared_ptr<platform::Label> selectIndicatorLabel_;
    std::shared_ptr<platform::View> editView_;
    std::shared_ptr<platform::Button> deleteButton_;
};
