/*
 * Keeps the newest picture handed over by other threads and draws it fitted to the view. The mutex
 * guards only the swap of the shared pointer; draw() takes its own reference and paints without
 * the lock, so a frame replaced meanwhile stays alive until it is drawn.
 */
#include "platform/ui/ExternalImageView.h"

#include <typeinfo>

#include "platform/ui/DrawingKey.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"

namespace platform {

ExternalImageView::ExternalImageView(const Rect& frame) : View(frame) {}

void ExternalImageView::present(std::shared_ptr<const Image> frame) {
    {
        std::lock_guard lock(mutex_);
        frame_ = std::move(frame);
    }
    presented_++;
}

void ExternalImageView::clear() {
    std::lock_guard lock(mutex_);
    frame_.reset();
}

std::shared_ptr<const Image> ExternalImageView::currentFrame() const {
    std::lock_guard lock(mutex_);
    return frame_;
}

std::optional<std::uint64_t> ExternalImageView::drawingKey() const {
    // A subclass may draw more than this key knows of: it gives its own key or none.
    if (typeid(*this) != typeid(ExternalImageView)) return std::nullopt;
    DrawingKey k;
    // The count changes the key even when a new frame happens to reuse the address of a freed one.
    k.add(static_cast<const void*>(currentFrame().get())).add(presentedCount()).add(static_cast<int>(contentMode()));
    return k.value();
}

void ExternalImageView::draw(GraphicsContext& ctx, const Rect&) {
    auto frame = currentFrame();
    if (!frame || frame->isEmpty()) return;
    ctx.drawImage(*frame, contentRect(contentMode(), frame->size(), bounds()));
}

}  // namespace platform
