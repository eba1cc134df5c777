#include "foundation/JJLogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "platform/Data.h"
#include "platform/Home.h"
#include "platform/Locale.h"
#include "platform/services/SharedSlot.h"
#include "platform/Log.h"
#include "platform/Unicode.h"

namespace fs = std::filesystem;

namespace {
constexpr const char* kFolder = "log";
constexpr const char* kFile = "y_log.txt";
constexpr const char* kDatePattern = "yyyy-MM-dd-hh-mm-ss";

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Keeps the second half of the log, counted in UTF-16 units as the phone's strings count.
// The cut point moves forward to the next character boundary, so no character is split and
// the kept text stays valid; bytes that were never valid UTF-8 are kept as they were.
void cutToSecondHalf(const std::string& path) {
    auto bytes = platform::readFile(path);
    std::string_view text;
    if (bytes) text = std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::size_t half = platform::Unicode::utf16Length(text) / 2;
    std::string_view kept = text.substr(platform::Unicode::byteOffsetOfUtf16Index(text, half));
    // Written beside the path and renamed over it, which replaces the old file in one step:
    // a reader never sees half a rewrite, and a failed write leaves the old log in place.
    platform::writeFileAtomically(path, kept.data(), kept.size());
}
}  // namespace

std::shared_ptr<JJLogFile> JJLogFile::instance() {
    return platform::sharedSlot<JJLogFile>().get([] { return std::shared_ptr<JJLogFile>(new JJLogFile()); });
}

JJLogFile& JJLogFile::sharedYYLog() { return *instance(); }

std::string JJLogFile::logFolderPath() {
    std::string folder = (fs::path(platform::Home::documents()) / kFolder).string();
    // A folder we cannot search counts as missing, as on the phone.
    if (::access(folder.c_str(), X_OK) != 0) {
        std::error_code ec;
        fs::create_directories(folder, ec);
    }
    return folder;
}

std::string JJLogFile::logFilePath() { return (fs::path(logFolderPath()) / kFile).string(); }

void JJLogFile::reCreate() { ::unlink(logFilePath().c_str()); }

std::string JJLogFile::logFileDetailInsertWithPrefixString(const std::string& prefix) {
    std::string content;
    if (auto bytes = platform::readFile(logFilePath())) {
        std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        // Invalid bytes read as replacement characters, so the result is always text.
        content = platform::Unicode::isValidUtf8(raw) ? std::string(raw)
                                                       : platform::Unicode::fromUtf16(platform::Unicode::toUtf16(raw));
    }
    return prefix + "\n" + content;
}

std::shared_ptr<platform::DateFormatter> JJLogFile::dateFormatter() {
    std::lock_guard guard(formatterMutex_);
    if (!dateFormatter_) dateFormatter_ = std::make_shared<platform::DateFormatter>(kDatePattern);
    return dateFormatter_;
}

void JJLogFile::setDateFormatter(std::shared_ptr<platform::DateFormatter> formatter) {
    std::lock_guard guard(formatterMutex_);
    dateFormatter_ = std::move(formatter);
}

void JJLogFile::log2fileWithLog(std::string_view message) { instance()->append(message); }

void JJLogFile::append(std::string_view message) {
    std::lock_guard guard(lock_);
    std::string path = logFilePath();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<double>(st.st_size) > static_cast<double>(kMaxSize))
        cutToSecondHalf(path);

    std::string line;
    if (auto formatter = dateFormatter()) line = formatter->format(platform::WallClock::now());
    line.reserve(line.size() + message.size() + 2);
    line += ' ';
    line += message;
    line += '\n';

    // O_CREAT makes the file when it is missing; O_APPEND writes at its end.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    writeAll(fd, line);
    ::close(fd);
}

std::string JJLogFile::messageWithFunction(std::string_view function, int line, std::string_view message) {
    std::string out;
    out.reserve(function.size() + message.size() + 20);
    out += function;
    out += " [Line ";
    out += std::to_string(line);
    out += "] ";
    out += message;
    return out;
}

void JJLogFile::logWithFunction(std::string_view function, int line, std::string_view message) {
    log2fileWithLog(messageWithFunction(function, line, message));
}

std::string JJLogFile::format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, args);
        out.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return out;
}

void JJLogFile::installAsPlatformLogSink() {
    platform::Log::setSink([](std::string_view line) {
        // An append must never log into itself: a diagnostic raised inside one goes to stderr.
        thread_local bool inside = false;
        if (inside) {
            std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
            return;
        }
        inside = true;
        log2fileWithLog(line);
        inside = false;
    });
}
