#pragma once
#include <string>

namespace platform {

// A failure as the app reports it: a domain, a code and a readable text.
struct Error {
    std::string domain;
    int code = 0;
    std::string description;

    bool operator==(const Error&) const = default;
};

}  // namespace platform
