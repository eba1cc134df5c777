#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "platform/Image.h"
#include "platform/ui/View.h"

namespace platform {

// A view that shows pictures made elsewhere: frames read back from an OpenGL framebuffer, a
// decoder's output. Frames may be presented from any thread; the newest is drawn by the
// content mode at the next drawing of the screen (the desktop window, a screenshot).
class ExternalImageView : public View {
public:
    explicit ExternalImageView(const Rect& frame = {});

    // Thread-safe.
    void present(std::shared_ptr<const Image> frame);
    void clear();
    std::shared_ptr<const Image> currentFrame() const;
    std::uint64_t presentedCount() const { return presented_.load(); }

    bool drawsContent() const override { return static_cast<bool>(currentFrame()); }
    void draw(GraphicsContext& ctx, const Rect& rect) override;
    std::optional<std::uint64_t> drawingKey() const override;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const Image> frame_;
    std::atomic<std::uint64_t> presented_{0};
};

}  // namespace platform
