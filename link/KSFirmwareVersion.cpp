#include "link/KSFirmwareVersion.h"

#include "platform/Strings.h"

int KSFirmwareVersion::compare(const Text& a, const Text& b) {
    if (!a) return 0;
    if (!b) return 1;
    return platform::Strings::compareNumeric(*a, *b);
}
