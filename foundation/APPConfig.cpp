#include "foundation/APPConfig.h"

APPConfig& APPConfig::sharedAPPConfig() {
    static APPConfig* instance = new APPConfig();  // never released
    return *instance;
}
