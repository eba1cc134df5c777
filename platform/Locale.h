#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

using SystemTime = std::chrono::system_clock::time_point;

// The wall clock the app's dates come from; tests can pin it.
class WallClock {
public:
    static SystemTime now();
    static void set(std::optional<SystemTime> fixed);
};

// The current locale ("en_US"): set value, else LC_ALL/LC_MESSAGES/LANG, else en_US.
class Locale {
public:
    static std::string current();
    static void setCurrent(std::optional<std::string> identifier);
};

// The default time zone ("Asia/Shanghai"): from TZ or the system's zone at start. Changing it
// affects every formatter and calendar made later; formatters already made keep their zone.
class TimeZone {
public:
    static std::string defaultId();
    // False, with the default unchanged, for an id that names no zone.
    static bool setDefault(const std::string& id);
    static bool isKnown(const std::string& id);
};

// ICU date patterns ("yyyy-MM-dd-hh-mm-ss"). An empty locale or time zone means the current one;
// so does a time zone id that names no zone.
class DateFormatter {
public:
    explicit DateFormatter(const std::string& pattern, const std::string& locale = "", const std::string& timeZone = "");
    ~DateFormatter();
    DateFormatter(DateFormatter&&) noexcept;
    DateFormatter& operator=(DateFormatter&&) noexcept;

    std::string format(SystemTime t) const;
    // The whole text must match the pattern; nothing otherwise.
    std::optional<SystemTime> parse(const std::string& text) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Gregorian calendar arithmetic in the default time zone.
class Calendar {
public:
    struct Components {
        int year = 0, month = 0, day = 0;  // month 1-12
        int hour = 0, minute = 0, second = 0;
        int weekday = 0;                   // 1 Sunday .. 7 Saturday
    };
    static Components components(SystemTime t);
    static std::optional<SystemTime> date(const Components& c);  // weekday ignored
    static SystemTime addMonths(SystemTime t, int months);
    static int daysInMonth(SystemTime t);
    static int firstWeekday();                                    // of the current locale, 1 = Sunday
    static int weekdayOrdinal(SystemTime t);                      // 1 for the locale's first weekday
};

class NumberFormatter {
public:
    // Decimal style of the locale with the given fraction digits.
    static std::string decimal(double value, int minFractionDigits, int maxFractionDigits, const std::string& locale = "");
    // A byte count for showing a file size: decimal units, as file managers show them.
    static std::string byteCount(std::int64_t bytes);
};

}  // namespace platform
