#pragma once
#include <memory>
#include <string>

#include "platform/ui/Control.h"

namespace platform {
class Button;
class TextView;
}  // namespace platform

// The new-firmware card: a dimmed overlay with a white card announcing a release, its notes, and
// two buttons, later and download now. The owner gives it its frame, wires the download button
// and puts it on the window; the card removes itself on "later" or a touch on the overlay.
class KSFirmWareUpdateTipsView : public platform::Control {
public:
    // The card with the release notes.
    explicit KSFirmWareUpdateTipsView(const std::string& title);

    void miss();
    void actionRemind();
    void actionDownload();
    std::shared_ptr<platform::Button> downloadButton() const { return downloadButton_; }
    void setDownloadButton(std::shared_ptr<platform::Button> b) { downloadButton_ = std::move(b); }
    const std::shared_ptr<platform::TextView>& notes() const { return notes_; }

    void setFrame(const platform::Rect& frame) override;

private:
    std::shared_ptr<platform::View> card_;
    std::shared_ptr<platform::Button> downloadButton_;
    std::shared_ptr<platform::TextView> notes_;
};
