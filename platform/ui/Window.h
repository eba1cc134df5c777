#pragma once
#include <map>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

class GestureRecognizer;
class ViewController;

// A window: the root of a view tree on the screen, with a root view controller, the
// keyboard focus (first responder) and the delivery of touches to views and recognisers.
class Window : public View {
public:
    static constexpr double LevelNormal = 0;
    static constexpr double LevelStatusBar = 1000;
    static constexpr double LevelAlert = 2000;

    // A window filling the screen (its bounds at the time).
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    const std::shared_ptr<ViewController>& rootViewController() const { return root_; }
    // Puts the controller's view into the window (appearing when the window is visible).
    void setRootViewController(std::shared_ptr<ViewController> vc);

    // Shows the window and makes it the key window of the application.
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    bool isVisible() const { return visible_; }
    double windowLevel() const { return level_; }
    void setWindowLevel(double l) { level_ = l; }
    void setHidden(bool hidden) override;

    Responder* firstResponder() const { return firstResponder_; }
    void setFirstResponder(Responder* r);

    // Delivers one touch event (window points). Multi-finger gestures use distinct ids.
    void sendTouch(TouchPhase phase, Point location, int touchId = 0);
    // A recogniser has recognised its gesture: the views lose the touches it cancels.
    void recognizerDidRecognize(GestureRecognizer& recognizer);

    // Every window that exists, in creation order.
    static std::vector<Window*> allWindows();
    // Runs a layout pass over the visible windows on the main loop (once per turn).
    static void scheduleLayoutPass();
    static void layoutAll();

private:
    struct Tracked;
    void deliver(Tracked& t, const Touch& touch);
    void finishSequence();

    std::shared_ptr<ViewController> root_;
    Responder* firstResponder_ = nullptr;
    bool visible_ = false;
    double level_ = LevelNormal;
    std::map<int, std::unique_ptr<Tracked>> tracked_;
};

}  // namespace platform
