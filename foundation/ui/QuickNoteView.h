#pragma once
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

// The app's toast: a translucent black box with one white multi-line text that slides up
// into a view, stays about two seconds and fades away. One process-wide queue shows toasts
// one after another; a new toast empties the queue when two or more entries wait, so while
// a fresh toast is on screen a second one waits and a third replaces it. A toast whose view
// goes away still fades on time; the next one then shows in its own view, or is dropped
// when that is gone too.
class QuickNoteView : public platform::View {
public:
    static constexpr double SlideInDuration = 0.2;
    static constexpr double FadeDelay = 2.0;  // from the start of the slide-in
    static constexpr double FadeDuration = 0.3;

    QuickNoteView(const std::string& text, float maxWidth);

    // In the main window (the application delegate's).
    static void toasWithText(const std::string& text);
    static void toastInView(platform::View& view, const std::string& text);
    // A negative offset raises the toast's resting place.
    static void toastInView(platform::View& view, const std::string& text, double offset);
    // In the main window, about a view on the screen (a download or save button): raised where
    // it would cover the view, so that its bottom stays 10 points above it.
    static void toastAbove(const platform::View& anchor, const std::string& text);
    static void nextToastInView(platform::View& view);
    void fadeToastOut();

    platform::Label& textLabel() const { return *textLabel_; }
    int offsetY() const { return offsetY_; }
    void setOffsetY(int y) { offsetY_ = y; }

    // The queue (tests): whether it exists and how many toasts it holds; reset drops it.
    static bool hasQueue();
    static std::size_t queueSize();
    static void resetShared();

private:
    static void enqueue(platform::View& view, std::shared_ptr<QuickNoteView> toast, double offset);
    static void showNextInLiveView(const std::shared_ptr<platform::View>& parent);

    std::shared_ptr<platform::Label> textLabel_;
    std::weak_ptr<platform::View> requestedView_;
    int offsetY_ = 0;
};
