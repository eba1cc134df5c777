/*
 * Builds an alert with a localized confirm title, shows it at once and gives the caller a shared
 * pointer to it.
 */
#include "foundation/ui/UIAlertViewAddition.h"

#include "platform/Bundle.h"

namespace UIAlertViewAddition {

std::shared_ptr<platform::AlertView> showAlertViewWithTitle(const std::string& title, const std::string& message) {
    auto alert = std::make_shared<platform::AlertView>(title, message, platform::Localization::string("app_confirm"));
    alert->show();
    return alert;
}

}  // namespace UIAlertViewAddition
