/*
 * Runs the album tab: three lists side by side in a paging container, one edit mode shared by
 * them, and the camera's mode change when the tab is entered or left. Title taps and swipes both
 * end in setSelectedViewControllerIndex, which keeps the offset, the segment, the delegates and
 * the edit button in step. Entering the tab sends a mode command, whose success requests the file
 * list; the list is announced by a notification, while failures empty the camera's files and
 * inform the first two pages. Controls exist only after viewDidLoad, so several entry points test
 * for them.
 */
#include "album/KSSegmentedViewController.h"

#include <algorithm>
#include <vector>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraHighlightVideoCollectionViewController.h"
#include "album/KSCarCameraLocalAlbumCollectionViewController.h"
#include "album/KSCarCameraLoopVideoCollectionViewController.h"
#include "app/AppDelegate.h"
#include "app/KSAppShellHooks.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/ui/QuickNoteView.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraConnection.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"

using namespace platform;

namespace {
// The error code of a refused mode change that sendCommand shows as a missing card; other codes
// take the general failure path, which looks at the socket first.
constexpr int kNoMemoryCard = -13;

std::shared_ptr<Window> appWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}

// Tests only that something is stored under the connect key, so a stored false counts as known
// too. Whether the link is up right now is a separate question, put to KSSocketServer.
bool cameraKnown() { return !KSUserDefaultsUtils::valueWithKey(KSCarCameraConnection::kIsConnectKey).is_null(); }

// Every progress overlay on the window fades out once (a fading one is still on the window, so
// hiding "the topmost until none is left" would never end).
void hideOverlays() {
    auto window = appWindow();
    if (!window) return;
    // The overlays are gathered first and hidden afterwards, so that one leaving the window cannot
    // disturb the walk over its subviews.
    std::vector<ProgressHUD*> huds;
    for (const auto& v : window->subviews())
        if (auto* hud = dynamic_cast<ProgressHUD*>(v.get())) huds.push_back(hud);
    for (auto* hud : huds) {
        hud->removeFromSuperViewOnHide = true;
        hud->hide(true);
    }
}
}  // namespace

// Lets the shell create and drive the album through plain ViewController references, which each
// hook casts back. If the cast fails on deselection, the end block still runs, so the caller gets
// its end either way.
void KSSegmentedViewController::installRootHooks() {
    auto& hooks = KSAppShellHooks::shared();
    hooks.album = [] { return std::make_shared<KSSegmentedViewController>(); };
    hooks.albumSelected = [](ViewController& album) {
        if (auto* root = dynamic_cast<KSSegmentedViewController*>(&album)) root->tabBarControllerSelectSegment();
    };
    hooks.albumDeselected = [](ViewController& album, std::function<void()> end) {
        if (auto* root = dynamic_cast<KSSegmentedViewController*>(&album))
            root->tabBarControllerDeselectSegmentWithEndBlock(std::move(end));
        else if (end)
            end();
    };
    KSAppShellHooks::shared().resetDownloadedMedia = [] { KSAlbumDownloadManger::shareAlbumDownloadManager().removeDownloadedMediaInfo(); };
}

// The observer was registered under this raw pointer, so it has to go before the address becomes
// invalid.
KSSegmentedViewController::~KSSegmentedViewController() {
    NotificationCenter::defaultCenter().removeObserver(this, KSAlbumFileManger::kFileListDidChangeNotification);
}

void KSSegmentedViewController::viewDidLoad() {
    KSTabBaseViewController::viewDidLoad();
    // shared_from_this needs an owning shared_ptr, which exists here but not yet in a constructor;
    // the parts built below take it as their delegate or keep it weakly.
    auto self = std::dynamic_pointer_cast<KSSegmentedViewController>(shared_from_this());
    KSHTTPCommandSever::shareHttpSever().setDataSource(self);
    buildSegmentedControl(self);
    buildPages(self);
    buildEditBars(self);
}

// The title's three segments, one a page.
void KSSegmentedViewController::buildSegmentedControl(const std::shared_ptr<KSSegmentedViewController>& self) {
    const Size screen = Screen::bounds();
    // The screen owns the control and the control owns its action, so a strong capture would keep
    // both alive for good.
    std::weak_ptr<KSSegmentedViewController> weak = self;
    segmentedControl_ = std::make_shared<SegmentedControl>(
        std::vector<std::string>{Localization::string("album_emergency"), Localization::string("album_trip"),
                                 Localization::string("album_local")});
    // The width scales with the screen: 240 points on one 414 wide, about 217 on one 375 wide. The
    // label of edit mode uses the same size, so the two titles swap without a jump.
    segmentedControl_->setFrame({0, 0, screen.width * 240 / 414, 30});
    segmentedControl_->setBackgroundColor(Color::clearColor());
    segmentedControl_->setTintColor(Color::clearColor());
    segmentedControl_->setTitleTextAttributes(Color::rgb255(160, 161, 162), Font::systemFont(16), StateNormal);
    segmentedControl_->setTitleTextAttributes(Color::rgb255(29, 73, 123), Font::systemFont(16), StateSelected);
    segmentedControl_->setSelectedSegmentIndex(0);
    segmentedControl_->setAccessibilityIdentifier("album-segments");
    // Each segment answers to its own accessibility identifier ("album-segment-<index>"); the
    // marks take no touches, so a tap on one reaches the control at that segment.
    const double segmentWidth = segmentedControl_->bounds().width() / 3;
    for (int i = 0; i < 3; ++i) {
        auto mark = std::make_shared<View>(Rect(segmentWidth * i, 0, segmentWidth, 30));
        mark->setUserInteractionEnabled(false);
        mark->setAccessibilityIdentifier("album-segment-" + std::to_string(i));
        segmentedControl_->addSubview(mark);
    }
    segmentedControl_->addAction(ValueChanged, [weak](Control& c) {
        if (auto s = weak.lock()) s->setSelectedViewControllerIndex(static_cast<SegmentedControl&>(c).selectedSegmentIndex());
    });
    navigationItem().setTitleView(segmentedControl_);
}

// The paging container with the emergency, trip and local pages side by side.
void KSSegmentedViewController::buildPages(const std::shared_ptr<KSSegmentedViewController>& self) {
    std::weak_ptr<KSSegmentedViewController> weak = self;
    container_ = std::make_shared<ScrollView>(view().bounds());
    container_->pagingEnabled = true;
    container_->showsHorizontalScrollIndicator = false;
    container_->showsVerticalScrollIndicator = false;
    container_->delegate = self;
    container_->setAccessibilityIdentifier("album-pages");
    view().addSubview(container_);

    // Observed before the pages observe it: the overlays go before the pages show the list.
    NotificationCenter::defaultCenter().addObserver(this, KSAlbumFileManger::kFileListDidChangeNotification,
                                                    [weak](const Notification&) {
                                                        if (auto s = weak.lock()) s->fileListDidChange();
                                                    });
    auto emergency = std::make_shared<KSCarCameraHighlightVideoCollectionViewController>();
    auto trip = std::make_shared<KSCarCameraLoopVideoCollectionViewController>();
    auto local = std::make_shared<KSCarCameraLocalAlbumCollectionViewController>();
    pages_ = {emergency, trip, local};
    // Only the first page gets the delegate here; setSelectedViewControllerIndex later hands it
    // from page to page.
    emergency->setDelegate(self);
    for (auto& page : pages_) {
        container_->addSubview(page->viewPtr());
        addChildViewController(page);
    }
    layoutPages();
}

// Edit mode's bars, built once.
void KSSegmentedViewController::buildEditBars(const std::shared_ptr<KSSegmentedViewController>& self) {
    const Size screen = Screen::bounds();
    std::weak_ptr<KSSegmentedViewController> weak = self;
    auto edit = std::make_shared<Button>(ButtonType::Custom);
    edit->setImage(Picture::named("camera_loop_video_edit_nor"));
    edit->setImage(Picture::named("camera_loop_video_edit_pre"), StateHighlighted);
    if (auto picture = Picture::named("camera_loop_video_edit_nor")) edit->setFrame({Point{}, picture->size()});
    edit->setAccessibilityIdentifier("album-edit");
    edit->addAction(TouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->onCmposeButton();
    });
    composeItem_ = BarButtonItem::withCustomView(edit);
    // Stays off until a page reports files through enableComposeItem or a page switch finds some
    // with isHaveFile.
    composeItem_->setEnabled(false);
    cancelItem_ = BarButtonItem::withTitle(Localization::string("app_cancel"), [weak] {
        if (auto s = weak.lock()) s->onCancelButton();
    });
    selectAllItem_ = BarButtonItem::withTitle(Localization::string("album_select_all"), [weak] {
        if (auto s = weak.lock()) s->onSelectAllButton();
    });
    deselectAllItem_ = BarButtonItem::withTitle(Localization::string("albubm_deselect_all"), [weak] {
        if (auto s = weak.lock()) s->onDeselectAllButton();
    });
    selectIndicatorLabel_ = std::make_shared<Label>(Rect(0, 0, screen.width * 240 / 414, 30));
    selectIndicatorLabel_->setTextAlignment(TextAlignment::Center);
    selectIndicatorLabel_->setTextColor(Color::rgb255(160, 162, 162));
    selectIndicatorLabel_->setText(Localization::string("album_select_file"));
    selectIndicatorLabel_->setAccessibilityIdentifier("album-select-label");
    // Placed by screen coordinates because onCmposeButton adds it to the window and not to this
    // view; until then it has no parent.
    editView_ = std::make_shared<View>(Rect(0, screen.height - 49, screen.width, 49));
    editView_->setBackgroundColor(Color::rgb255(243, 243, 243));
    editView_->setAccessibilityIdentifier("album-edit-bar");
    deleteButton_ = std::make_shared<Button>(ButtonType::Custom, Rect((screen.width - 49) / 2, 0, 49, 49));
    deleteButton_->setImage(Picture::named("camera_loop_delete_normal"));
    deleteButton_->setImage(Picture::named("camera_loop_delete_select"), StateHighlighted);
    deleteButton_->setImage(Picture::named("camera_loop_delete_dis"), StateDisabled);
    // Off at first and again after each edit; a page turns it on through enableDeleteButton.
    deleteButton_->setEnabled(false);
    deleteButton_->setAccessibilityIdentifier("album-delete");
    deleteButton_->addAction(TouchUpInside, [weak](Control&) {
        if (auto s = weak.lock()) s->onDeleteButton();
    });
    editView_->addSubview(deleteButton_);
    navigationItem().setRightBarButtonItem(composeItem_);
}

void KSSegmentedViewController::viewWillAppear(bool animated) {
    KSTabBaseViewController::viewWillAppear(animated);
    // Selecting the current index again makes no appearance calls, but it ends edit mode, sets the
    // offset and delegates anew and refreshes the edit button.
    setSelectedViewControllerIndex(index_);
    applyBarLook();
    if (!KSSocketServer::sharedSocketServer().isConnected()) baseConnectCameraFailed();
}

// Only the selected page keeps its camera-event and network observers.
void KSSegmentedViewController::viewDidAppear(bool animated) {
    KSTabBaseViewController::viewDidAppear(animated);
    // The pages' own appearances came after this screen's and put the blue bar up.
    applyBarLook();
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (static_cast<int>(i) != index_) pages_[i]->viewWillDisappear(animated);
}

// The shared catalogue is emptied before the pages are told, so a page that reads it on the news
// finds no camera files there.
void KSSegmentedViewController::baseConnectCameraFailed() {
    KSAlbumFileManger::shareFileManager().removeAllObject();
    tellCameraPages([](KSCarCameraAlbumBaseCollectionViewController& p) { p.httpSeverGetFileFaild(); });
}

void KSSegmentedViewController::baseNetworkDidChange() {
    // With the local page in view a network change is ignored altogether, so an edit going on
    // there continues; on the two camera pages it is ended.
    if (index_ == 2) return;
    KSTabBaseViewController::baseNetworkDidChange();
    onCancelButton();
}

void KSSegmentedViewController::viewWillLayoutSubviews() {
    KSTabBaseViewController::viewWillLayoutSubviews();
    layoutPages();
}

// Runs once when the pages are built and again at each layout, to follow a changed width. At 414
// wide the content is 1242 wide and the pages start at 0, 414 and 828. A layout that comes before
// the container exists does nothing.
void KSSegmentedViewController::layoutPages() {
    if (!container_) return;
    const Rect b = view().bounds();
    container_->setFrame(b);
    container_->setContentSize({b.width() * static_cast<double>(pages_.size()), b.height()});
    for (std::size_t i = 0; i < pages_.size(); ++i)
        pages_[i]->view().setFrame({b.width() * static_cast<double>(i), 0, b.width(), b.height()});
}

// Null while the pages are not built or the index lies outside them, which is why callers test the
// result.
KSCarCameraAlbumBaseCollectionViewController* KSSegmentedViewController::selectedPage() const {
    return index_ >= 0 && index_ < static_cast<int>(pages_.size()) ? pages_[index_].get() : nullptr;
}

KSCarCameraHighlightVideoCollectionViewController* KSSegmentedViewController::emergencyPage() const {
    return pages_.empty() ? nullptr : dynamic_cast<KSCarCameraHighlightVideoCollectionViewController*>(pages_[0].get());
}

KSCarCameraLoopVideoCollectionViewController* KSSegmentedViewController::tripPage() const {
    return pages_.size() < 2 ? nullptr : dynamic_cast<KSCarCameraLoopVideoCollectionViewController*>(pages_[1].get());
}

KSCarCameraLocalAlbumCollectionViewController* KSSegmentedViewController::localPage() const {
    return pages_.size() < 3 ? nullptr : dynamic_cast<KSCarCameraLocalAlbumCollectionViewController*>(pages_[2].get());
}

void KSSegmentedViewController::tellCameraPages(
    const std::function<void(KSCarCameraAlbumBaseCollectionViewController&)>& fn) {
    // The copy holds its own references, so the loop stays valid and the pages alive even if a
    // callback changes pages_. The bound of 2 leaves out the local page at index 2.
    const auto pages = pages_;
    for (std::size_t i = 0; i < pages.size() && i < 2; ++i) fn(*pages[i]);
}

// The trip page keeps a list of dates beside the shared catalogue; both are emptied together so
// that no date outlives its files.
void KSSegmentedViewController::forgetCameraFiles() {
    KSAlbumFileManger::shareFileManager().removeAllObject();
    if (auto* trip = tripPage()) trip->videoDateArray().clear();
}

// An index outside the pages, or a call before they are built, changes nothing. The old page loses
// its delegate while index_ still names it; once index_ is assigned, selectedPage gives the new
// page, and the old one is reached only through from.
void KSSegmentedViewController::setSelectedViewControllerIndex(int index) {
    if (pages_.empty() || index < 0 || index >= static_cast<int>(pages_.size())) return;
    const int from = index_;
    if (auto* old = selectedPage()) old->setDelegate({});
    index_ = index;
    onCancelButton();
    const double w = view().bounds().width();
    // Whether a tap or a swipe led here, both the offset and the segment are set, so the two
    // agree. At 414 wide, index 2 gives an offset of 828.
    container_->setContentOffset({index * w, 0});
    segmentedControl_->setSelectedSegmentIndex(index);
    auto page = pages_[index];
    // A page that does not implement the server's delegate interface leaves the server's current
    // delegate in place.
    if (auto client = std::dynamic_pointer_cast<KSHTTPCommandServerDelegate>(page))
        KSHTTPCommandSever::shareHttpSever().setDelegate(client);
    page->setDelegate(std::dynamic_pointer_cast<KSSegmentedViewController>(shared_from_this()));
    composeItem_->setEnabled(page->isHaveFile());
    // All pages stay in the container and a switch only scrolls it, so the disappearance and
    // appearance calls are made by hand. Choosing the current page again makes none.
    if (from != index) {
        pages_[from]->viewWillDisappear(true);
        page->viewWillAppear(true);
        // The page's own appearance puts the blue bar up; the tab keeps its light one.
        applyBarLook();
    }
}

// The navigation bar is shared and the last writer decides its look, so this has to run after
// whatever lets a page appear.
void KSSegmentedViewController::applyBarLook() {
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    if (auto* nav = navigationController()) nav->navigationBar().setBackgroundImage(Picture::named("root_navbar_bg"));
}

void KSSegmentedViewController::scrollViewDidEndDecelerating(ScrollView& scrollView) {
    // Only the paging container counts here; another scroll view's report must not change the
    // page.
    if (&scrollView != container_.get()) return;
    const double w = scrollView.bounds().width();
    // Before the container has a width, the division below would be by zero.
    if (w <= 0) return;
    // The cast drops the fraction: an offset of 828 at width 414 gives page 2. The clamp then
    // keeps an offset past either end on an existing page.
    int page = static_cast<int>(scrollView.contentOffset().x / w);
    page = std::clamp(page, 0, static_cast<int>(pages_.size()) - 1);
    if (page != index_) setSelectedViewControllerIndex(page);
}

// Borrows the title, both bar buttons and the tab bar's place for the edit; cancelSelectView gives
// them back, so a change made to one of the two methods needs its counterpart in the other. Paging
// is locked so that the selection stays with one page.
void KSSegmentedViewController::onCmposeButton() {
    auto* page = selectedPage();
    if (!page) return;
    editing_ = true;
    navigationItem().setRightBarButtonItem(selectAllItem_);
    navigationItem().setLeftBarButtonItem(cancelItem_);
    navigationItem().setTitleView(selectIndicatorLabel_);
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(true);
    if (auto window = appWindow()) window->addSubview(editView_);
    page->setComposingStatus(true, selectIndicatorLabel_);
    container_->setScrollEnabled(false);
}

void KSSegmentedViewController::onSelectAllButton() {
    if (auto* page = selectedPage()) page->selectAllItem();
    // Set after the page's call, so the button offers deselection even if the page reported its
    // selection through changeSelectItem meanwhile.
    navigationItem().setRightBarButtonItem(deselectAllItem_);
}

void KSSegmentedViewController::onDeselectAllButton() {
    if (auto* page = selectedPage()) page->deselectAllItem();
    navigationItem().setRightBarButtonItem(selectAllItem_);
}

// Besides the button, page switches, network changes and list requests come through here, so it
// may run with no edit open, or before viewDidLoad has made any bars.
void KSSegmentedViewController::onCancelButton() {
    if (!composeItem_) return;
    cancelSelectView();
    if (auto* page = selectedPage()) page->setComposingStatus(false, selectIndicatorLabel_);
}

// Restores this screen's bars without telling the page. Each step sets a fixed state instead of
// toggling one, so it can also run when no edit is open.
void KSSegmentedViewController::cancelSelectView() {
    editing_ = false;
    if (auto* tabs = tabBarController()) tabs->tabBar().setHidden(false);
    navigationItem().setRightBarButtonItem(composeItem_);
    navigationItem().setLeftBarButtonItem(nullptr);
    navigationItem().setTitleView(segmentedControl_);
    deleteButton_->setEnabled(false);
    container_->setScrollEnabled(true);
    editView_->removeFromSuperview();
    selectIndicatorLabel_->setText(Localization::string("album_select_file"));
}

void KSSegmentedViewController::onDeleteButton() {
    // Not onCancelButton, which would also tell the page that composing is over before it is asked
    // to delete its selection.
    cancelSelectView();
    if (auto* page = selectedPage()) page->deleteSelectedVideos();
}

void KSSegmentedViewController::enableDeleteButton(bool enable) {
    // The pages are connected before the edit bars are built, so a report can come while there is
    // no button yet.
    if (deleteButton_) deleteButton_->setEnabled(enable);
}

void KSSegmentedViewController::enableComposeItem(bool enable) {
    if (composeItem_) composeItem_->setEnabled(enable);
}

void KSSegmentedViewController::changeSelectItem(bool offerSelectAll) {
    // Outside edit mode the right button is the edit button, and a late report from a page must
    // not replace it.
    if (!editing_) return;
    navigationItem().setRightBarButtonItem(offerSelectAll ? selectAllItem_ : deselectAllItem_);
}

void KSSegmentedViewController::getAllFile() {
    // Edit mode ends first because the answer to the request can change the files that a selection
    // stands for.
    onCancelButton();
    KSAlbumFileManger::requestFileList();
}

void KSSegmentedViewController::tabBarControllerSelectSegment() {
    sendCommand();
    // The tab can be selected before its view has loaded; there is then no page to set, and
    // viewWillAppear does it later. A negative index, such as -1, becomes 0, the first page.
    if (segmentedControl_) setSelectedViewControllerIndex(std::max(0, segmentedControl_->selectedSegmentIndex()));
}

// Asks the camera for mode "2" and, once that succeeds, for the file list. With no camera known it
// sends nothing and reports the failure at once. The overlay shown while waiting outlasts the
// command's success: it goes when the list's notification arrives or a failure is handled.
void KSSegmentedViewController::sendCommand() {
    auto& server = KSHTTPCommandSever::shareHttpSever();
    server.setDataSource(std::dynamic_pointer_cast<KSSegmentedViewController>(shared_from_this()));
    if (!cameraKnown()) {
        httpSeverGetFileFaild(server);
        return;
    }
    if (auto window = appWindow()) ProgressHUD::showAddedTo(*window, true);
    tellCameraPages([](KSCarCameraAlbumBaseCollectionViewController& p) { p.hideErrorView(); });
    // The answer may come after the screen is gone, so the failure handler holds it weakly; the
    // success handler uses only a static call and needs no screen.
    auto weak = weakSelf(this);
    KSCarCameraCommand::commandModeChangeWithParm(
        "2", [](const nlohmann::json&) { KSAlbumFileManger::requestFileList(); },
        [weak](const Error& error) {
            auto self = weak.lock();
            if (!self) return;
            if (error.code == kNoMemoryCard)
                self->carCameraHaveNoSDCard();
            else
                self->httpSeverGetFileFaild(KSHTTPCommandSever::shareHttpSever());
        });
}

// Leaving sends mode "1" and holds endBlock back until the command succeeds or fails. The tab bar
// takes no touches in between, so no second tab change can be tapped while the answer is awaited.
// With no camera known, endBlock runs at once.
void KSSegmentedViewController::tabBarControllerDeselectSegmentWithEndBlock(std::function<void()> endBlock) {
    KSAlbumFileManger::shareFileManager().removeAllObject();
    if (!cameraKnown()) {
        if (endBlock) endBlock();
        return;
    }
    auto* tabs = tabBarController();
    std::weak_ptr<ViewController> weakTabs = tabs ? tabs->weak_from_this() : std::weak_ptr<ViewController>();
    if (tabs) tabs->tabBar().setUserInteractionEnabled(false);
    // The generic parameters let one lambda serve both callbacks, whose arguments differ, and
    // ignore what they bring. If the tab bar controller is gone by then, endBlock runs all the
    // same.
    auto done = [weakTabs, endBlock](auto&&...) {
        if (auto t = std::dynamic_pointer_cast<TabBarController>(weakTabs.lock())) t->tabBar().setUserInteractionEnabled(true);
        if (endBlock) endBlock();
    };
    KSCarCameraCommand::commandModeChangeWithParm("1", done, done);
}

// The files are dropped before the pages are told, so that none is left to list beside the
// missing-card message.
void KSSegmentedViewController::carCameraHaveNoSDCard() {
    forgetCameraFiles();
    hideOverlays();
    tellCameraPages([](KSCarCameraAlbumBaseCollectionViewController& p) { p.carCameraHaveNoSDCard(); });
}

// The camera's file list comes by the command client's reader path into the catalogue
// (KSAlbumFileManger::requestFileList), whose notification the pages observe; no answer of the
// delegate path is a list the album asked for.
void KSSegmentedViewController::httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json&) {}

void KSSegmentedViewController::fileListDidChange() {
    hideOverlays();
    // The list says which files an earlier version left partly downloaded.
    KSAlbumDownloadManger::shareAlbumDownloadManager().removeStalePartialFiles(
        KSAlbumFileManger::shareFileManager().allFiles());
    // The toast needs a stored false; a key that was never stored says nothing about the card and
    // shows nothing.
    if (!KSUserDefaultsUtils::valueWithKey(KSCarCameraCommand::kSDCardInsertedKey).is_null() &&
        !KSUserDefaultsUtils::boolValueWithKey(KSCarCameraCommand::kSDCardInsertedKey))
        if (auto window = appWindow()) QuickNoteView::toastInView(*window, Localization::string("app_check_sd_card"));
}

// Also called directly by sendCommand, for an unknown camera or a failed mode change. While the
// socket is connected the pages show the missing-card state, otherwise the failed-request one; the
// link is read once, so both pages show the same.
void KSSegmentedViewController::httpSeverGetFileFaild(KSHTTPCommandSever&) {
    forgetCameraFiles();
    hideOverlays();
    const bool linked = KSSocketServer::sharedSocketServer().isConnected();
    tellCameraPages([linked](KSCarCameraAlbumBaseCollectionViewController& p) {
        if (linked)
            p.carCameraHaveNoSDCard();
        else
            p.httpSeverGetFileFaild();
    });
}
