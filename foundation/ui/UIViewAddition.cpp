/*
 * Finds a direct sub-view by its tag, giving null when none matches, and rounds a view's corners
 * through its layer, where the radius is also read back.
 */
#include "foundation/ui/UIViewAddition.h"

#include "platform/ui/Layer.h"

namespace UIViewAddition {

platform::View* subViewWithTag(const platform::View& v, int tag) {
    for (auto& s : v.subviews())
        if (s->tag() == tag) return s.get();
    return nullptr;
}

void setRadius(platform::View& v, double r) {
    v.layer().setCornerRadius(r);
    v.setClipsToBounds(true);
}

double radius(const platform::View& v) { return v.layer().cornerRadius(); }

}  // namespace UIViewAddition
