#pragma once
// Header only: included by the test binaries that link the server client and its simulator.
#include <string>

#include "link/KSRequestManager.h"

namespace testing_support {

// The host of a base address such as "http://host/path/".
inline std::string hostOf(const char* baseUrl) {
    std::string s = baseUrl;
    s = s.substr(s.find("://") + 3);
    return s.substr(0, s.find('/'));
}

// The DASHCAM_CONNECT_TO text that sends every base address of the maker's servers to the
// server simulator on loopback: the way the demo reaches it.
inline std::string serverSimMapping(int port) {
    std::string mapping;
    for (const char* base : {KSRequestManager::kChinaBaseUrl, KSRequestManager::kUsBaseUrl,
                             KSRequestManager::kIpLocationBaseUrl, KSRequestManager::kLogBaseUrl}) {
        if (!mapping.empty()) mapping += ",";
        mapping += hostOf(base) + ":80=127.0.0.1:" + std::to_string(port);
    }
    // The maker's web hosts (its pages, forum, FAQ, shops), served by the same simulator.
    for (const char* host : {"www.dashcam-cloud.example", "bbs.dashcam-cloud.example", "faq-cn.dashcam-cloud.example",
                             "faq.dashcam-cloud.example", "store.dashcam-cloud.example", "media.dashcam-cloud.example"})
        mapping += std::string(",") + host + ":80=127.0.0.1:" + std::to_string(port);
    return mapping;
}

}  // namespace testing_support
