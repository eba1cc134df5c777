#pragma once
#include <nlohmann/json.hpp>

// A small process-wide record of two plain properties.
class APPConfig {
public:
    static APPConfig& sharedAPPConfig();

    int intTypeTarget() const { return intTypeTarget_; }
    void setIntTypeTarget(int v) { intTypeTarget_ = v; }
    // An array, or null when unset.
    const nlohmann::json& arrayInternationalCountry() const { return arrayInternationalCountry_; }
    void setArrayInternationalCountry(nlohmann::json v) { arrayInternationalCountry_ = std::move(v); }

private:
    APPConfig() = default;
    int intTypeTarget_ = 0;
    nlohmann::json arrayInternationalCountry_;
};
