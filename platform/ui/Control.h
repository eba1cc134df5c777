#pragma once
#include <functional>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

// Events a control reports to its actions.
enum ControlEvent : unsigned {
    TouchDown = 1u << 0,
    TouchDownRepeat = 1u << 1,
    TouchDragInside = 1u << 2,
    TouchDragOutside = 1u << 3,
    TouchDragEnter = 1u << 4,
    TouchDragExit = 1u << 5,
    TouchUpInside = 1u << 6,
    TouchUpOutside = 1u << 7,
    TouchCancel = 1u << 8,
    ValueChanged = 1u << 12,
    EditingDidBegin = 1u << 16,
    EditingChanged = 1u << 17,
    EditingDidEnd = 1u << 18,
    EditingDidEndOnExit = 1u << 19,
    AllTouchEvents = 0x00000FFF,
    AllEditingEvents = 0x000F0000,
};

// Control states; a state is a combination (normal is none).
enum ControlState : unsigned {
    StateNormal = 0,
    StateHighlighted = 1u << 0,
    StateDisabled = 1u << 1,
    StateSelected = 1u << 2,
};

// A view that tracks a touch and reports events to its actions: pressed (highlighted)
// while the finger is down inside it, touch-up-inside when lifted inside (70 points of slack
// around the bounds, as the phone allows).
class Control : public View {
public:
    using Action = std::function<void(Control&)>;
    explicit Control(const Rect& frame = {});

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    bool isTracking() const { return tracking_; }
    unsigned state() const;

    // Actions run for any of the events in the mask; an owner lets them be removed together.
    void addAction(unsigned events, Action action, const void* owner = nullptr);
    void removeActions(const void* owner, unsigned events = ~0u);
    bool hasActions(unsigned events) const;
    void sendActions(unsigned events);

    void touchesBegan(const Touches& touches) override;
    void touchesMoved(const Touches& touches) override;
    void touchesEnded(const Touches& touches) override;
    void touchesCancelled(const Touches& touches) override;

protected:
    // Subclasses react to the end of a tap (a switch flips) before the actions run.
    virtual void didTapInside() {}
    virtual void stateDidChange() {}
    bool isInsideTrackingArea(Point p) const;

private:
    struct Entry {
        unsigned events;
        Action action;
        const void* owner;
    };
    std::vector<Entry> actions_;
    bool enabled_ = true, selected_ = false, highlighted_ = false, tracking_ = false, inside_ = false;
};

}  // namespace platform
