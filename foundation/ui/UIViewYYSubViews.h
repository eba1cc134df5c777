/*
 * Declares one tag look-up for each control type, so that callers need no cast of their own. The
 * results are raw pointers that keep nothing alive: they hold only as long as the view found does,
 * and each must be tested for null before use.
 */
#pragma once
#include "platform/ui/View.h"

namespace platform {
// Forward declarations are enough for pointer results and keep the control headers out of every
// includer. A caller that uses the result must include that control's header itself.
class ActivityIndicatorView;
class Button;
class Control;
class DatePicker;
class ImageView;
class Label;
class PageControl;
class PickerView;
class ProgressView;
class ScrollView;
class SegmentedControl;
class Slider;
class Stepper;
class Switch;
class TableView;
class TableViewCell;
class TextField;
class TextView;
class WebView;
}  // namespace platform

// Typed look-ups by tag: the view itself or its first descendant with the tag, answered
// only when it is of the asked type (nothing on a mismatch).
namespace UIViewYYSubViews {

// Give a tag that is unique within the tree searched, because the first view carrying it decides
// the answer even when a later one has the right type.
platform::Button* subButtonWithTag(platform::View& v, int tag);
platform::Label* subLabelWithTag(platform::View& v, int tag);
platform::ImageView* subImageViewWithTag(platform::View& v, int tag);
platform::WebView* subWebViewWithTag(platform::View& v, int tag);
platform::SegmentedControl* subSegmentedControlWithTag(platform::View& v, int tag);
platform::TextField* subTextFieldWithTag(platform::View& v, int tag);
platform::Slider* subSliderWithTag(platform::View& v, int tag);
platform::Switch* subSwitchWithTag(platform::View& v, int tag);
platform::ActivityIndicatorView* subActivityIndicatorViewWithTag(platform::View& v, int tag);
platform::ProgressView* subProgressViewWithTag(platform::View& v, int tag);
platform::PageControl* subPageControlWithTag(platform::View& v, int tag);
platform::Stepper* subStepperWithTag(platform::View& v, int tag);
platform::TableView* subTableViewWithTag(platform::View& v, int tag);
platform::TableViewCell* subTableViewCellWithTag(platform::View& v, int tag);
platform::TextView* subTextViewWithTag(platform::View& v, int tag);
platform::ScrollView* subScrollViewWithTag(platform::View& v, int tag);
platform::Control* subControlWithTag(platform::View& v, int tag);
platform::DatePicker* subDatePickerWithTag(platform::View& v, int tag);
platform::PickerView* subPickerViewWithTag(platform::View& v, int tag);

}  // namespace UIViewYYSubViews
