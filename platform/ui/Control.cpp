/*
 * Turns the touches a view receives into control events and runs the actions registered for them.
 * A touch opens tracking while the control is enabled, moves are judged against the bounds plus
 * some slack, and the lift or a cancel closes it; moves and lifts with no tracking open are
 * ignored. Subclasses hook in through stateDidChange and didTapInside.
 */
#include "platform/ui/Control.h"

#include <algorithm>

namespace platform {

Control::Control(const Rect& frame) : View(frame) { setOpaque(false); }

void Control::setEnabled(bool e) {
    enabled_ = e;
    if (!e) highlighted_ = false;
    stateDidChange();
}

void Control::setSelected(bool s) {
    selected_ = s;
    stateDidChange();
}

void Control::setHighlighted(bool h) {
    highlighted_ = h;
    stateDidChange();
}

unsigned Control::state() const {
    unsigned s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

void Control::addAction(unsigned events, Action action, const void* owner) {
    if (action) actions_.push_back({events, std::move(action), owner});
}

// An entry loses just the given bits and is dropped once none are left: one added for TouchDown |
// TouchUpInside still answers TouchDown after TouchUpInside is removed.
void Control::removeActions(const void* owner, unsigned events) {
    for (auto& e : actions_)
        if (e.owner == owner) e.events &= ~events;
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](auto& e) { return e.events == 0; }),
                   actions_.end());
}

bool Control::hasActions(unsigned events) const {
    return std::any_of(actions_.begin(), actions_.end(), [&](auto& e) { return (e.events & events) != 0; });
}

void Control::sendActions(unsigned events) {
    // An action may release the control or change actions_; the held pointer and the copied list
    // keep this loop valid. An action removed meanwhile still runs in this round.
    auto keep = weak_from_this().lock();
    for (auto& e : std::vector<Entry>(actions_))
        if ((e.events & events) && e.action) e.action(*this);
}

bool Control::isInsideTrackingArea(Point p) const {
    return bounds().insetBy(-70, -70).contains(p);
}

void Control::touchesBegan(const Touches& touches) {
    if (!enabled_) return;
    tracking_ = true;
    inside_ = true;
    setHighlighted(true);
    sendActions(TouchDown | (touches.front().tapCount > 1 ? TouchDownRepeat : 0u));
}

void Control::touchesMoved(const Touches& touches) {
    if (!tracking_) return;
    bool inside = isInsideTrackingArea(touches.front().locationIn(this));
    if (inside != inside_) {
        inside_ = inside;
        setHighlighted(inside);
        sendActions(inside ? TouchDragEnter : TouchDragExit);
    }
    sendActions(inside ? TouchDragInside : TouchDragOutside);
}

void Control::touchesEnded(const Touches& touches) {
    if (!tracking_) return;
    // Held across both calls below, since didTapInside can itself run actions, as Switch does.
    auto keep = weak_from_this().lock();
    tracking_ = false;
    bool inside = isInsideTrackingArea(touches.front().locationIn(this));
    setHighlighted(false);
    if (inside) {
        didTapInside();
        sendActions(TouchUpInside);
    } else {
        sendActions(TouchUpOutside);
    }
}

void Control::touchesCancelled(const Touches&) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActions(TouchCancel);
}

}  // namespace platform
