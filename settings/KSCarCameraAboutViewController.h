#pragma once
#include "foundation/screens/TableViewController.h"

// The about screen: the app's version and the maker's service account in two rows, and near
// the bottom the company and copyright lines with two text buttons that open the licence and
// the privacy pages (by region) in the in-app web page.
class KSModalAnimation;

class KSCarCameraAboutViewController : public TableViewController, public platform::ViewControllerTransitioningDelegate {
public:
    KSCarCameraAboutViewController();

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    bool isInChain() const { return isInChain_; }

    void clickLicenseButton();
    void clickPrivacyClauseButton();
    // The licence and privacy addresses of a region.
    static std::string licenseURL(bool china);
    static std::string privacyURL(bool china);

    int numberOfSections(platform::TableView&) override { return 1; }
    int numberOfRows(platform::TableView&, int) override { return 2; }
    std::shared_ptr<platform::TableViewCell> cellForRow(platform::TableView& table, platform::IndexPath indexPath) override;
    std::optional<double> heightForRow(platform::TableView&, platform::IndexPath) override { return 44.0; }
    void didSelectRow(platform::TableView& table, platform::IndexPath indexPath) override;

    // The guide's presentation (type 0) and dismissal (type 1) run the same animator.
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForPresented(
        platform::ViewController&, platform::ViewController&, platform::ViewController&) override;
    std::shared_ptr<platform::ViewControllerAnimatedTransitioning> animationControllerForDismissed(
        platform::ViewController&) override;

private:
    std::shared_ptr<KSModalAnimation> modalAnimationController_;
    void openPage(const std::string& title, const std::string& url);
    bool isInChain_ = false;
};
