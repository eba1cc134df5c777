/*
 * Wraps ICU for dates, calendar sums, time zones and numbers, converting between std::chrono times
 * and ICU's own at the border. An empty locale id stands for Locale::current(), which is an
 * override or else the environment's language. Calendar methods build a new ICU calendar on each
 * call, so a changed locale or default zone takes effect at once, whereas a DateFormatter keeps
 * what it was built with. One mutex guards the fixed clock and the locale override, and each
 * formatter has its own.
 */
#include "platform/Locale.h"

#include <unicode/calendar.h>
#include <unicode/decimfmt.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {
std::mutex& localeMutex() {
    static std::mutex m;
    return m;
}
std::optional<SystemTime>& fixedNow() {
    static std::optional<SystemTime> t;
    return t;
}
std::optional<std::string>& localeOverride() {
    static std::optional<std::string> s;
    return s;
}

std::string toUtf8(const icu::UnicodeString& u) {
    std::string s;
    u.toUTF8String(s);
    return s;
}

// ICU counts milliseconds as a double. Going through microseconds keeps the fraction: 1,500
// microseconds become 1.5, and fromUDate rounds 1.5 * 1000 back to 1,500.
UDate toUDate(SystemTime t) {
    return static_cast<UDate>(std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count()) /
           1000.0;
}
SystemTime fromUDate(UDate d) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(
        std::chrono::microseconds(static_cast<std::int64_t>(std::llround(d * 1000.0)))));
}

// For an empty id this takes localeMutex inside Locale::current(), and that mutex is not
// recursive, so no caller may hold it.
icu::Locale icuLocale(const std::string& id) { return icu::Locale::createFromName((id.empty() ? Locale::current() : id).c_str()); }

// The zone of an Olson id ("Asia/Seoul") or an offset id ("GMT+08:00"); nothing for an id ICU
// does not know, which it would otherwise quietly treat as GMT.
std::unique_ptr<icu::TimeZone> knownZone(const std::string& id) {
    if (id.empty()) return nullptr;
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
    if (!tz || *tz == icu::TimeZone::getUnknown()) return nullptr;
    return tz;
}

std::unique_ptr<icu::Calendar> makeCalendar() {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(icu::Calendar::createInstance(icuLocale(""), st));
    if (U_FAILURE(st)) cal.reset();
    return cal;
}
}  // namespace

SystemTime WallClock::now() {
    std::lock_guard lock(localeMutex());
    return fixedNow() ? *fixedNow() : std::chrono::system_clock::now();
}

void WallClock::set(std::optional<SystemTime> fixed) {
    std::lock_guard lock(localeMutex());
    fixedNow() = fixed;
}

std::string Locale::current() {
    {
        std::lock_guard lock(localeMutex());
        if (localeOverride()) return *localeOverride();
    }
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (!v || !*v) continue;
        std::string s = v;
        s = s.substr(0, s.find_first_of(".@"));
        // A C or POSIX setting ends the search instead of trying the next variable: LC_ALL=C with
        // LANG=ko_KR.UTF-8 gives en_US, while LANG alone gives ko_KR.
        if (s == "C" || s == "POSIX" || s.empty()) break;
        return s;
    }
    return "en_US";
}

void Locale::setCurrent(std::optional<std::string> identifier) {
    std::lock_guard lock(localeMutex());
    localeOverride() = std::move(identifier);
}

std::string TimeZone::defaultId() {
    std::unique_ptr<icu::TimeZone> tz(icu::TimeZone::createDefault());
    icu::UnicodeString id;
    tz->getID(id);
    return toUtf8(id);
}

bool TimeZone::setDefault(const std::string& id) {
    auto tz = knownZone(id);
    if (!tz) return false;
    icu::TimeZone::adoptDefault(tz.release());
    return true;
}

bool TimeZone::isKnown(const std::string& id) { return knownZone(id) != nullptr; }

struct DateFormatter::Impl {
    std::unique_ptr<icu::SimpleDateFormat> fmt;
    std::mutex mutex;  // ICU formatters are not safe for concurrent use
};

DateFormatter::DateFormatter(const std::string& pattern, const std::string& locale, const std::string& timeZone)
    : impl_(std::make_unique<Impl>()) {
    UErrorCode st = U_ZERO_ERROR;
    impl_->fmt = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern), icuLocale(locale), st);
    // With a pattern ICU rejects, fmt stays empty; format then returns an empty text and parse
    // returns nothing.
    if (U_FAILURE(st)) {
        impl_->fmt.reset();
        return;
    }
    // An unknown zone leaves the formatter in the default zone rather than in GMT.
    if (auto tz = knownZone(timeZone)) impl_->fmt->adoptTimeZone(tz.release());
    // Strict parsing refuses a date such as 31 February instead of rolling it into March.
    impl_->fmt->setLenient(false);
}

DateFormatter::~DateFormatter() = default;
DateFormatter::DateFormatter(DateFormatter&&) noexcept = default;
DateFormatter& DateFormatter::operator=(DateFormatter&&) noexcept = default;

std::string DateFormatter::format(SystemTime t) const {
    if (!impl_->fmt) return {};
    std::lock_guard lock(impl_->mutex);
    icu::UnicodeString out;
    impl_->fmt->format(toUDate(t), out);
    return toUtf8(out);
}

std::optional<SystemTime> DateFormatter::parse(const std::string& text) const {
    if (!impl_->fmt) return std::nullopt;
    std::lock_guard lock(impl_->mutex);
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    icu::ParsePosition pos(0);
    UDate d = impl_->fmt->parse(u, pos);
    // The whole text must be used up, counted in UTF-16 units: with yyyy-MM-dd, "2024-01-02x"
    // stops at 10 of 11 and gives nothing. The test for 0 covers an empty text, where position and
    // length agree.
    if (pos.getIndex() == 0 || pos.getIndex() != u.length() || pos.getErrorIndex() >= 0) return std::nullopt;
    return fromUDate(d);
}

Calendar::Components Calendar::components(SystemTime t) {
    Components c;
    auto cal = makeCalendar();
    if (!cal) return c;
    UErrorCode st = U_ZERO_ERROR;
    cal->setTime(toUDate(t), st);
    c.year = cal->get(UCAL_YEAR, st);
    // ICU counts months from 0, so January is 0 there and 1 in Components; date() takes the 1 off
    // again. Weekdays run from 1 for Sunday to 7 for Saturday.
    c.month = cal->get(UCAL_MONTH, st) + 1;
    c.day = cal->get(UCAL_DATE, st);
    c.hour = cal->get(UCAL_HOUR_OF_DAY, st);
    c.minute = cal->get(UCAL_MINUTE, st);
    c.second = cal->get(UCAL_SECOND, st);
    c.weekday = cal->get(UCAL_DAY_OF_WEEK, st);
    return c;
}

std::optional<SystemTime> Calendar::date(const Components& c) {
    auto cal = makeCalendar();
    if (!cal) return std::nullopt;
    // A new calendar holds the present moment; clearing it keeps the current milliseconds out of
    // the result. It is lenient, so month 13 of 2023 becomes January 2024. The weekday in c is not
    // read.
    cal->clear();
    cal->set(c.year, c.month - 1, c.day, c.hour, c.minute, c.second);
    UErrorCode st = U_ZERO_ERROR;
    UDate d = cal->getTime(st);
    if (U_FAILURE(st)) return std::nullopt;
    return fromUDate(d);
}

SystemTime Calendar::addMonths(SystemTime t, int months) {
    auto cal = makeCalendar();
    if (!cal) return t;
    UErrorCode st = U_ZERO_ERROR;
    cal->setTime(toUDate(t), st);
    // ICU pins the day to the target month's length: 31 January plus one month is the last day of
    // February.
    cal->add(UCAL_MONTH, months, st);
    UDate d = cal->getTime(st);
    return U_FAILURE(st) ? t : fromUDate(d);
}

int Calendar::daysInMonth(SystemTime t) {
    auto cal = makeCalendar();
    if (!cal) return 0;
    UErrorCode st = U_ZERO_ERROR;
    cal->setTime(toUDate(t), st);
    return cal->getActualMaximum(UCAL_DATE, st);
}

int Calendar::firstWeekday() {
    auto cal = makeCalendar();
    return cal ? static_cast<int>(cal->getFirstDayOfWeek()) : 1;
}

int Calendar::weekdayOrdinal(SystemTime t) {
    int wd = components(t).weekday;
    int first = firstWeekday();
    // Adding 7 keeps the remainder from going negative. With weeks starting on Monday (2), Sunday
    // (1) gives (1 - 2 + 7) % 7 + 1 = 7 and Monday gives 1.
    return (wd - first + 7) % 7 + 1;
}

std::string NumberFormatter::decimal(double value, int minFractionDigits, int maxFractionDigits, const std::string& locale) {
    UErrorCode st = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> nf(icu::NumberFormat::createInstance(icuLocale(locale), UNUM_DECIMAL, st));
    if (U_FAILURE(st) || !nf) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", maxFractionDigits, value);
        return buf;
    }
    nf->setMinimumFractionDigits(minFractionDigits);
    nf->setMaximumFractionDigits(maxFractionDigits);
    icu::UnicodeString out;
    nf->format(value, out);
    return toUtf8(out);
}

std::string NumberFormatter::byteCount(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    double b = static_cast<double>(bytes);
    double a = std::fabs(b);
    // Units step by 1000, not 1024, and the size without its sign picks the unit: 1,536,000 bytes
    // give 1.536 and, with one fraction digit at most, 1.5 MB in an English locale.
    if (a < 1000) return std::to_string(bytes) + (a == 1 ? " byte" : " bytes");
    if (a < 1000.0 * 1000) return decimal(b / 1000.0, 0, 0) + " KB";
    if (a < 1000.0 * 1000 * 1000) return decimal(b / 1e6, 0, 1) + " MB";
    if (a < 1e12) return decimal(b / 1e9, 0, 2) + " GB";
    return decimal(b / 1e12, 0, 2) + " TB";
}

}  // namespace platform
