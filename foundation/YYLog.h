#pragma once
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform {
class DateFormatter;
}

// A second log class with the log folder of JJLogFile; its append does nothing.
class YYLog {
public:
    static YYLog& sharedYYLog();
    static void test();
    static void log2fileWithLog(const std::string& log, const std::string& logPrint);
    // Names in the log folder that begin with "log" and end with "txt", in listing order.
    static std::vector<std::string> logFileList();

    // "yyyy_MM_dd" in the zh_CN locale, made on first use.
    std::shared_ptr<platform::DateFormatter> dateFormatter();
    void setDateFormatter(std::shared_ptr<platform::DateFormatter> formatter);

private:
    YYLog() = default;
    std::mutex mutex_;
    std::shared_ptr<platform::DateFormatter> dateFormatter_;
};
