#pragma once
#include <cstdint>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

namespace platform {
class Button;
class Label;
class PageControl;
}  // namespace platform

// A short picture guide presented modally: pages in a paged scroll view, a text line, a page
// control, a bottom button that goes a page on (and closes on the last page) and a close
// button. Subclasses supply the page count, the pictures and the texts.
class KSGuidingBaseViewController : public platform::ViewController, public platform::ScrollViewDelegate {
public:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    void nextButtonTapped();
    void backButtonTapped();
    void pageControlValueChange();

    // Hooks by page index; an index not below pageCounts does nothing.
    virtual void updateImageView(std::int64_t index);
    virtual void updatePageInfo(std::int64_t index);
    virtual void updateLabelInfo(std::int64_t) {}
    virtual void updateButtonInfo(std::int64_t) {}

    std::int64_t pageCounts = 0;
    std::shared_ptr<platform::ScrollView> scrollView;
    std::shared_ptr<platform::PageControl> pageControl;
    std::shared_ptr<platform::Label> infoLabel;
    std::shared_ptr<platform::Button> bottomButton;

protected:
    // Adds the pictures of the pages (each named by the localized text of its key).
    void addPages(const std::vector<std::string>& pictureKeys);
    // The current page from the content offset, in whole pages.
    std::int64_t currentPage() const;
};
