#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class PickerView;
class ScrollView;
class ScrollViewDelegate;
class TapGestureRecognizer;

class PickerViewDataSource {
public:
    virtual ~PickerViewDataSource() = default;
    virtual int numberOfComponents(PickerView&) = 0;
    virtual int numberOfRows(PickerView&, int component) = 0;
};

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual std::string titleForRow(PickerView&, int /*row*/, int /*component*/) { return ""; }
    // The user brought another row to the centre of a wheel (not told for selectRow).
    virtual void didSelectRow(PickerView&, int /*row*/, int /*component*/) {}
};

// Wheels of rows side by side, one per component, the selected row of each in the middle and
// its neighbours above and below, smaller and fainter away from the centre as on a turning
// drum. Each wheel is a scroll view with one row's height of content per row: a drag turns it
// and, let go, it runs on with the finger's speed and settles on the nearest row (the scroll
// view's deceleration, on the run loop's clock); a tap on a visible row turns that row to the
// centre. When a wheel comes to rest on another row than the selected one, the delegate hears
// didSelectRow; a wheel that comes back to its row reports nothing. Main thread only.
class PickerView : public View {
public:
    static constexpr double kRowHeight = 32;

    explicit PickerView(const Rect& frame = {});
    ~PickerView() override;
    std::weak_ptr<PickerViewDataSource> dataSource;
    std::weak_ptr<PickerViewDelegate> delegate;
    // Two thin lines about the middle row.
    bool showsSelectionIndicator = false;

    int numberOfComponents() const;
    int numberOfRows(int component) const;
    // -1 for a component that does not exist.
    int selectedRow(int component) const;
    // Turns a wheel to a row (clamped to its rows) without telling the delegate.
    void selectRow(int row, int component, bool animated = false);
    // As the user turning a wheel: selects and tells the delegate.
    void pick(int row, int component);
    void reloadAllComponents() { setNeedsLayout(); }
    // The wheel of a component (there once laid out), for the test driver and hosts.
    ScrollView* wheel(int component) const;

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override;

private:
    class WheelDelegate;
    struct Wheel {
        std::shared_ptr<ScrollView> view;
        std::shared_ptr<WheelDelegate> listener;
        std::shared_ptr<TapGestureRecognizer> tap;
    };
    // The offset that puts a row in the middle of a wheel.
    double offsetForRow(int row) const;
    // The row nearest the middle of a wheel at an offset.
    int rowAtOffset(double offset, int component) const;
    double wheelOffset(int component) const;
    void wheelDidScroll();
    void wheelWillEndDragging(int component, double velocity, double& targetOffset);
    // The wheel stopped: a row other than the selected one becomes selected and is reported.
    void wheelDidComeToRest(int component);
    void wheelTapped(int component, TapGestureRecognizer& tap);
    void rebuildWheels(int count);

    std::vector<int> selected_;
    std::vector<Wheel> wheels_;
};

}  // namespace platform
