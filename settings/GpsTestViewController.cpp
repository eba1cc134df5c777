/*
 * Shows live position and speed and keeps a running log of speed messages. viewDidLoad builds the
 * views and then registers the screen as delegate of the shared GPS sender; from there each
 * onGpsUpdate refreshes the three labels and passes one message to addMessage. The back button
 * undoes the registration and the idle timer setting before it pops the screen.
 */
#include "settings/GpsTestViewController.h"

#include <cstdio>

#include "foundation/ui/UIImageYYAdditions.h"
#include "link/DDGPSSender.h"
#include "platform/Bundle.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextView.h"

using namespace platform;

namespace {
// The format must take exactly one double. "%f" prints six decimals, so 12.5 becomes "12.500000";
// snprintf cuts longer results to 63 characters.
std::string printfText(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}
}  // namespace

void GpsTestViewController::viewDidLoad() {
    DDBaseViewController::viewDidLoad();
    if (auto* nav = navigationController()) {
        // No picture (a clear one: nothing would fall back to the bars' common picture): the
        // bar shows its tint, the app's blue.
        nav->navigationBar().setBackgroundImage(UIImageYYAdditions::imageWithColor(Color::clearColor(), Size(1, 1)));
    }
    baseSetDefaultNavLeftButtonIsBack();
    view().setBackgroundColor(Color::whiteColor());
    // The screen's layout: three labels over the message list.
    const double W = view().bounds().width(), H = view().bounds().height();
    // Rows start 34 apart and are 30 high, which leaves a gap of 4. The list below starts at 124
    // and its height of H - 140 leaves 16 free at the bottom.
    auto label = [&](double y, const char* id) {
        auto l = make<Label>(Rect(16, y, W - 32, 30));
        l->setFont(Font::systemFont(16));
        l->setTextColor(Color::blackColor());
        l->setAccessibilityIdentifier(id);
        view().addSubview(l);
        return l;
    };
    labelLatitude_ = label(16, "gps-latitude");
    labelLongitude_ = label(50, "gps-longitude");
    labelSpeed_ = label(84, "gps-speed");
    textviewCommandList_ = make<TextView>(Rect(16, 124, W - 32, H - 140));
    textviewCommandList_->editable = false;
    textviewCommandList_->setFont(Font::systemFont(14));
    textviewCommandList_->setAccessibilityIdentifier("gps-messages");
    view().addSubview(textviewCommandList_);

    Application::shared().setIdleTimerDisabled(true);
    // Stands in the speed label until the first onGpsUpdate replaces it.
    labelSpeed_->setText(Localization::string("setting_getting_location"));
    auto& sender = DDGPSSender::shareDDGpsSender();
    sender.startGPsMonitor();
    // Registered after the labels and the list exist, because onGpsUpdate uses them without a null
    // check.
    sender.setDelegate(std::dynamic_pointer_cast<DDSpeedDelegate>(shared_from_this()));
}

void GpsTestViewController::onGpsUpdate(int speed, double latitude, double longitude) {
    labelLatitude_->setText(printfText("%f", latitude));
    labelLongitude_->setText(printfText("%f", longitude));
    const std::string format = Localization::string("setting_meter_hour");
    // The localized text is a format taking one integer ("%d").
    const std::size_t at = format.find("%d");
    // Any negative speed is shown as -1, while speedMessage below gets the raw value. With the
    // format "%d km/h", a speed of 42 reads "42 km/h"; a text without "%d" gets the number
    // appended.
    const std::string value = std::to_string(speed < 0 ? -1 : speed);
    labelSpeed_->setText(at == std::string::npos ? format + " " + value
                                                 : format.substr(0, at) + value + format.substr(at + 2));
    addMessage(DDGPSSender::speedMessage(speed));
}

void GpsTestViewController::addMessage(const std::string& message) {
    // The count is tested before the new line is added. The call that finds 101 empties the list,
    // then adds its own message and leaves the count at 1.
    if (commondLines_ > kMaxLines) {
        commondLines_ = 0;
        textviewCommandList_->setText("");
    }
    textviewCommandList_->setText(textviewCommandList_->text() + "\n" + message);
    const Size content = textviewCommandList_->contentSize();
    // Scrolls to the newest line: content 500 high in a view of 400 gives an offset of 100.
    // Shorter content would give a negative offset, so it is held at 0.
    const double y = std::max(0.0, content.height - textviewCommandList_->bounds().height());
    textviewCommandList_->setContentOffset(Point(0, y), true);
    ++commondLines_;
}

void GpsTestViewController::baseNavLeftButtonPressed(Button&) {
    Application::shared().setIdleTimerDisabled(false);
    DDGPSSender::shareDDGpsSender().setDelegate({});
    if (auto* nav = navigationController()) nav->popViewController(true);
}
