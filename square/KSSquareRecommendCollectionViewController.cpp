/*
 * Shows a two-column grid of categories under a banner carousel that sits in the grid's header. A
 * load takes the request or the stored copy, and both pass through fill, which replaces the banner
 * and category lists together. A later main-loop turn rebuilds the carousel and then reloads the
 * grid, whose header callback takes the carousel in. Banner taps come back as an index into the
 * banner list, and category taps come back with the cell and its record. A one-time picture over
 * the whole window is handled here too.
 */
#include "square/KSSquareRecommendCollectionViewController.h"

#include "foundation/ui/QuickNoteView.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "foundation/UIDeviceDeviceInfo.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "square/KSCarCameraNetworkVideoDetailViewController.h"
#include "square/KSRecommendDetailViewController.h"
#include "square/KSRecommendSquareCollectionCell.h"
#include "square/KSScrollPagingView.h"
#include "square/KSSquareErrorView.h"
#include "square/KSSquareFeed.h"
#include "square/KSSquareSegmentedViewController.h"

using namespace platform;

namespace {
// Full width at 16:9, so 320 wide gives 180 high. The header sizes use the same formula, and the
// two must stay equal for the carousel to fill its header exactly.
Rect carouselFrame() { return Rect(0, 0, Screen::bounds().width, Screen::bounds().width * 9 / 16); }
}  // namespace

void KSSquareRecommendCollectionViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    const Size screen = Screen::bounds();
    const double w = screen.width;
    CollectionViewFlowLayout layout;
    layout.minimumInteritemSpacing = 1;
    layout.minimumLineSpacing = 1;
    layout.sectionInset = EdgeInsets{10, 0, 0, 0};
    layout.headerReferenceSize = Size{w, w * 9 / 16};
    // Two cells and the 1-point gap fill the width: at 320 each cell is 159.5 wide and about 89.7
    // high. The cell factory below and sizeForItem repeat this formula, so change all three
    // together.
    layout.itemSize = Size{(w - 1) / 2, ((w - 1) / 2) * 9 / 16};
    auto grid = make<CollectionView>(Rect(0, 0, w, screen.height - TabBar::Height), layout);
    grid->registerCell(KSRecommendSquareCollectionCell::kIdentifier, [] {
        return std::make_shared<KSRecommendSquareCollectionCell>(
            Rect(0, 0, (Screen::bounds().width - 1) / 2, ((Screen::bounds().width - 1) / 2) * 9 / 16));
    });
    // The header is a plain container; viewForSupplementaryElement puts the carousel into it.
    grid->registerSupplementaryView("header", kHeaderIdentifier, [] { return std::make_shared<CollectionReusableView>(); });
    grid->setAccessibilityIdentifier("recommend-grid");
    setCollectionView(grid);
    setIsEnableHeaderRefresh(true);
    squareErrorView_ = std::make_shared<KSSquareErrorView>();
    squareErrorView_->setFrame(Rect(0, 0, w, screen.height));
    squareErrorView_->setHidden(true);
    view().addSubview(squareErrorView_);
    // Comes last because an offline load without a stored copy shows the error view at once, and a
    // load that succeeds reloads the grid; both must exist by now.
    loadDataFormInternet();
}

void KSSquareRecommendCollectionViewController::viewWillLayoutSubviews() {
    CollectionViewController::viewWillLayoutSubviews();  // the list fills the page
    if (auto* list = collectionView()) list->setFrame(KSSquareSegmentedViewController::pageListFrame());
}

void KSSquareRecommendCollectionViewController::viewWillAppear(bool animated) {
    CollectionViewController::viewWillAppear(animated);
    Application::shared().setStatusBarStyle(StatusBarStyle::Default, false);
    // The carousel is first created by a finished load, so it may be missing on the first
    // appearance.
    if (scrollPagingView_) scrollPagingView_->setFrame(carouselFrame());
    if (auto* grid = collectionView()) {
        grid->setFrame(KSSquareSegmentedViewController::pageListFrame());
        grid->reloadData();
    }
}

void KSSquareRecommendCollectionViewController::refreshAction() {
    CollectionViewController::refreshAction();
    startLoadAllData();
}

void KSSquareRecommendCollectionViewController::loadDataFormInternet() {
    // Loads only while there are no categories. An answer with banners but no categories still
    // counts as empty here, so the next call loads again.
    if (recommendMutableArray_.empty()) startLoadAllData();
}

void KSSquareRecommendCollectionViewController::startLoadAllData() {
    if (squareErrorView_) squareErrorView_->setHidden(true);
    if (KSSquareFeed::isInternetReachable())
        loadAllDataFromInternet();
    else
        loadAllDataFromLocal();
}

void KSSquareRecommendCollectionViewController::fill(const nlohmann::json& answer) {
    // Both lists change together and before the views do, so grid and banner callbacks that run
    // before the posted turn must check their index against the new sizes.
    pageMutableArray_ = KSSquareFeed::carousels(answer);
    recommendMutableArray_ = KSSquareFeed::recommends(answer);
    // The carousel and the grid show the new lists on a later turn of the main loop.
    std::weak_ptr<ViewController> weak = weak_from_this();
    RunLoop::main().post([weak] {
        auto self = std::static_pointer_cast<KSSquareRecommendCollectionViewController>(weak.lock());
        if (!self) return;
        // Goes before the reload because the header callback adds the carousel only if it exists,
        // and on the first load this call creates it.
        self->setupNewIndexCarousel();
        if (auto* grid = self->collectionView()) grid->reloadData();
    });
}

void KSSquareRecommendCollectionViewController::loadAllDataFromInternet() {
    std::weak_ptr<ViewController> weak = weak_from_this();
    KSRequestManager::sharedManager()->requestAllDataWithBlock(
        [weak](const std::optional<nlohmann::json>& answer, const std::optional<Error>& error) {
            auto self = std::static_pointer_cast<KSSquareRecommendCollectionViewController>(weak.lock());
            if (!self) return;
            // On an error or a missing answer the lists, the carousel and the stored copy all stay
            // as they were.
            if (!error && answer) {
                self->fill(*answer);
                KSSquareFeed::storeAnswer(KSSquareFeed::kRecommendDataKey, *answer);
            }
            // Outside the success branch, so a failed request ends the refresh as well.
            self->endRefresh();
        });
}

void KSSquareRecommendCollectionViewController::loadAllDataFromLocal() {
    auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey);
    // A stored but empty answer is not this case: it goes to fill and gives empty lists without
    // the no-network view.
    if (!stored) {
        if (squareErrorView_) squareErrorView_->setHidden(false);
        return;
    }
    fill(*stored);
}

void KSSquareRecommendCollectionViewController::setupNewIndexCarousel() {
    // One carousel view is kept for the controller's lifetime and given new banners on each load,
    // so the header can go on holding the same view.
    if (!scrollPagingView_) scrollPagingView_ = std::make_shared<KSScrollPagingView>(carouselFrame());
    scrollPagingView_->setCarousel(pageMutableArray_);
    // The delegate is a weak pointer. The controller owns the carousel, and a strong pointer back
    // would keep both alive for good.
    scrollPagingView_->delegateInADScrollPagingView =
        std::static_pointer_cast<KSSquareRecommendCollectionViewController>(shared_from_this());
}

// Lays a picture over the key window once, and only while this page is the one in view. Each check
// that fails returns before the flag is written, so a call at the wrong moment does not use up the
// single showing.
void KSSquareRecommendCollectionViewController::setShadowImageView() {
    auto* tabs = tabBarController();
    auto* window = Application::shared().keyWindow();
    auto* pages = dynamic_cast<ScrollView*>(view().superview());
    if (!tabs || tabs->selectedIndex() != 0 || !window || !pages) return;
    // The offset must be exactly one page width, which is 320 for a page 320 wide. At 0, or at 200
    // in the middle of a swipe, nothing is shown.
    if (pages->contentOffset().x != view().frame().size.width) return;
    auto& defaults = UserDefaults::standard();
    if (defaults.boolValue(kShadowShownKey)) return;
    // Written before the picture is built, so a second call returns at the check above even if the
    // first picture is still up.
    defaults.setBool(kShadowShownKey, true);
    // The key is looked up in the localized strings, and the text found there is the picture's
    // name, so each language can have its own picture for each screen size.
    const char* key = UIDeviceDeviceInfo::isIphone4Size()      ? "square_shadow4s"
                      : UIDeviceDeviceInfo::isIphone5OriPod5() ? "square_shadow5s"
                                                                : "square_shadow";
    auto shadow = make<ImageView>(Picture::named(Localization::string(key)));
    shadow->setFrame(window->bounds());
    // tapGesture finds the picture again by this tag, as no member keeps a pointer to it.
    shadow->setTag(kShadowTag);
    shadow->setUserInteractionEnabled(true);
    // The window holds the picture and the picture holds this handler, so a strong capture would
    // keep the controller alive until the picture is removed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    shadow->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<KSSquareRecommendCollectionViewController>(weak.lock())) self->tapGesture();
    }));
    window->addSubview(shadow);
}

void KSSquareRecommendCollectionViewController::tapGesture() {
    // Looks in the window that is key at the time of the tap; without a window or a view with the
    // tag, nothing happens.
    if (auto* window = Application::shared().keyWindow())
        if (auto* shadow = window->viewWithTag(kShadowTag)) shadow->removeFromSuperview();
}

void KSSquareRecommendCollectionViewController::scrollPagingViewWithButtons(Button& button) {
    // Applies to every banner type, and comes before the index is read, so an offline tap shows
    // the notice and does nothing else.
    if (!KSSquareFeed::isInternetReachable()) {
        QuickNoteView::toastInView(view(), Localization::string("square_no_network"), -64);
        return;
    }
    // The list may have been replaced by a load since the carousel was built: a tag outside it
    // is ignored.
    const int index = button.tag();
    if (index < 0 || index >= static_cast<int>(pageMutableArray_.size())) return;
    const auto& banner = pageMutableArray_[index];
    // Type 3 hands the address to the system, type 2 opens the video player inside the app, and a
    // banner of any other type ignores the tap.
    switch (banner.typeValue()) {
        case 3:
            // A banner without an address passes an empty text here, because openURL is given a
            // plain string.
            Application::shared().openURL(banner.url().value_or(""));
            break;
        case 2:
            KSCarCameraNetworkVideoDetailViewController::pushOn(navigationController(), banner.url(), banner.name(),
                                                                banner.shareUrl());
            break;
        default:
            break;
    }
}

void KSSquareRecommendCollectionViewController::recommendSquareCollectionCell(KSRecommendSquareCollectionCell& cell) {
    // A cell can be on screen without a record, since cellForItem sets none for an index outside
    // the list; a tap on it is ignored.
    if (!cell.recommendObject()) return;
    auto detail = std::make_shared<KSRecommendDetailViewController>(*cell.recommendObject());
    // Has to be set before the push, because the navigation controller reads it while pushing.
    detail->setHidesBottomBarWhenPushed(true);
    if (auto* nav = navigationController()) nav->pushViewController(detail, true);
}

std::shared_ptr<CollectionViewCell> KSSquareRecommendCollectionViewController::cellForItem(CollectionView& grid, IndexPath ip) {
    auto cell = std::dynamic_pointer_cast<KSRecommendSquareCollectionCell>(
        grid.dequeueReusableCell(KSRecommendSquareCollectionCell::kIdentifier, ip));
    if (!cell) return nullptr;
    cell->setAccessibilityIdentifier("square-category-" + std::to_string(ip.item()));
    // Set on every pass, since the cell may be new or reused; category taps reach
    // recommendSquareCollectionCell through it.
    cell->delegate = std::static_pointer_cast<KSSquareRecommendCollectionViewController>(shared_from_this());
    // The grid may still ask for an old index after fill has put in a shorter list; that cell
    // comes back without a new record.
    if (ip.item() >= 0 && ip.item() < static_cast<int>(recommendMutableArray_.size()))
        cell->setRecommendObject(recommendMutableArray_[ip.item()]);
    return cell;
}

std::shared_ptr<CollectionReusableView> KSSquareRecommendCollectionViewController::viewForSupplementaryElement(
    CollectionView& grid, const std::string& kind, IndexPath ip) {
    if (kind != "header") return nullptr;
    auto header = grid.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, ip);
    // A view has one parent at a time, so adding the carousel to a newly dequeued header takes it
    // out of the previous one. Before the first load is shown there is no carousel and the header
    // stays empty.
    if (header && scrollPagingView_) header->addSubview(scrollPagingView_);
    return header;
}

std::optional<Size> KSSquareRecommendCollectionViewController::sizeForItem(CollectionView&, IndexPath) {
    const double w = Screen::bounds().width;
    // Worked out from the screen on each call, with the same result as the layout's itemSize for
    // the same width.
    return Size{(w - 1) / 2, ((w - 1) / 2) * 9 / 16};
}

std::optional<Size> KSSquareRecommendCollectionViewController::referenceSizeForHeader(CollectionView&, int) {
    const double w = Screen::bounds().width;
    // Matches carouselFrame, so the header leaves exactly the carousel's height above the first
    // row's inset.
    return Size{w, w * 9 / 16};
}
