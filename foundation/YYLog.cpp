/*
 * Lists the log files in the folder JJLogFile names and hands out one date formatter shared by the
 * callers of the single instance. The mutex guards both the making and the replacing of that
 * formatter.
 */
#include "foundation/YYLog.h"

#include <filesystem>

#include "foundation/JJLogFile.h"
#include "platform/Locale.h"
#include "platform/NeverDestroyed.h"

YYLog& YYLog::sharedYYLog() {
    // The constructor is private: the lambda may call it because it stands inside a member
    // function, where std::make_shared could not.
    static YYLog& instance = platform::neverDestroyed([] { return new YYLog(); });
    return instance;
}

void YYLog::test() {}

void YYLog::log2fileWithLog(const std::string&, const std::string&) {}

std::vector<std::string> YYLog::logFileList() {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code, a folder that can't be opened gives an empty list and no exception.
    for (auto& entry : std::filesystem::directory_iterator(JJLogFile::logFolderPath(), ec)) {
        std::string name = entry.path().filename().string();
        if (name.starts_with("log") && name.ends_with("txt")) out.push_back(name);
    }
    return out;
}

std::shared_ptr<platform::DateFormatter> YYLog::dateFormatter() {
    std::lock_guard guard(mutex_);
    if (!dateFormatter_) dateFormatter_ = std::make_shared<platform::DateFormatter>("yyyy_MM_dd", "zh_CN");
    return dateFormatter_;
}

void YYLog::setDateFormatter(std::shared_ptr<platform::DateFormatter> formatter) {
    std::lock_guard guard(mutex_);
    dateFormatter_ = std::move(formatter);
}
