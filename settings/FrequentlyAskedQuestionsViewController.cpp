/*
 * Turns one constant table of categories into a grid of tiles that open web pages. viewDidLoad
 * derives two parallel lists from the table, titles and page addresses, and works out the header
 * and tile sizes; the grid's callbacks then only read these. The tile index ties everything
 * together: it selects the icon in the table, the title and the address. The screen draws its own
 * bar with a back button, so the navigation bar is hidden when the screen appears and shown again
 * when it leaves.
 */
#include "settings/FrequentlyAskedQuestionsViewController.h"

#include "app/KSWebHosts.h"
#include "foundation/KSSystemInfoUtil.h"
#include "foundation/ui/DDUIBuilder.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "settings/KSCarCameraWebViewController.h"

using namespace platform;

namespace {

const Color kDarkBlue = Color::rgb255(29, 73, 123);
// cellForItem finds the subviews of a reused cell by these tags, so the two must stay different
// from each other.
constexpr int kIconTag = 16;
constexpr int kLabelTag = 17;

struct Category {
    const char* titleKey;
    const char* icon;
    const char* typeId;  // nullptr: the fixed firmware page
};
// The order here is the tile order, and both labelTexts_ and webAddArr_ are filled in the same
// order. viewDidLoad treats the first two rows specially by position, so moving a row also means
// looking at the test on i there.
constexpr Category kCategories[] = {
    {"setting_equipment_common", "icon_carcamera", "common"},
    {"setting_firmware_update_faq", "icon_gujianshengji", nullptr},
    {"setting_connect_problem", "icon_link", "connection"},
    {"setting_video_record", "icon_recording_2", "video"},
    {"setting_sd_card_problem", "icon_sd", "storage"},
    {"setting_power_supply_problem", "icon_gongdian.", "power"},
    {"setting_install_problem", "icon_gongju-1", "install"},
    {"setting_other_problem", "icon_other", "others"},
};

}  // namespace

FrequentlyAskedQuestionsViewController::FrequentlyAskedQuestionsViewController() { setHidesBottomBarWhenPushed(true); }

// Region is tested before language, so china wins when both flags are set. For china false and
// korean true, the first entry ends in /faqType/common/list/ko-kr and the second is the fixed page
// /faq/154.
std::vector<std::string> FrequentlyAskedQuestionsViewController::addresses(bool china, bool korean) {
    std::string language = china ? "zh-cn" : korean ? "ko-kr" : "en-us";
    std::string listHost = china ? KSWebHosts::kChinaWebHost : KSWebHosts::kInternationalWebHost;
    // Scheme, host and page number are chosen together here, independently of listHost.
    std::string fixed = china    ? std::string("https://") + KSWebHosts::kChinaWebHost + "/faq/59"
                        : korean ? std::string("http://") + KSWebHosts::kInternationalWebHost + "/faq/154"
                                 : std::string("https://") + KSWebHosts::kChinaWebHost + "/faq/96";
    std::vector<std::string> out;
    // The row without a typeId still adds an entry, which keeps the addresses in step with the
    // tiles. The null test must come before the concatenation, because appending a null character
    // pointer to a string is undefined.
    for (const auto& c : kCategories)
        out.push_back(c.typeId ? "http://" + listHost + "/faqType/" + c.typeId + "/list/" + language : fixed);
    return out;
}

void FrequentlyAskedQuestionsViewController::viewDidLoad() {
    CollectionViewController::viewDidLoad();
    double screenWidth = Screen::bounds().width, screenHeight = Screen::bounds().height;
    for (std::size_t i = 0; i < std::size(kCategories); ++i) {
        std::string title = Localization::string(kCategories[i].titleKey);
        // The first two titles break in two lines on narrow screens only.
        if (i < 2 && screenWidth > 320)
            for (auto& c : title)
                if (c == '\n') c = ' ';
        labelTexts_.push_back(title);
    }
    // A false result from the region lookup is what counts as China, hence the negation.
    bool china = !KSRequestManager::getCurrentCountryBySystemRegion();
    webAddArr_ = addresses(china, KSSystemInfoUtil::iskoreaLanguage());

    // A header bar of its own in place of the navigation bar.
    double barHeight = NavigationBar::Height + Application::shared().statusBarFrame().height();
    auto bar = make<View>(Rect(0, 0, view().bounds().width(), barHeight));
    bar->setBackgroundColor(kDarkBlue);
    auto back = DDUIBuilder::buttonNavRectWithImageName("back_button", std::nullopt);
    // The button ends at y 64, the same offset from which the header places its logo.
    back->setFrame(Rect(0, 20, 40, 44));
    back->setAccessibilityIdentifier("faq-back");
    // The button's handler holds the controller weakly. The button lives in the controller's own
    // view tree, so a strong pointer would make a cycle and neither would be freed.
    std::weak_ptr<ViewController> weak = weak_from_this();
    back->addAction(TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock()) static_cast<FrequentlyAskedQuestionsViewController&>(*self).clickBackButton();
    });
    bar->addSubview(back);
    view().setBackgroundColor(kDarkBlue);

    auto* grid = collectionView();
    grid->setBackgroundColor(Color::white(250.0 / 255.0));
    grid->allowsMultipleSelection = false;
    // The cell and header kinds are registered before reloadData, since the callbacks dequeue them
    // by these identifiers.
    grid->registerCell<CollectionViewCell>(kCellIdentifier);
    grid->registerSupplementaryView("header", kHeaderIdentifier, [] { return std::make_shared<CollectionReusableView>(); });
    // The header takes 264/736 of the screen height and the three rows share the rest. On a screen
    // 736 high that gives a header of 264 and tiles of (736 - 264) / 3, about 157.3.
    mHeaderHeight_ = screenHeight * 264 / 736;
    // The 2 taken off is for the two gaps of 1 between three columns, as returned by
    // minimumInteritemSpacingForSection. A width of 375 gives tiles of 373 / 3, about 124.3;
    // without it three tiles and their gaps would not fit in a row.
    mCellWidth_ = (view().bounds().width() - 2) / 3;
    mCellHeight_ = (screenHeight - mHeaderHeight_) / 3;
    grid->setScrollEnabled(false);
    view().addSubview(bar);
    // Comes after the titles and sizes are set, because numberOfItems returns the number of titles
    // and sizeForItem returns the stored sizes.
    grid->reloadData();
}

// Runs at each appearance, so the bar is hidden again after coming back from a web page.
// viewWillDisappear is the counterpart that shows it for the next screen.
void FrequentlyAskedQuestionsViewController::viewWillAppear(bool animated) {
    CollectionViewController::viewWillAppear(animated);
    if (auto* nav = navigationController()) {
        nav->navigationBar().setBackgroundImage(nullptr);
        nav->setNavigationBarHidden(true, false);
    }
}

void FrequentlyAskedQuestionsViewController::viewWillDisappear(bool animated) {
    CollectionViewController::viewWillDisappear(animated);
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

// Switched off at each appearance and not just once on load, so the setting holds again after
// another screen has been on top.
void FrequentlyAskedQuestionsViewController::viewDidAppear(bool animated) {
    CollectionViewController::viewDidAppear(animated);
    baseInteractivePopGestureRecognizerEnable(false);
}

void FrequentlyAskedQuestionsViewController::clickBackButton() {
    if (auto* nav = navigationController()) nav->popViewController(true);
}

// Subviews are created once per cell and then found by tag, while text, picture and frames are set
// on every call, since a reused cell may come from another tile. The index is not checked here: it
// relies on numberOfItems, which equals the number of table rows once viewDidLoad has run.
std::shared_ptr<CollectionViewCell> FrequentlyAskedQuestionsViewController::cellForItem(CollectionView& grid,
                                                                                        IndexPath indexPath) {
    auto cell = grid.dequeueReusableCell(kCellIdentifier, indexPath);
    auto i = static_cast<std::size_t>(indexPath.item());
    cell->setBackgroundColor(Color::whiteColor());
    auto selected = std::make_shared<View>();
    selected->setBackgroundColor(Color::white(0.9));
    cell->setSelectedBackgroundView(selected);
    cell->setAccessibilityIdentifier("faq-tile-" + std::to_string(i));
    auto* icon = static_cast<ImageView*>(cell->contentView().viewWithTag(kIconTag));
    if (!icon) {
        auto made = std::make_shared<ImageView>(Rect());
        made->setTag(kIconTag);
        made->setContentMode(ContentMode::Bottom);
        cell->contentView().addSubview(made);
        icon = made.get();
    }
    auto picture = Picture::named(kCategories[i].icon);
    // With no picture the icon gets a height of 0 and the tile still shows its title.
    double iconHeight = picture ? picture->size().height : 0;
    icon->setImage(picture);
    // Puts the icon's bottom edge on the tile's middle line, whatever the picture's height. In a
    // tile 160 high, a picture of 50 starts at y 30 and ends at 80, and the title starts at 100.
    icon->setFrame(Rect(0, mCellHeight_ / 2 - iconHeight, mCellWidth_, iconHeight));
    auto* label = static_cast<Label*>(cell->contentView().viewWithTag(kLabelTag));
    if (!label) {
        auto made = std::make_shared<Label>();
        made->setTag(kLabelTag);
        made->setFont(Font::systemFont(14));
        made->setTextAlignment(TextAlignment::Center);
        made->setTextColor(Color::grayColor());
        made->setNumberOfLines(2);
        cell->contentView().addSubview(made);
        label = made.get();
    }
    label->setText(labelTexts_[i]);
    // The width is set first so that sizeToFit wraps the title within the tile. Only the resulting
    // height is kept: the full width is put back, because the text is centred inside the label's
    // frame.
    label->setFrame(Rect(0, 0, mCellWidth_, 0));
    label->sizeToFit();
    label->setFrame(Rect(0, mCellHeight_ / 2 + 20, mCellWidth_, label->frame().height()));
    return cell;
}

std::shared_ptr<CollectionReusableView> FrequentlyAskedQuestionsViewController::viewForSupplementaryElement(
    CollectionView& grid, const std::string& kind, IndexPath indexPath) {
    if (kind != "header") return nullptr;
    auto header = grid.dequeueReusableSupplementaryView(kind, kHeaderIdentifier, indexPath);
    // Headers are reused, so old subviews are removed before new ones are added or they would pile
    // up. The loop walks a copy of the list, as removal changes the original.
    for (auto& sub : std::vector<std::shared_ptr<View>>(header->subviews())) sub->removeFromSuperview();
    header->setBackgroundColor(kDarkBlue);
    auto logo = Picture::named("icon_vizazu");
    double h = logo ? logo->size().height : 0;
    double screenHeight = Screen::bounds().height;
    // At a screen height of 568 the logo keeps its own height at y 64. Shorter screens shrink it:
    // at 480 it has 480/736 of its height. Taller screens keep the height and move it down: at
    // 736, y is 30 + 64 = 94.
    double y = 64, height = h;
    if (screenHeight < 568)
        height = h * screenHeight / 736;
    else if (screenHeight > 568)
        y = screenHeight * 30 / 736 + 64;
    auto image = std::make_shared<ImageView>(Rect(0, y, grid.bounds().width(), height));
    image->setImage(logo);
    image->setContentMode(ContentMode::ScaleAspectFit);
    header->addSubview(image);
    auto label = std::make_shared<Label>();
    label->setText(Localization::string("setting_user_problem_answer"));
    label->setFont(Font::systemFont(20));
    label->setTextColor(Color::white(250.0 / 255.0));
    label->setTextAlignment(TextAlignment::Center);
    label->sizeToFit();
    label->setFrame(Rect(0, y + height + 20, grid.bounds().width(), label->frame().height()));
    header->addSubview(label);
    return header;
}

std::optional<Size> FrequentlyAskedQuestionsViewController::sizeForItem(CollectionView&, IndexPath) {
    return Size(mCellWidth_, mCellHeight_);
}

std::optional<EdgeInsets> FrequentlyAskedQuestionsViewController::insetForSection(CollectionView&, int) {
    return EdgeInsets{0, 0, 0, 0};
}

std::optional<Size> FrequentlyAskedQuestionsViewController::referenceSizeForHeader(CollectionView&, int) {
    return Size(view().bounds().width(), mHeaderHeight_);
}

void FrequentlyAskedQuestionsViewController::didSelectItem(CollectionView& grid, IndexPath indexPath) {
    grid.deselectItem(indexPath, true);
    auto i = static_cast<std::size_t>(indexPath.item());
    // Both lists have one entry per table row, so this check also covers the title lookup below.
    if (i >= webAddArr_.size()) return;
    auto page = std::make_shared<KSCarCameraWebViewController>();
    page->setWebURL(webAddArr_[i]);
    page->setIsBack2WebviewBack(true);
    page->setTitle(labelTexts_[i]);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}
