/*
 * Derives two things from the serial number in the user defaults: whether it carries the China
 * mark, and the short key that names a downloaded image. Nothing is cached, so each call reads the
 * number stored at that moment.
 */
#include "firmware/KSFirmWareUtil.h"

#include <filesystem>
#include <system_error>

#include "firmware/KSFirmwareStore.h"

#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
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
    // The length check in serialNumber() keeps position 6 in range, where compare would otherwise
    // throw. The match is case-sensitive: "ABCDE1CN" passes, "ABCDE1cn" does not.
    return sn && sn->compare(6, 2, u"CN") == 0;
}

std::optional<std::string> KSFirmWareUtil::getFileNameFromSerialNumber() {
    auto stored = platform::UserDefaults::standard().string(KSRequestManager::kSerialNumberKey);
    if (!stored || stored->empty()) return std::string("(null)(null)");
    std::u16string units = platform::Unicode::toUtf16(*stored);
    std::u16string head = units.substr(0, 5);
    // substr throws when it starts past the end, hence the guard. "ABCDE1CN9" gives "ABCDE" and
    // "CN", so "ABCDECN"; the seven units "ABCDE1C" give "ABCDEC".
    std::u16string region = units.size() > 6 ? units.substr(6, 2) : std::u16string();
    return platform::Unicode::fromUtf16(head) + platform::Unicode::fromUtf16(region);
}

std::optional<std::string> KSFirmWareUtil::renameFileName(const std::string& fileName) {
    auto key = getFileNameFromSerialNumber();
    // The key comes from stored text and becomes part of a path too, so it must pass the same test
    // as the caller's name.
    if (!key || !KSFirmwareStore::isPlainFileName(fileName) || !KSFirmwareStore::isPlainFileName(*key))
        return std::nullopt;
    std::string folder = KSFirmwareStore::folderPath();
    std::error_code ec;
    std::filesystem::rename(folder + "/" + fileName, folder + "/" + *key, ec);
    if (ec) return std::nullopt;
    return key;
}

void KSFirmWareUtil::installServerClientHook() { KSRequestManagerHooks::shared().isChinaSerialNumber = &KSFirmWareUtil::isChinaSerialNumber; }
