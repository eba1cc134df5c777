#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

class YYIndexBarView;

class YYIndexBarViewDelegate {
public:
    virtual ~YYIndexBarViewDelegate() = default;
    virtual void indexBar(YYIndexBarView& bar, int index, const std::string& title) = 0;
};

// A vertical bar of short titles that reports which title the finger is on, as a section
// index does. While a finger is down a highlight (tag 767) lies behind the titles.
class YYIndexBarView : public platform::View {
public:
    static constexpr int HighlightTag = 767;

    explicit YYIndexBarView(const platform::Rect& frame = {});

    // One label a title, laid out by the bar's rule; earlier sub-views are removed.
    void setIndexes(const std::vector<std::string>& titles);
    void clearIndex();

    std::weak_ptr<YYIndexBarViewDelegate> delegate;
    const platform::Color& colorHighlightedBackgroundColor() const { return highlight_; }
    void setColorHighlightedBackgroundColor(platform::Color c) { highlight_ = c; }
    const platform::Color& colorTitle() const { return title_; }
    void setColorTitle(platform::Color c) { title_ = c; }

    // The y of title i of n in a bar of a height (single precision, as the bar computes it).
    static double titleY(int i, int n, double barHeight);

    void layoutSubviews() override;
    void touchesBegan(const platform::Touches& touches) override;
    void touchesMoved(const platform::Touches& touches) override;
    void touchesEnded(const platform::Touches& touches) override;
    void touchesCancelled(const platform::Touches& touches) override;

private:
    void report(const platform::Touches& touches);
    platform::Color highlight_ = platform::Color::lightGrayColor();
    platform::Color title_ = platform::Color::blackColor();
};
