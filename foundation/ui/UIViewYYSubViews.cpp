/*
 * Finds a view by tag and hands it back as a concrete control type. Each public function only
 * picks the type and forwards to one shared template, which does the search and the type check.
 * The control headers are included here because a dynamic_cast needs the complete class, while
 * callers get by with forward declarations.
 */
#include "foundation/ui/UIViewYYSubViews.h"

#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"

namespace UIViewYYSubViews {

namespace {
// A tag that is not found and a view of another type both come out as null, since dynamic_cast
// passes null through. The search is not resumed after a mismatch: if a label and then a button
// both carry tag 7, asking for the button with 7 gives null.
template <class T>
T* typed(platform::View& v, int tag) {
    return dynamic_cast<T*>(v.viewWithTag(tag));
}
}  // namespace

platform::Button* subButtonWithTag(platform::View& v, int t) { return typed<platform::Button>(v, t); }
platform::Label* subLabelWithTag(platform::View& v, int t) { return typed<platform::Label>(v, t); }
platform::ImageView* subImageViewWithTag(platform::View& v, int t) { return typed<platform::ImageView>(v, t); }
platform::WebView* subWebViewWithTag(platform::View& v, int t) { return typed<platform::WebView>(v, t); }
platform::SegmentedControl* subSegmentedControlWithTag(platform::View& v, int t) {
    return typed<platform::SegmentedControl>(v, t);
}
platform::TextField* subTextFieldWithTag(platform::View& v, int t) { return typed<platform::TextField>(v, t); }
platform::Slider* subSliderWithTag(platform::View& v, int t) { return typed<platform::Slider>(v, t); }
platform::Switch* subSwitchWithTag(platform::View& v, int t) { return typed<platform::Switch>(v, t); }
platform::ActivityIndicatorView* subActivityIndicatorViewWithTag(platform::View& v, int t) {
    return typed<platform::ActivityIndicatorView>(v, t);
}
platform::ProgressView* subProgressViewWithTag(platform::View& v, int t) { return typed<platform::ProgressView>(v, t); }
platform::PageControl* subPageControlWithTag(platform::View& v, int t) { return typed<platform::PageControl>(v, t); }
platform::Stepper* subStepperWithTag(platform::View& v, int t) { return typed<platform::Stepper>(v, t); }
platform::TableView* subTableViewWithTag(platform::View& v, int t) { return typed<platform::TableView>(v, t); }
platform::TableViewCell* subTableViewCellWithTag(platform::View& v, int t) {
    return typed<platform::TableViewCell>(v, t);
}
platform::TextView* subTextViewWithTag(platform::View& v, int t) { return typed<platform::TextView>(v, t); }
platform::ScrollView* subScrollViewWithTag(platform::View& v, int t) { return typed<platform::ScrollView>(v, t); }
// The cast also accepts classes derived from the asked type, so asking for a base such as this one
// matches more views than asking for a particular control.
platform::Control* subControlWithTag(platform::View& v, int t) { return typed<platform::Control>(v, t); }
platform::DatePicker* subDatePickerWithTag(platform::View& v, int t) { return typed<platform::DatePicker>(v, t); }
platform::PickerView* subPickerViewWithTag(platform::View& v, int t) { return typed<platform::PickerView>(v, t); }

}  // namespace UIViewYYSubViews
