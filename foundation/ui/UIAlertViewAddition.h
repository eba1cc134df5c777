#pragma once
#include <memory>
#include <string>

#include "platform/ui/AlertView.h"

// A plain message with one confirm button.
namespace UIAlertViewAddition {

// Shows the alert (no delegate, one button titled with the localized `app_confirm`) and
// answers it.
std::shared_ptr<platform::AlertView> showAlertViewWithTitle(const std::string& title, const std::string& message);

}  // namespace UIAlertViewAddition
