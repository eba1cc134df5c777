/*
 * Shows a setting's options on a wheel in a panel that slides up over a dimmed background. The
 * caller sets the index and delegate, then calls showPicker, which builds the views and remembers
 * the starting option. Confirming writes the chosen text into the setting's valueToSet and tells
 * the delegate; confirming and cancelling both end in hide, which slides the panel out and removes
 * the sheet.
 */
#include "settings/KSCarCameraPickerView.h"

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Label.h"
#include "settings/KSCarCameraSetting.h"

using namespace platform;

namespace {
const Color kPanelGrey = Color::white(248.0 / 255.0);
}  // namespace

KSCarCameraPickerView::KSCarCameraPickerView(const Rect& frame, std::shared_ptr<KSCarCameraSetting> setting)
    : Control(frame), setting_(std::move(setting)) {}

// A setting without an option list gives an empty wheel, and btnDoneClick then reports nothing.
int KSCarCameraPickerView::numberOfRows(PickerView&, int) {
    return setting_ && setting_->values ? static_cast<int>(setting_->values->size()) : 0;
}

std::string KSCarCameraPickerView::titleForRow(PickerView&, int row, int) {
    if (!setting_ || !setting_->values || row < 0 || row >= static_cast<int>(setting_->values->size())) return "";
    return (*setting_->values)[static_cast<std::size_t>(row)];
}

void KSCarCameraPickerView::didSelectRow(PickerView&, int row, int) { selected_ = row; }

// Call it once per sheet, since each call adds a fresh set of subviews. The sheet must already be
// owned by a shared pointer, because sharedView supplies the wheel's data source and delegate.
void KSCarCameraPickerView::showPicker() {
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    setUserInteractionEnabled(true);
    setBackgroundColor(Color::clearColor());

    // Added first, so the panel lies above it.
    auto dim = std::make_shared<Control>(bounds());
    dim->setBackgroundColor(Color::blackColor().withAlpha(0.5));
    dim->setAccessibilityIdentifier("picker.dim");
    dim->addAction(TouchUpInside, [this](Control&) { btnCancelClick(); }, this);
    addSubview(dim);

    // Starts just below the screen, and the animation at the end lifts it by its own height: on a
    // screen 812 high its top moves from 812 to 512.
    viewBottom_ = std::make_shared<View>(Rect(0, H, W, kPanelHeight));
    addSubview(viewBottom_);

    auto title = std::make_shared<Label>(Rect(0, 10, W, 40));
    title->setTextColor(Color::blackColor());
    title->setFont(Font::systemFont(22));
    title->setTextAlignment(TextAlignment::Center);
    title->setText(setting_ && setting_->settingName ? *setting_->settingName : "");
    title->setBackgroundColor(kPanelGrey);
    viewBottom_->addSubview(title);

    listOfItems_.clear();

    pickerView_ = std::make_shared<PickerView>(Rect(0, 40, W, 216));
    pickerView_->setBackgroundColor(kPanelGrey);
    pickerView_->showsSelectionIndicator = true;
    pickerView_->setAccessibilityIdentifier("picker.wheel");
    auto self = std::static_pointer_cast<KSCarCameraPickerView>(sharedView());
    pickerView_->dataSource = std::static_pointer_cast<PickerViewDataSource>(self);
    pickerView_->delegate = std::static_pointer_cast<PickerViewDelegate>(self);
    viewBottom_->addSubview(pickerView_);

    // A value that is none of the options opens on the first, and then any option confirmed
    // is a change (the row shows no option the camera could be said to hold).
    startedOffOptions_ = index_ == kNotFound || index_ < 0;
    // Must come before the cast to int below, which could not hold kNotFound.
    if (startedOffOptions_) index_ = 0;
    pickerView_->selectRow(static_cast<int>(index_), 0, false);
    selected_ = index_;

    // The button begins at 240 while the wheel reaches down to 256, so it is added after the wheel
    // to lie on top of it.
    auto confirm = std::make_shared<Button>(ButtonType::Custom, Rect(8, 240, W - 16, 44));
    confirm->setTitle(Localization::string("app_confirm"));
    confirm->setTitleColor(Color::blackColor());
    confirm->setBackgroundImage(Picture::named("setting_finish_bg"));
    confirm->setBackgroundImage(Picture::named("setting_finish_oc"), StateHighlighted);
    confirm->setAccessibilityIdentifier("picker.confirm");
    confirm->addAction(TouchUpInside, [this](Control&) { btnDoneClick(); }, this);
    viewBottom_->addSubview(confirm);
    viewBottom_->setBackgroundColor(kPanelGrey);

    setAlpha(0);
    AnimationOptions ease;
    ease.curve = AnimationCurve::EaseIn;
    View::animate(
        kAnimationDuration,
        [this, W, H] {
            setAlpha(1);
            viewBottom_->setFrame(Rect(0, H - kPanelHeight, W, kPanelHeight));
        },
        {}, ease);
}

void KSCarCameraPickerView::btnDoneClick() {
    if (hiding_) return;
    // Opened on option 1 and confirmed on 1, nothing is reported; on 2, the third option is. A
    // sheet that opened off the options reports even row 0, although index_ and selected_ are then
    // equal.
    if ((index_ != selected_ || startedOffOptions_) && setting_ && setting_->values) {
        if (auto d = delegate.lock()) {
            // Asks the wheel for its row instead of relying on the last didSelectRow. A negative
            // row turns into a huge unsigned number and fails the range check below.
            const auto at = static_cast<std::size_t>(pickerView_ ? pickerView_->selectedRow(0) : selected_);
            if (at < setting_->values->size()) {
                // Stored before the call, because the delegate reads the choice from the setting.
                setting_->valueToSet = (*setting_->values)[at];
                d->showPickerView(*this, setting_);
            }
        }
    }
    hide();
}

void KSCarCameraPickerView::btnCancelClick() { hide(); }

void KSCarCameraPickerView::hide() {
    if (hiding_) return;
    // Set before the animation starts, so a second tap can neither report again nor start another
    // slide.
    hiding_ = true;
    const double W = Screen::bounds().width, H = Screen::bounds().height;
    // The window keeps the sheet until it leaves; the animation holds no reference to it.
    std::weak_ptr<View> weak = sharedView();
    AnimationOptions ease;
    ease.curve = AnimationCurve::EaseIn;
    View::animate(
        kAnimationDuration,
        [this, W, H] {
            if (viewBottom_) viewBottom_->setFrame(Rect(0, H, W, kPanelHeight));
            setAlpha(0);
        },
        [weak](bool) {
            if (auto sheet = weak.lock()) sheet->removeFromSuperview();
        },
        ease);
}
