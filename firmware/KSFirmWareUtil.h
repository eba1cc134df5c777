#pragma once
#include <optional>
#include <string>

// What the firmware update reads from the camera's serial number, which the live view stores
// under the user default "firmware_serial_number" when the camera answers its settings.
class KSFirmWareUtil {
public:

    // Whether the stored serial number names a camera sold in China: its characters 6 and 7
    // (counted from 0) are "CN". No serial number, or one shorter than 8 characters, is not.
    static bool isChinaSerialNumber();

    // The user-default key under which the record of a finished firmware download is kept:
    // the serial number's first five characters, then its characters 6 and 7. Nothing when no
    // serial number of at least 8 characters is stored: there is then no record to read or write.
    static std::optional<std::string> getFileNameFromSerialNumber();

    // Lets the server client (a lower layer) ask isChinaSerialNumber for the firmware request's
    // base address. The application calls it once at start-up.
    static void installServerClientHook();
};
