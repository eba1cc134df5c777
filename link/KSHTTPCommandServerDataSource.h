#pragma once
#include <nlohmann/json.hpp>

class KSHTTPCommandSever;

// Receives the camera's file list (the album tab).
class KSHTTPCommandServerDataSource {
public:
    virtual ~KSHTTPCommandServerDataSource() = default;
    virtual void httpSeverGetFileSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) = 0;
    virtual void httpSeverGetFileFaild(KSHTTPCommandSever& server) = 0;
};
