#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Locale.h"
#include "platform/ui/Control.h"
#include "platform/text/Font.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/Picture.h"

namespace platform {

// An on/off switch (51 x 31); a tap flips it and reports ValueChanged.
class Switch : public Control {
public:
    explicit Switch(const Rect& frame = {});
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor;
    Size sizeThatFits(Size) const override { return {51, 31}; }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

protected:
    void didTapInside() override;

private:
    bool on_ = false;
};

// A value between a minimum and a maximum chosen by dragging a thumb; ValueChanged while
// dragging (continuous) or, once, when let go if the finger changed the value. As on a phone, a
// press on the knob (44 points wide at least, for a finger) changes nothing and sends nothing:
// the value follows the finger's moves from where it pressed, so the knob stays under the
// finger; a press on the track away from the knob puts it there.
// While a finger holds the slider a value the program sets does not move the knob: the last one
// set is held. Each ValueChanged sent for the finger (a move, the lift's last move, a
// non-continuous slider's one at the lift) first forgets the held value; one set after it,
// inside its action too, is held again. At the lift the held value is taken after the lift's
// last ValueChanged and before the touch-up actions run (a cancelled touch takes it too): the
// knob rests where the finger last told the owner, unless the program set a value after that.
class Slider : public Control {
public:
    explicit Slider(const Rect& frame = {});
    double value() const { return value_; }
    void setValue(double v, bool animated = false);
    double minimumValue = 0, maximumValue = 1;
    bool continuous = true;
    std::optional<Color> minimumTrackTintColor, maximumTrackTintColor, thumbTintColor;
    // A picture in place of the round knob, centred on the value.
    PicturePtr thumbImage;
    // Where the knob's centre lies, in the slider's own coordinates.
    double thumbCenterX() const;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

private:
    // The value set by the finger, reported to the actions when it changed (continuous).
    void moveTo(double v);
    // The value the finger at x gives: the value at the press moved by the finger's way since.
    void follow(double x);
    // Tells the actions the finger's value; a value the program set before gives way to it.
    void report();
    // The finger has lifted or was cancelled: the value the program set since the finger's last
    // report is taken.
    void release();
    double value_ = 0;
    // The finger's hold: the value before it, where it pressed and the value then, and a value
    // the program set since the finger's last report.
    bool held_ = false;
    double startValue_ = 0, pressX_ = 0, pressValue_ = 0;
    std::optional<double> heldValue_;
};

// A bar filled to a progress from 0 to 1.
class ProgressView : public View {
public:
    explicit ProgressView(const Rect& frame = {});
    double progress() const { return progress_; }
    void setProgress(double p, bool animated = false);
    std::optional<Color> progressTintColor, trackTintColor;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    double progress_ = 0;
};

enum class ActivityIndicatorStyle { WhiteLarge, White, Gray };

// The spinning wait indicator; turns with the run loop's clock while animating.
class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorStyle style = ActivityIndicatorStyle::White);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped = true;
    std::optional<Color> color;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;

private:
    ActivityIndicatorStyle style_;
    bool animating_ = false;
    double start_ = 0;
};

// A row of dots for the pages of a paged view.
class PageControl : public Control {
public:
    explicit PageControl(const Rect& frame = {});
    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);
    bool hidesForSinglePage = false;
    std::optional<Color> pageIndicatorTintColor, currentPageIndicatorTintColor;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override;
    // A tap on the left half goes a page back, on the right half a page on.
    void touchesEnded(const Touches& touches) override;

private:
    int pages_ = 0, current_ = 0;
};

// Segments side by side, one selected; a tap selects and reports ValueChanged.
class SegmentedControl : public Control {
public:
    explicit SegmentedControl(std::vector<std::string> items = {});
    std::size_t numberOfSegments() const { return items_.size(); }
    void insertSegment(std::string title, std::size_t index);
    std::string titleForSegment(std::size_t index) const;
    int selectedSegmentIndex() const { return selected_; }  // -1: none
    void setSelectedSegmentIndex(int i) { selected_ = i; }
    // The titles' colour and font in a state (StateNormal or StateSelected); unset: the tint
    // (white on the tint when selected) in the system font of 13 points.
    void setTitleTextAttributes(Color color, Font font, unsigned state = StateNormal);
    // Whether the segment's title shows whole, in the normal and the selected font, within its
    // segment (less a small margin on each side); false for an index out of range.
    bool titleFits(std::size_t index) const;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void touchesEnded(const Touches& touches) override;

private:
    TextStyle titleStyle(bool selected) const;

    std::vector<std::string> items_;
    int selected_ = -1;
    std::optional<std::pair<Color, Font>> normalTitle_, selectedTitle_;
};

// A value stepped up and down by two buttons (94 x 29).
class Stepper : public Control {
public:
    explicit Stepper(const Rect& frame = {});
    double value() const { return value_; }
    void setValue(double v);
    double minimumValue = 0, maximumValue = 100, stepValue = 1;
    bool wraps = false;
    void increment();
    void decrement();
    Size sizeThatFits(Size) const override { return {94, 29}; }
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    void touchesEnded(const Touches& touches) override;

private:
    double value_ = 0;
};

// A date chosen from wheels; here the date is set in code or by tests, and ValueChanged
// reports a change.
class DatePicker : public Control {
public:
    enum class Mode { Time, Date, DateAndTime, CountDownTimer };
    explicit DatePicker(const Rect& frame = {});
    SystemTime date() const { return date_; }
    void setDate(SystemTime d, bool animated = false);
    // As the user turning the wheels: sets the date and reports ValueChanged.
    void pick(SystemTime d);
    Mode mode = Mode::DateAndTime;
    std::optional<SystemTime> minimumDate, maximumDate;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override;

private:
    SystemTime date_;
};

}  // namespace platform
