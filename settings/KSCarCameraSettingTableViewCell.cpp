/*
 * Draws one settings row and turns a flip of its switch into a change request. setCarCamearSetting
 * stores the row and runs showSetting, which first clears the detail text and the accessory and
 * then fills them by the row's type, so a reused cell does not carry over another row's value or
 * mark. One switch is built with the cell and serves as accessory only for switch rows; its action
 * leads to switchAction, which writes the chosen option into the shared row object before the
 * delegate hears of it.
 */
#include "settings/KSCarCameraSettingTableViewCell.h"

#include "link/KSFirmwareObject.h"
#include "link/KSFirmwareVersion.h"
#include "platform/Bundle.h"
#include "platform/Unicode.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/ImageView.h"
#include "settings/KSCarCameraSetting.h"

using namespace platform;

namespace {

// The firmware row's detail: the camera's version, with a red mark in front when the maker's
// server announced a newer release.
std::optional<AttributedString> firmwareUpdateText() {
    const KSFirmwareVersion::Text known = KSFirmwareVersion::cameraVersion();
    auto server = KSFirmwareObject::fromUserDefaults(KSFirmwareObject::kServerFirmwareInfoKey);
    const std::string camera = known.value_or("");
    // Without stored server information, or when its release is not newer than the camera's, there
    // is no marked text and the row keeps its plain value.
    if (!server || !KSFirmwareVersion::isNewer(server->firmwareCode(), known)) return std::nullopt;
    const std::string mark = Localization::string("setting_have_update");
    AttributedString text(mark + "  " + camera);
    // The range is counted in UTF-16 units, not bytes: a mark of three Chinese characters takes
    // nine bytes in UTF-8 but is three units long. Only the mark turns red; the two spaces and the
    // version keep the label's colour.
    text.addAttributes(0, Unicode::utf16Length(mark), std::nullopt, Color::redColor());
    return text;
}

}  // namespace

KSCarCameraSettingTableViewCell::KSCarCameraSettingTableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    textLabel().setAdjustsFontSizeToFitWidth(true);
    if (auto* detail = detailTextLabel()) detail->setAdjustsFontSizeToFitWidth(true);
    switchButton_ = std::make_shared<Switch>();
    switchButton_->setTag(kSwitchTag);
    switchButton_->onTintColor = Color::rgb255(29, 73, 123);
    switchButton_->addAction(TouchUpInside, [this](Control& sender) { switchAction(sender); }, this);
}

void KSCarCameraSettingTableViewCell::setCarCamearSetting(std::shared_ptr<KSCarCameraSetting> setting) {
    carCamearSetting_ = std::move(setting);
    if (carCamearSetting_) showSetting();
}

void KSCarCameraSettingTableViewCell::showSetting() {
    const KSCarCameraSetting& row = *carCamearSetting_;
    if (row.settingName) textLabel().setText(*row.settingName);
    selectionStyle = TableViewCellSelectionStyle::Gray;
    Label* detail = detailTextLabel();
    if (detail) {
        detail->setTextColor(Color::lightGrayColor());
        detail->setAttributedText(std::nullopt);
    }
    setAccessoryType(TableViewCellAccessory::None);
    setAccessoryView(nullptr);
    auto showDetail = [&](bool shown, const std::optional<std::string>& text) {
        if (!detail) return;
        detail->setHidden(!shown);
        // A hidden detail keeps no text: the row's layout would still make room for it and
        // shrink the title (a reused cell would carry another row's text).
        detail->setText(shown ? text.value_or("") : std::string());
    };
    switch (row.settingType) {
        case KSCarCameraSetting::Switch:
            showDetail(false, std::nullopt);
            // Only the exact text "on" shows the switch as on; a missing value or any other text
            // shows it as off.
            switchButton_->setOn(row.currentvalue && *row.currentvalue == "on");
            setAccessoryView(switchButton_);
            switchButton_->setAccessibilityIdentifier("settings.switch." + row.parm.value_or(""));
            break;
        case KSCarCameraSetting::Picker:
            showDetail(true, row.currentvalue);
            setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            break;
        case KSCarCameraSetting::Display:
            showDetail(true, row.currentvalue);
            break;
        case KSCarCameraSetting::Navigate:
            showDetail(true, row.currentvalue);
            setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            // The firmware row is recognised by its localized title, so its name has to come from
            // this same string key. The marked text replaces the plain value that showDetail has
            // just set.
            if (detail && row.settingName == Localization::string("setting_firmware_version"))
                if (auto marked = firmwareUpdateText()) detail->setAttributedText(std::move(marked));
            break;
        case KSCarCameraSetting::Action:
            showDetail(false, std::nullopt);
            setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            break;
        case KSCarCameraSetting::DateTime: {
            showDetail(true, row.detailText);
            auto icon = std::make_shared<ImageView>(Picture::named("icon_refresh"));
            icon->sizeToFit();
            setAccessoryView(icon);
            break;
        }
        default:
            break;
    }
    setAccessibilityIdentifier("settings.row." + row.parm.value_or(""));
    setBackgroundColor(Color::whiteColor());
    setNeedsLayout();
}

void KSCarCameraSettingTableViewCell::switchAction(Control&) {
    // The lock keeps the delegate alive for the whole call. With no delegate left the row is not
    // touched either.
    auto d = delegate.lock();
    if (!d || !carCamearSetting_) return;
    const auto& values = carCamearSetting_->values;
    // The option list must hold the off value first and the on value second: with {"off", "on"}, a
    // flip to on takes entry 1.
    const std::size_t at = switchButton_->isOn() ? 1 : 0;
    if (values && at < values->size()) carCamearSetting_->valueToSet = (*values)[at];
    d->onSwithChange(*this, carCamearSetting_);
}
