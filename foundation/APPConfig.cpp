/*
 * Hands out one shared record, created on the first call.
 */
#include "foundation/APPConfig.h"

#include "platform/NeverDestroyed.h"

APPConfig& APPConfig::sharedAPPConfig() {
    static APPConfig& instance = platform::neverDestroyed([] { return new APPConfig(); });
    return instance;
}
