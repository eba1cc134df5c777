/*
 * Draws a section's title and, where the section can collapse, a switch whose flips are passed to
 * the delegate. setSettingSection decides whether a switch exists, then fills in title, type and
 * state. The view never changes isExpand itself: the delegate does so and reloads the table, which
 * builds new headers.
 */
#include "settings/KSCarCameraSettingHeaderView.h"

#include "platform/Device.h"
#include "settings/KSGroupedUITableViewSection.h"

using namespace platform;

namespace {
// Scales with the screen width, not the view's: 20 points at 414.
double sideInset() { return Screen::bounds().width * 20 / 414; }
}  // namespace

KSCarCameraSettingHeaderView::KSCarCameraSettingHeaderView(const Rect& frame, std::int64_t viewType)
    : View(frame), settingType_(viewType) {
    headerViewTitle_ = std::make_shared<Label>(Rect(sideInset(), 13, 100, 20));
    headerViewTitle_->setTextAlignment(TextAlignment::Left);
    headerViewTitle_->setTextColor(Color::lightGrayColor());
    addSubview(headerViewTitle_);
}

void KSCarCameraSettingHeaderView::layoutSubviews() {
    View::layoutSubviews();
    // The title keeps its place from the left edge; a switch keeps its place from the right.
    headerViewTitle_->setFrame(Rect(sideInset(), 13, 100, 20));
    // At a width of 414 on a screen equally wide, the switch starts at 414 - 20 - 50 = 344.
    if (headerViewSwitch_) headerViewSwitch_->setFrame(Rect(bounds().width() - sideInset() - 50, 5, 50, 20));
}

void KSCarCameraSettingHeaderView::addSwitchForViewWithType(std::int64_t type) {
    if (type < 0 || type > 3) return;
    canSwitch_ = type == 2;
    if (!canSwitch_) return;
    // Without this, setting a section twice would leave two switches on top of each other.
    if (headerViewSwitch_) headerViewSwitch_->removeFromSuperview();
    headerViewSwitch_ = std::make_shared<Switch>(Rect(bounds().width() - sideInset() - 50, 5, 50, 20));
    headerViewSwitch_->onTintColor = Color::whiteColor();
    headerViewSwitch_->setTintColor(Color::rgb255(255, 200, 1));
    headerViewSwitch_->setAccessibilityIdentifier("settings.header.switch");
    headerViewSwitch_->addAction(ValueChanged, [this](Control& c) { headerViewSwitchValueChanged(c); }, this);
    addSubview(headerViewSwitch_);
}

void KSCarCameraSettingHeaderView::setSettingSection(std::shared_ptr<KSGroupedUITableViewSection> section) {
    // Must come before setOn below, which needs the switch to exist. A null section skips this and
    // keeps the old title.
    if (section) addSwitchForViewWithType(section->settingType);
    settingSection_ = std::move(section);
    if (!settingSection_) return;
    headerViewTitle_->setText(settingSection_->title.value_or(""));
    if (headerViewIcon_) headerViewIcon_->setImage(settingSection_->image);
    settingType_ = settingSection_->settingType;
    if (headerViewSwitch_) headerViewSwitch_->setOn(settingSection_->isExpand);
}

// The control has already flipped when this runs. For an expanded section isOn() is now false, so
// before is true: the switch goes back on and the delegate gets true.
void KSCarCameraSettingHeaderView::headerViewSwitchValueChanged(Control&) {
    if (!headerViewSwitch_) return;
    // The switch shows the section's state until the table says otherwise.
    const bool before = !headerViewSwitch_->isOn();
    headerViewSwitch_->setOn(before);
    if (auto d = delegate.lock()) d->headerViewSwitchButtonValueChanged(before, settingType_);
}
