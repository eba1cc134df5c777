#pragma once
#include <string>

namespace platform {

// The app's home folder and its standard sub-folders. The root comes from DASHCAM_HOME,
// else ~/.local/share/dashcam. Every accessor creates its folder when it is missing.
class Home {
public:
    static std::string root();
    // Tests: a fresh home; an empty path goes back to the environment's.
    static void setRoot(const std::string& path);

    static std::string documents();    // Documents/
    static std::string caches();       // Library/Caches/
    static std::string preferences();  // Library/Preferences/
    static std::string tmp();          // tmp/
    static std::string journal();      // the stand-in services' JSON-lines journal file
};

}  // namespace platform
