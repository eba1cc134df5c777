/*
 * Adds an optional placeholder to the platform text view, with its text, its colour and a cached
 * decision on whether it should show.
 */
#pragma once
#include <optional>
#include <string>

#include "platform/ui/TextView.h"

// A multi-line text view that draws a grey placeholder while it holds no text.
class KSCustomTextView : public platform::TextView {
public:
    explicit KSCustomTextView(const platform::Rect& frame = {});
    ~KSCustomTextView() override;

    // Overridden so that text set from code also updates the placeholder decision.
    void setText(std::string text) override;
    const std::optional<std::string>& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::optional<std::string>& p);
    const std::optional<platform::Color>& placeholderTextColor() const { return placeholderColor_; }
    void setPlaceholderTextColor(std::optional<platform::Color> c) { placeholderColor_ = c; }
    bool shouldDrawPlaceholder() const { return shouldDrawPlaceholder_; }

    // Despite the name, paints nothing: it recomputes the flag and may ask for a redraw.
    void drawPlaceholder();
    void draw(platform::GraphicsContext& ctx, const platform::Rect& rect) override;

private:
    void configureBase();
    void textChanged();

    std::optional<std::string> placeholder_;
    // Grey from construction on; with nullopt no placeholder is drawn.
    std::optional<platform::Color> placeholderColor_;
    bool shouldDrawPlaceholder_ = false;
};
