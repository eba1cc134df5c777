/*
 * Prints a controller and its descendants depth first, one per line, each with its view's frame.
 * All levels append to one shared string.
 */
#include "foundation/ui/UIViewControllerYYAdditions.h"

#include "foundation/ui/UIViewYYAdditions.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace UIViewControllerYYAdditions {

void addDescriptionToString(platform::ViewController& vc, std::string& out, int level) {
    out += std::string(static_cast<std::size_t>(std::max(0, level)), '-');
    out += vc.debugDescription() + ", " + UIViewYYAdditions::stringFromRect(vc.view().frame());
    for (auto& child : vc.childViewControllers()) {
        out += "\n";
        // A child of the root gets "|-" and a grandchild one wide space and "|--", since the
        // dashes are added by the nested call.
        for (int i = 0; i < level; ++i) out += "\u3000";
        out += "|";
        addDescriptionToString(*child, out, level + 1);
    }
}

std::string recursiveDescription(platform::ViewController& vc) {
    std::string out = "\n";
    addDescriptionToString(vc, out, 0);
    return out;
}

}  // namespace UIViewControllerYYAdditions
