/*
 * Shows a short table, with the app version and a service account, above a footer of legal links
 * and company lines. viewDidLoad reads the region once into isInChain_, and the account row, the
 * guide it opens and the addresses of both links follow that value. The links push a web page
 * through openPage, while the account row presents a guide modally. For that guide the controller
 * acts as its own transition delegate and lends out one shared animation object.
 */
#include "settings/KSCarCameraAboutViewController.h"

#include "app/KSWebHosts.h"
#include "foundation/screens/KSModalAnimation.h"
#include "link/KSRequestManager.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "settings/KSCarCameraWebViewController.h"
#include "settings/KSFacebookGuidingViewController.h"
#include "settings/KSWeChatGuidingViewController.h"

using namespace platform;

KSCarCameraAboutViewController::KSCarCameraAboutViewController() { setHidesBottomBarWhenPushed(true); }

// The flag changes only the path; the host is the same for both regions.
std::string KSCarCameraAboutViewController::licenseURL(bool china) {
    return std::string("http://") + KSWebHosts::kWebSiteHost +
           (china ? "/zu_driving_recorder/LicenseAgreement/" : "/vururura/LicenseAgreement_us/");
}

std::string KSCarCameraAboutViewController::privacyURL(bool china) {
    return std::string("http://") + KSWebHosts::kWebSiteHost +
           (china ? "/zu_driving_recorder/PrivacyAgreement/" : "/vururura/PrivacyAgreement_us/");
}

void KSCarCameraAboutViewController::viewDidLoad() {
    TableViewController::viewDidLoad();
    setTitle(Localization::string("setting_about"));
    baseSetDefaultNavLeftButtonIsBack();
    baseInteractivePopGestureRecognizerEnable(false);
    // Kept for the life of the screen, so the row text, the guide and the link addresses agree
    // with each other.
    isInChain_ = !KSRequestManager::getCurrentCountryBySystemRegion();
    // Created before any guide can be presented, because the transition callbacks use it without a
    // null check.
    modalAnimationController_ = std::make_shared<KSModalAnimation>();

    auto& table = *tableView();
    double w = table.bounds().width(), h = table.bounds().height();
    double bars = NavigationBar::Height + Application::shared().statusBarFrame().height();
    const Font font = Font::systemFont(12);
    const Color grey = Color::white(174.0 / 255.0);
    // Makes a centred label that wraps to as many lines as it needs. It is measured at the final
    // width with a practically unlimited height; the y of 0 is provisional, and the caller keeps
    // only the height.
    auto line = [&](const std::string& key) {
        auto label = std::make_shared<Label>();
        label->setFont(font);
        label->setTextColor(grey);
        label->setTextAlignment(TextAlignment::Center);
        label->setNumberOfLines(0);
        label->setText(Localization::string(key));
        double lh = label->sizeThatFits(Size(w - 20, 1e6)).height;
        label->setFrame(Rect(10, 0, w - 20, lh));
        return label;
    };
    auto copyright = line("setting_copyright");
    copyright->setFrame(Rect(10, h - 20 - copyright->frame().height() - bars, w - 20, copyright->frame().height()));
    auto company = line("setting_about_company");
    company->setFrame(Rect(10, copyright->frame().y() - 5 - company->frame().height(), w - 20, company->frame().height()));
    // The handlers hold the controller weakly, since the buttons sit in its own table and a strong
    // pointer would keep it alive. If it is gone, the cast of the empty pointer is empty too and
    // the tap does nothing.
    std::weak_ptr<ViewController> weak = weak_from_this();
    auto button = [&](const std::string& key, const char* id, void (KSCarCameraAboutViewController::*action)()) {
        auto b = std::make_shared<Button>(ButtonType::System);
        b->setTintColor(Color::white(0.1));
        b->titleLabel().setFont(font);
        b->setTitle(Localization::string(key));
        b->setAccessibilityIdentifier(id);
        b->sizeToFit();
        b->addAction(TouchUpInside, [weak, action](Control&) {
            if (auto self = std::static_pointer_cast<KSCarCameraAboutViewController>(weak.lock())) ((*self).*action)();
        });
        return b;
    };
    auto license = button("setting_license", "about-license", &KSCarCameraAboutViewController::clickLicenseButton);
    auto privacy = button("setting_privacy", "about-privacy", &KSCarCameraAboutViewController::clickPrivacyClauseButton);
    // This label is only measured and is not added to a view. Its text mixes Chinese and Latin
    // letters to get a line height for both; less 3, that is the common height of the separator
    // and the two links.
    auto sample = std::make_shared<Label>();
    sample->setFont(font);
    sample->setText("中文Aa");
    double l = sample->sizeThatFits(Size(1e6, 1e6)).height - 3;
    // Centres a separator 2 wide, and the links hang 10 to either side of it. At w 375 it spans
    // 186.5 to 188.5, so the license link ends at 176.5 and the privacy link starts at 198.5,
    // however long their titles are.
    auto separator = std::make_shared<View>(Rect((w - 2) / 2, company->frame().y() - 10 - l, 2, l));
    separator->setBackgroundColor(Color::rgb255(29, 73, 123));
    double top = separator->frame().y();
    license->setFrame(Rect(separator->frame().x() - 10 - license->frame().width(), top, license->frame().width(), l));
    privacy->setFrame(Rect(separator->frame().maxX() + 10, top, privacy->frame().width(), l));
    // Added to the table itself and not to a cell, so the footer scrolls along with the rows.
    for (const auto& v : std::vector<std::shared_ptr<View>>{copyright, company, separator, privacy, license}) table.addSubview(v);
    table.reloadData();
}

void KSCarCameraAboutViewController::viewDidAppear(bool animated) {
    TableViewController::viewDidAppear(animated);
    // Repeated at each appearance, so it also holds after returning from a pushed page.
    baseInteractivePopGestureRecognizerEnable(false);
}

std::shared_ptr<TableViewCell> KSCarCameraAboutViewController::cellForRow(TableView& table, IndexPath indexPath) {
    // The row number is part of the identifier because the rows have different subviews. A reused
    // cell thus belongs to the same row and is returned as it is; content that could change later
    // would have to be set before that return.
    std::string id = "AboutCellIdentifier_row" + std::to_string(indexPath.row);
    auto cell = table.dequeueReusableCell(id);
    if (cell) return cell;
    cell = std::make_shared<TableViewCell>(TableViewCellStyle::Value1, id);
    cell->setAccessibilityIdentifier("about-row-" + std::to_string(indexPath.row));
    if (indexPath.row == 0) {
        cell->textLabel().setText(Localization::string("setting_app_version"));
        if (auto* detail = cell->detailTextLabel()) detail->setText(Bundle::shortVersion());
        cell->selectionStyle = TableViewCellSelectionStyle::None;
    } else {
        cell->textLabel().setText(Localization::string(isInChain_ ? "car_camera_about_wechat_service" : "Facebook service"));
        auto name = std::make_shared<Label>();
        name->setFont(Font::systemFont(14));
        name->setTextColor(Color::lightGrayColor());
        name->setText(isInChain_ ? Localization::string("setting_kestro_tech") : "DO Deraze");
        name->sizeToFit();
        // Keeps 30 free at the right, where the disclosure arrow goes, and builds leftwards from
        // there. At a table width of 375, a name 80 wide starts at 265, and a logo 20 wide and
        // high sits at x 240, y 12. Without the logo picture the name stands alone.
        double right = table.bounds().width() - 30;
        name->setFrame(Rect(right - name->frame().width(), 0, name->frame().width(), 44));
        cell->contentView().addSubview(name);
        if (auto logo = Picture::named("kestro-logo")) {
            Size s = logo->size();
            auto image = std::make_shared<ImageView>(logo);
            image->setFrame(Rect(name->frame().x() - 5 - s.width, (44 - s.height) / 2, s.width, s.height));
            cell->contentView().addSubview(image);
        }
        cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    }
    return cell;
}

void KSCarCameraAboutViewController::didSelectRow(TableView& table, IndexPath indexPath) {
    // Only the second row opens something; a tap on the version row is just deselected.
    if (indexPath.row == 1) {
        std::shared_ptr<ViewController> guide;
        if (isInChain_)
            guide = std::make_shared<KSWeChatGuidingViewController>();
        else
            guide = std::make_shared<KSFacebookGuidingViewController>();
        // The delegate and the custom style must both be set before presenting, as the
        // presentation looks them up to find its animation.
        guide->transitioningDelegate =
            std::dynamic_pointer_cast<ViewControllerTransitioningDelegate>(shared_from_this());
        guide->setModalPresentationStyle(ModalPresentationStyle::Custom);
        presentViewController(guide, true);
    }
    table.deselectRow(indexPath, true);
}

std::shared_ptr<ViewControllerAnimatedTransitioning> KSCarCameraAboutViewController::animationControllerForPresented(
    ViewController&, ViewController&, ViewController&) {
    // The same object serves both directions, so its type is set each time just before it is
    // handed out; the dismissal callback does the same.
    modalAnimationController_->setType(KSModalAnimation::kPresent);
    return modalAnimationController_;
}

std::shared_ptr<ViewControllerAnimatedTransitioning> KSCarCameraAboutViewController::animationControllerForDismissed(
    ViewController&) {
    modalAnimationController_->setType(KSModalAnimation::kDismiss);
    return modalAnimationController_;
}

// Title and address are set before the push. Without a navigation controller the page is simply
// dropped.
void KSCarCameraAboutViewController::openPage(const std::string& title, const std::string& url) {
    auto page = std::make_shared<KSCarCameraWebViewController>();
    page->setTitle(title);
    page->setWebURL(url);
    if (auto* nav = navigationController()) nav->pushViewController(page, true);
}

void KSCarCameraAboutViewController::clickLicenseButton() {
    openPage(Localization::string("setting_license"), licenseURL(isInChain_));
}

void KSCarCameraAboutViewController::clickPrivacyClauseButton() {
    openPage(Localization::string("setting_privacy"), privacyURL(isInChain_));
}
