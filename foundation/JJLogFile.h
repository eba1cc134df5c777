#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace platform {
class DateFormatter;
}

// The app's one log: Documents/log/y_log.txt, one line per append: the date
// ("yyyy-MM-dd-hh-mm-ss", 12-hour clock, no AM/PM), a blank, the message. Any thread may
// append; one lock serialises the appends. Past 1,048,576 bytes the file is cut to its
// second half before the next line, so it stays near one megabyte of the latest lines.
class JJLogFile {
public:
    static constexpr std::uint64_t kMaxSize = 1048576;

    // The process-wide instance, created once.
    static JJLogFile& sharedYYLog();

    // The prefix, a line feed and the whole log as text (empty when there is none). No lock.
    static std::string logFileDetailInsertWithPrefixString(const std::string& prefix);
    // Deletes the log file; the next append starts a new one.
    static void reCreate();
    // The log file's path; makes sure the log folder exists first.
    static std::string logFilePath();
    // The log folder, created when it is missing (a failure to create it is ignored).
    static std::string logFolderPath();
    // Appends one line (see above). Errors lose the line and are not reported.
    static void log2fileWithLog(std::string_view message);

    // The message form every caller uses: "<function> [Line <line>] <message>".
    static std::string messageWithFunction(std::string_view function, int line, std::string_view message);
    static void logWithFunction(std::string_view function, int line, std::string_view message);
    // printf-style text for JJLOGF.
    static std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

    // Sends the platform layer's diagnostics into the log file (the app does this at start).
    static void installAsPlatformLogSink();

    // The date formatter of the lines, made on first use with the current locale.
    std::shared_ptr<platform::DateFormatter> dateFormatter();
    void setDateFormatter(std::shared_ptr<platform::DateFormatter> formatter);
    // The lock that serialises appends (not recursive: nothing inside an append may log).
    std::mutex& lock() { return lock_; }

private:
    JJLogFile() = default;
    static std::shared_ptr<JJLogFile> instance();
    void append(std::string_view message);

    std::mutex lock_;
    std::mutex formatterMutex_;
    std::shared_ptr<platform::DateFormatter> dateFormatter_;
};

// Logs a message with the calling function's full name and the line: JJLOG("socket closed");
#define JJLOG(message) ::JJLogFile::logWithFunction(__PRETTY_FUNCTION__, __LINE__, (message))
// The same with a printf format: JJLOGF("status %d for %s", status, url.c_str());
#define JJLOGF(...) ::JJLogFile::logWithFunction(__PRETTY_FUNCTION__, __LINE__, ::JJLogFile::format(__VA_ARGS__))
