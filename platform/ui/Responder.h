#pragma once
#include <vector>

#include "platform/Geometry.h"

namespace platform {

class View;
class Window;

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

// One finger on the screen. Locations are in the window's points.
struct Touch {
    int id = 0;
    TouchPhase phase = TouchPhase::Began;
    Point windowLocation;
    Point previousWindowLocation;
    double timestamp = 0;  // the layers' clock, seconds
    int tapCount = 1;
    Window* window = nullptr;
    View* view = nullptr;  // the view the touch began in

    // The location in a view's own points (the window's when view is null).
    Point locationIn(const View* view) const;
    Point previousLocationIn(const View* view) const;
};

using Touches = std::vector<Touch>;

// Something in the chain that handles touches and can hold the keyboard focus: views and
// their controllers. Unhandled touches go to the next responder.
class Responder {
public:
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }
    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;

    virtual void touchesBegan(const Touches& touches);
    virtual void touchesMoved(const Touches& touches);
    virtual void touchesEnded(const Touches& touches);
    virtual void touchesCancelled(const Touches& touches);

protected:
    // The window whose focus this responder would hold.
    virtual Window* responderWindow() const { return nullptr; }
};

}  // namespace platform
