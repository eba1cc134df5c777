#include "firmware/KSFirmWareUtil.h"

#include "link/KSRequestManager.h"
#include "platform/Unicode.h"
#include "platform/UserDefaults.h"

namespace {

// The stored serial number in UTF-16 units (the phone's string indexes), when it has the
// 8 characters both operations read.
std::optional<std::u16string> serialNumber() {
    auto stored = platform::UserDefaults::standard().string(KSRequestManager::kSerialNumberKey);
    if (!stored) return std::nullopt;
    std::u16string units = platform::Unicode::toUtf16(*stored);
    if (units.size() < 8) return std::nullopt;
    return units;
}

}  // namespace

bool KSFirmWareUtil::isChinaSerialNumber() {
    auto sn = serialNumber();
    return sn && sn->compare(6, 2, u"CN") == 0;
}

std::optional<std::string> KSFirmWareUtil::getFileNameFromSerialNumber() {
    auto sn = serialNumber();
    if (!sn) return std::nullopt;
    return platform::Unicode::fromUtf16(sn->substr(0, 5)) + platform::Unicode::fromUtf16(sn->substr(6, 2));
}

void KSFirmWareUtil::installServerClientHook() { KSRequestManager::setChinaSerialNumberCheck(&KSFirmWareUtil::isChinaSerialNumber); }
