#pragma once
#include <memory>

#include "media/EAGLView.h"

// The render view the live stream's view is built on; it adds nothing to EAGLView.
class KSVideoRenderView : public EAGLView {
public:
    using EAGLView::EAGLView;
    // A view with its renderer, or null when no renderer can be made.
    static std::shared_ptr<KSVideoRenderView> initWithFrame(const platform::Rect& frame) {
        auto view = std::make_shared<KSVideoRenderView>(frame);
        return view->isValid() ? view : nullptr;
    }
};
