#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/Data.h"

// The app's configuration record: its fields are saved together as one dictionary under the
// user-default key "userdata". Fields change in memory only; callers save with savedata().
class DDUserData {
public:
    static constexpr const char* kUserDataKey = "userdata";
    static constexpr const char* kDefaultLastestVersion = "0.00.001";
    static constexpr const char* kDefaultHeaderImage = "body_bg_page";  // .jpg in the bundle

    // The process-wide record, read from the store on first use.
    static DDUserData& sharedAPPConfig();
    // Tests: the next use creates and reads a new record.
    static void resetShared();

    // Writes the record into the store and the store to disk.
    void savedata();
    // Loads the fields from the store; without a stored record nothing changes.
    void readdata();

    // The settings header picture as PNG bytes; an unset field is first filled with the PNG
    // form of the bundle's "body_bg_page.jpg" (nothing when that cannot be loaded).
    std::optional<platform::Data> settingHeaderImage();
    void setSettingHeaderImage(std::optional<platform::Data> png);

    bool isnotNeedCover() const { return isnotNeedCover_; }
    void setIsnotNeedCover(bool value);

    const std::optional<std::string>& stringServiceAppConfigCache() const { return stringServiceAppConfigCache_; }
    void setStringServiceAppConfigCache(std::optional<std::string> v) { stringServiceAppConfigCache_ = std::move(v); }
    bool isBeforeLaunchedApp() const { return isBeforeLaunchedApp_; }
    void setIsBeforeLaunchedApp(bool v) { isBeforeLaunchedApp_ = v; }
    bool isChangeWifiPassword() const { return isChangeWifiPassword_; }
    void setIsChangeWifiPassword(bool v) { isChangeWifiPassword_ = v; }
    const std::optional<std::string>& lastestVersion() const { return lastestVersion_; }
    void setLastestVersion(std::optional<std::string> v) { lastestVersion_ = std::move(v); }

private:
    DDUserData() = default;
    friend struct std::default_delete<DDUserData>;

    std::mutex UserLock;  // taken only by setIsnotNeedCover
    std::optional<std::string> stringServiceAppConfigCache_;
    bool isBeforeLaunchedApp_ = false;
    std::optional<platform::Data> settingHeaderImage_;
    std::atomic<bool> isnotNeedCover_{false};
    bool isChangeWifiPassword_ = false;
    std::optional<std::string> lastestVersion_;
};
