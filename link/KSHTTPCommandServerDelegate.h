#pragma once
#include <nlohmann/json.hpp>

class KSHTTPCommandSever;

// Receives the answers of delegate-path commands (the visible screen sets itself).
class KSHTTPCommandServerDelegate {
public:
    virtual ~KSHTTPCommandServerDelegate() = default;
    virtual void httpRequestSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) = 0;
    // errorType 1: not possible or no answer; 3: the answer could not be read.
    virtual void httpRequestFaild(KSHTTPCommandSever& server, long errorType) = 0;
};
