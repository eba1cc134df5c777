#pragma once
#include <string>

// Addresses of the maker's configuration service.
class DDURLAPI {
public:
    static constexpr const char* kConfigBaseUrl = "http://config.dashcam-cloud.example/";

    // The app-configuration address: the configuration base address and "v1/app/config".
    static std::string urlGetSpalshConfig();
};
