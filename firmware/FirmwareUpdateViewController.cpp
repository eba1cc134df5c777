/*
 * Lays out a screen that shows the camera's firmware version and, when a second version string
 * differs from it, offers to upload the new one. All texts and the button's state are worked out
 * once, in viewDidLoad(), so versions set later do not show. The views are placed from top to
 * bottom, each frame derived from the one before. The button leads to a
 * FirmwareUploadViewController, and onUpdateFinish() goes back to the camera tab.
 */
#include "firmware/FirmwareUpdateViewController.h"

#include "app/KSCarCameraTabBarController.h"
#include "firmware/FirmwareUploadViewController.h"
#include "firmware/KSFirmwareStore.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TextView.h"

using platform::Rect;

namespace {

using platform::L;

// The text with its "%@" placeholders filled in order (the text comes from the bundle and is
// never used as a format).
std::string fill(std::string text, const std::vector<std::string>& args) {
    // The search goes on behind the inserted text, so a "%@" inside an argument is not filled in
    // its turn. "%@ to %@" with 1.0 and 1.2: the first is found at 0, from becomes 3, and the
    // result is "1.0 to 1.2".
    std::size_t from = 0;
    for (const auto& a : args) {
        auto at = text.find("%@", from);
        // Arguments without a placeholder are dropped; placeholders without an argument stay in
        // the text as "%@".
        if (at == std::string::npos) break;
        text.replace(at, 2, a);
        from = at + a.size();
    }
    return text;
}

}  // namespace

void FirmwareUpdateViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    navigationItem().setTitle(L("setting_firmware_update"));
    baseSetDefaultNavLeftButtonIsBack();

    // The version sentence, then the downloaded release's notes once; the button only when the
    // two versions differ.
    isneedUpdate_ = firmwareVersion_ != lastestFirmewareVersion_;
    // The test is plain string inequality, with no order between versions: an older downloaded
    // release also counts as an update, and "1.0" differs from "1.00".
    updateMessage_ = isneedUpdate_ ? fill(L("setting_firmware_current_version_need_update"),
                                          {firmwareVersion_, lastestFirmewareVersion_})
                                   : fill(L("setting_firmware_current_version_no_need_update"), {firmwareVersion_});
    // Both the record and its memo can be absent. An empty memo is passed over as well, so the
    // sentence gets no stray line break.
    if (auto record = KSFirmwareStore::downloadedRecord(); record && record->firmwareMemo() && !record->firmwareMemo()->empty())
        updateMessage_ += "\n" + *record->firmwareMemo();

    // The content starts below the navigation bar, which lies over the top of the view.
    const double top = 64;
    // V gives only the size of the area below the bar. Its origin is 0, so every y position below
    // has to add top itself.
    const Rect V(0, 0, view().bounds().width(), view().bounds().height() - top);
    view().setBackgroundColor(platform::Color::whiteColor());
    const auto red = platform::Color::rgb255(195, 47, 35);
    auto name = std::make_shared<platform::Label>();
    name->setFont(platform::Font::systemFont(18));
    name->setTextColor(red);
    name->setText(L("setting_firmware_name"));
    name->sizeToFit();
    // The centre depends on the fitted width, so sizeToFit() comes first; width / 2 + 10 puts the
    // left edge at 10.
    name->setCenter({name->frame().width() / 2 + 10, top + 40});
    view().addSubview(name);
    auto version = std::make_shared<platform::Label>();
    version->setFont(platform::Font::systemFont(18));
    version->setTextColor(red);
    version->setText(firmwareVersion_);
    version->setAccessibilityIdentifier("firmware.info.version");
    version->sizeToFit();
    version->setCenter({name->frame().maxX() + version->frame().width() / 2 + 10, top + 40});
    view().addSubview(version);
    // The name's centre is at top + 40, so this is its lower edge plus a gap of 20. A label 22
    // high gives 64 + 11 + 40 + 20 = 135.
    const double ruleTop = top + name->frame().height() / 2 + 40 + 20;
    auto rule = std::make_shared<platform::View>(Rect(10, ruleTop, V.width() - 20, 1));
    rule->setBackgroundColor(platform::Color::rgb(0.8, 0.8, 0.8));
    view().addSubview(rule);
    // V.height() + top is the full view height, so the text ends 164 above the view's bottom. The
    // button's lower edge is 100 above it, which leaves the button a band of 64.
    textView_ = std::make_shared<platform::TextView>(
        Rect(10, ruleTop + 20, V.width() - 20, V.height() + top - (ruleTop + 20 + 64 + 100)));
    textView_->setFont(platform::Font::systemFont(18));
    textView_->textColor = platform::Color::rgb255(35, 35, 35);
    textView_->editable = false;
    textView_->setText(updateMessage_);
    textView_->setAccessibilityIdentifier("firmware.info.text");
    view().addSubview(textView_);

    uploadButton_ = std::make_shared<platform::Button>(platform::ButtonType::Custom, Rect());
    uploadButton_->setTitle(L("setting_firmware_upload"));
    uploadButton_->setBackgroundImage(platform::Picture::named("btn_bg_nor"), platform::StateNormal);
    uploadButton_->setBackgroundImage(platform::Picture::named("btn_bg_pre"), platform::StateHighlighted);
    uploadButton_->setBackgroundColor(platform::Color::rgb255(22, 143, 188));
    uploadButton_->setTitleColor(platform::Color::whiteColor(), platform::StateNormal);
    uploadButton_->sizeToFit();
    uploadButton_->setFrame(Rect(0, 0, uploadButton_->frame().width() + 40, uploadButton_->frame().height()));
    uploadButton_->setCenter({V.width() / 2, top + V.height() - 100 - uploadButton_->frame().height() / 2});
    uploadButton_->setEnabled(isneedUpdate_);
    uploadButton_->setHidden(!isneedUpdate_);
    uploadButton_->setAccessibilityIdentifier("firmware.info.upload");
    // The screen owns the button and the button its action, so a strong pointer in there would
    // keep the screen alive for good.
    auto weak = weakSelf(this);
    uploadButton_->addAction(platform::TouchUpInside, [weak](platform::Control& c) {
        if (auto self = weak.lock()) self->actionOnUpdate(static_cast<platform::Button&>(c));
    });
    view().addSubview(uploadButton_);

    // The pointer shares the screen's own ownership but points at its delegate base. A separate
    // shared_ptr made from this would delete the screen a second time.
    KSHTTPCommandSever::shareHttpSever().setDelegate(
        std::shared_ptr<KSHTTPCommandServerDelegate>(shared_from_this(), static_cast<KSHTTPCommandServerDelegate*>(this)));
}

void FirmwareUpdateViewController::actionOnUpdate(platform::Button&) {
    presentViewController(std::make_shared<FirmwareUploadViewController>(), true);
}

void FirmwareUpdateViewController::onUpdateFinish() {
    // The tab is chosen while this screen is still on the navigation stack, since the pop takes it
    // off.
    if (auto* tabs = tabBarController()) tabs->setSelectedIndex(KSCarCameraTabBarController::TabCamera);
    if (auto* nav = navigationController()) nav->popToRootViewController(true);
}
