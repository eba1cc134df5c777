/*
 * Puts one mutex around an OpenGL ES renderer, so that drawing, sizing and app-state changes from
 * different threads do not overlap. A picture enters through one of the draw calls, goes to the
 * renderer under the lock, and the image that comes back is handed to present. A forbid flag
 * starts set, is cleared once a renderer exists, and follows the app to the background and back.
 * The view's size is kept in points and multiplied by the layer scale to give pixels.
 */
#include "media/EAGLView.h"

#include <cmath>

#include "media/ES2Renderer.h"
#include "platform/Image.h"

std::shared_ptr<EAGLView> EAGLView::initWithFrame(const platform::Rect& frame) {
    auto view = std::make_shared<EAGLView>(frame);
    return view->isValid() ? view : nullptr;
}

EAGLView::EAGLView(const platform::Rect& frame) : platform::ExternalImageView(frame) {
    setOpaque(true);
    setBackgroundColor(platform::Color::blackColor());
    renderer_ = ES2Renderer::init();
    std::lock_guard lock(mLock_);
    layerWidth_ = bounds().width();
    layerHeight_ = bounds().height();
    // Without a renderer the forbid flag keeps its initial true, so draw calls do nothing and
    // isValid() answers false.
    if (renderer_) {
        resizeFromLayerLocked();
        mIsForbidDraw_ = false;
    }
}

EAGLView::~EAGLView() {
    // Declared outside the block so that the renderer is destroyed after the lock is released; its
    // GL clean-up does not run under the mutex.
    std::unique_ptr<ES2Renderer> renderer;
    {
        std::lock_guard lock(mLock_);
        mIsForbidDraw_ = true;
        renderer = std::move(renderer_);
    }
}

bool EAGLView::isValid() const {
    std::lock_guard lock(mLock_);
    return renderer_ != nullptr;
}

void EAGLView::resizeFromLayerLocked() {
    if (!renderer_) return;
    // Rounds to the nearest pixel: 320.5 points at scale 1.5 are 480.75, which gives 481.
    renderer_->resizeFromLayer(static_cast<int>(std::lround(layerWidth_ * layerScale_)),
                               static_cast<int>(std::lround(layerHeight_ * layerScale_)));
}

void EAGLView::getDrawableSize(int& width, int& height) const {
    std::lock_guard lock(mLock_);
    width = static_cast<int>(std::lround(layerWidth_ * layerScale_));
    height = static_cast<int>(std::lround(layerHeight_ * layerScale_));
}

void EAGLView::setFrame(const platform::Rect& frame) {
    ExternalImageView::setFrame(frame);
    updateLayerSize();
}

void EAGLView::setBounds(const platform::Rect& bounds) {
    ExternalImageView::setBounds(bounds);
    updateLayerSize();
}

void EAGLView::updateLayerSize() {
    const platform::Rect b = bounds();
    std::lock_guard lock(mLock_);
    layerWidth_ = b.width();
    layerHeight_ = b.height();
}

void EAGLView::setDataSize(int width, int height) {
    if (width < 0 || height < 0) return;
    std::lock_guard lock(mLock_);
    if (renderer_) renderer_->setDataSize(width, height);
}

void EAGLView::getDataSize(int& width, int& height) const {
    std::lock_guard lock(mLock_);
    width = height = 0;
    if (renderer_) renderer_->getDataSize(width, height);
}

void EAGLView::setLayerScale(float scale) {
    std::lock_guard lock(mLock_);
    // Written as a negation so that NaN is refused along with zero and negative scales.
    if (!(scale > 0)) return;
    layerScale_ = scale;
    resizeFromLayerLocked();
}

float EAGLView::layerScale() const {
    std::lock_guard lock(mLock_);
    return layerScale_;
}

// The caller must hold mLock_. The mutex is not recursive, so calling a locking method from here
// would deadlock.
void EAGLView::drawLocked(const std::uint8_t* yuv) {
    if (mIsForbidDraw_ || !renderer_ || !yuv) return;
    if (auto frame = renderer_->render(yuv)) present(std::move(frame));
}

void EAGLView::drawView(const std::uint8_t* yuv) {
    std::lock_guard lock(mLock_);
    drawLocked(yuv);
}

void EAGLView::drawPicture(const std::uint8_t* yuv, int width, int height) {
    if (width < 0 || height < 0) return;
    std::lock_guard lock(mLock_);
    // Size and draw share one hold of the lock, so no other size can slip in between and make the
    // renderer misread the buffer.
    if (renderer_) renderer_->setDataSize(width, height);
    drawLocked(yuv);
}

void EAGLView::drawPlanes(const std::uint8_t* const planes[3], const int linesizes[3], int width, int height) {
    std::lock_guard lock(mLock_);
    if (mIsForbidDraw_ || !renderer_) return;
    if (auto frame = renderer_->render(planes, linesizes, width, height)) present(std::move(frame));
}

bool EAGLView::isDrawing() const {
    std::lock_guard lock(mLock_);
    return !mIsForbidDraw_;
}

void EAGLView::moving2Background() {
    std::lock_guard lock(mLock_);
    mIsForbidDraw_ = true;
    if (renderer_) renderer_->moving2Background();
}

void EAGLView::moving2Foreground() {
    std::lock_guard lock(mLock_);
    if (!renderer_) return;
    mIsForbidDraw_ = false;
    renderer_->moving2Foreground();
}

void EAGLView::didMoving2Background() {
    std::lock_guard lock(mLock_);
    mIsForbidDraw_ = true;
    if (renderer_) renderer_->didMoving2Background();
}

void EAGLView::setDirection(int direction) {
    std::lock_guard lock(mLock_);
    if (renderer_) renderer_->setDirection(direction);
}
