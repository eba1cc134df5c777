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
    // the serial number's first five characters, then its characters 6 and 7. A shorter serial
    // number gives the characters each part has; none stored gives "(null)(null)" (what the
    // firmware request sends for it), so a verified download is always kept somewhere.
    static std::optional<std::string> getFileNameFromSerialNumber();

    // Moves the firmware folder's file of that name to the record key's name in the same folder;
    // the new name when the move succeeded. A name that is not a plain file name moves nothing.
    static std::optional<std::string> renameFileName(const std::string& fileName);

    // Lets the server client (a lower layer) ask isChinaSerialNumber for the firmware request's
    // base address. The application calls it once at start-up.
    static void installServerClientHook();
};
