// The firmware request's answer (JSON) through the record's reading, archiving and storing: no
// crash, a stored record reads back the same, its file never lies outside the firmware folder,
// and with no image in the folder nothing is reported ready.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareStore.h"
#include "link/KSFirmwareObject.h"
#include "link/KSRequestManager.h"
#include "platform/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    static const fs::path folder = fs::path(KSFirmwareStore::folderPath()).lexically_normal();
    auto answer = nlohmann::json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded()) return 0;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("firmware_version", "V-0.08.002");
    if (answer.is_object() && answer.contains("serial")) defaults.setObject(KSRequestManager::kSerialNumberKey, answer["serial"]);
    else defaults.remove(KSRequestManager::kSerialNumberKey);

    KSFirmwareStore::storeServerAnswer(answer);
    KSFirmwareObject server = KSFirmwareStore::serverRecord();
    if (!(server == KSFirmwareObject::modelWithDictionary(answer))) __builtin_trap();

    // As a finished download would store it.
    KSFirmwareObject record = server;
    if (server.firmwareUrl()) record.setDownloadedFileName(KSFirmwareStore::fileNameForUrl(*server.firmwareUrl()));
    record.setSave(true);
    KSFirmwareStore::storeDownloadedRecord(record);
    auto back = KSFirmwareStore::downloadedRecord();
    if (!back || !(*back == record)) __builtin_trap();
    for (const auto& r : {record, server}) {
        if (auto path = KSFirmwareStore::downloadedFilePath(r)) {
            if (fs::path(*path).lexically_normal().parent_path() != folder) __builtin_trap();
        }
    }
    // The folder holds no image: nothing may count as ready.
    if (KSFirmwareStore::usableDownloadedRecord() || KSFirmwareStore::isDownloadReady()) __builtin_trap();
    return 0;
}
