#pragma once
#include <string>

class KSFileUtil {
public:
    // The path of a folder in the app's caches directory ("WrenFileDown", "FirmWareFile"),
    // created when nothing or a non-folder stands there. A failure to create it is ignored:
    // the path is answered all the same.
    static std::string getFilePath(const std::string& name);
};
