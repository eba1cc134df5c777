#pragma once
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace platform {

class ActivityIndicatorView;
class Label;

// A waiting indicator: a dark rounded box with a spinner (or a bar, or text only) and a
// label, centred over the view it covers. It swallows the touches of what it covers while
// shown. Showing and hiding fade over 0.3 s when animated.
class ProgressHUD : public View {
public:
    enum class Mode { Indeterminate, Determinate, Text };
    static constexpr double FadeDuration = 0.3;

    explicit ProgressHUD(const Rect& frame = {});
    ~ProgressHUD() override;

    // A new indicator covering the view, added to it and shown.
    static std::shared_ptr<ProgressHUD> showAddedTo(View& view, bool animated);
    // Hides the topmost indicator of the view; false when it has none.
    static bool hideFor(View& view, bool animated);
    static ProgressHUD* find(View& view);

    std::string labelText() const;
    void setLabelText(const std::string& text);
    std::string detailsLabelText() const;
    void setDetailsLabelText(const std::string& text);
    Mode mode() const { return mode_; }
    void setMode(Mode m);
    double progress() const { return progress_; }
    void setProgress(double p) { progress_ = p; }
    bool removeFromSuperViewOnHide = true;
    std::function<void()> completion;

    void show(bool animated);
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    bool isShowing() const { return showing_; }

    void layoutSubviews() override;
    bool drawsContent() const override { return true; }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::string displayedText() const override;

private:
    void finishHide();
    Mode mode_ = Mode::Indeterminate;
    double progress_ = 0;
    bool showing_ = false;
    std::shared_ptr<ActivityIndicatorView> spinner_;
    std::shared_ptr<Label> label_, details_;
    Rect box_;
};

}  // namespace platform
