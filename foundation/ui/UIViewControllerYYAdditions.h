#pragma once
#include <string>

namespace platform {
class ViewController;
}

// A printable tree of controllers.
namespace UIViewControllerYYAdditions {

std::string recursiveDescription(platform::ViewController& vc);
void addDescriptionToString(platform::ViewController& vc, std::string& out, int indentLevel);

}  // namespace UIViewControllerYYAdditions
