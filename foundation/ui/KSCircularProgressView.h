#pragma once
#include <memory>
#include <optional>

#include "platform/ui/View.h"

class KSCircularProgressViewDelegate {
public:
    virtual ~KSCircularProgressViewDelegate() = default;
    virtual void progressViewWasTapped() {}
};

// A thin track circle and, over it, a clockwise arc from the top that grows with the
// progress (0 to 1, not clamped: more than 1 goes past the full turn).
class KSCircularProgressView : public platform::View {
public:
    // A 40 x 40 view at the origin, line width 0, no tap recogniser.
    KSCircularProgressView();
    // Line width 2, no tap recogniser.
    explicit KSCircularProgressView(const platform::Rect& frame);
    // With its colours and line width, progress 0, and a tap recogniser reporting to the delegate.
    KSCircularProgressView(const platform::Rect& frame, std::optional<platform::Color> trackTintColor,
                           std::optional<platform::Color> progressTintColor, double lineWidth);

    float progress() const { return progress_; }
    void setProgress(float p);
    float lineWidth() const { return lineWidth_; }
    void setLineWidth(float w) { lineWidth_ = w; }
    // White at alpha 0.3 while none is set.
    platform::Color trackTintColor();
    void setTrackTintColor(std::optional<platform::Color> c);
    // White while none is set.
    platform::Color progressTintColor();
    void setProgressTintColor(std::optional<platform::Color> c);
    std::weak_ptr<KSCircularProgressViewDelegate> delegate;

    void progressViewTapped();
    void drawBackgroundCircle(platform::GraphicsContext& ctx);
    bool drawsContent() const override { return true; }
    void draw(platform::GraphicsContext& ctx, const platform::Rect& rect) override;

private:
    float progress_ = 0;
    float lineWidth_ = 0;
    std::optional<platform::Color> track_, progressColor_;
};
