/*
 * Converts between dates, patterned text and server millisecond counts, and moves dates to the
 * edges of days and months. Server texts and JSON numbers end in one millisecond conversion that
 * bounds its input. The calendar moves split a date into components, change them and rebuild it,
 * and keep the date they were given when the rebuild fails.
 */
#include "foundation/NSDateAddition.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/TextValue.h"

namespace NSDateAddition {

namespace {
constexpr const char* kServerPattern = "YYYYMMdd'T'HHmmss";
constexpr const char* kShownPattern = "YYYY-MM-dd HH:mm:ss";

// Milliseconds since 1970 as a date, to the microsecond (whole milliseconds stay exact).
Date fromMilliseconds(double ms) {
    // NaN has to be caught before the clamp, which would pass it through to llround, where it has
    // no meaningful result. Infinity becomes 1970 too, not the nearest bound.
    if (!std::isfinite(ms)) ms = 0;
    // Kept within what the clock's 64-bit nanosecond count can hold (about 292 years).
    double us = std::clamp(ms * 1000.0, -9.0e15, 9.0e15);
    return Date(std::chrono::microseconds(std::llround(us)));
}

Date atTimeOfDay(Date date, int hour, int minute, int second) {
    // Only the three time fields are replaced, so the day stays the one the calendar gave for this
    // date.
    auto c = platform::Calendar::components(date);
    c.hour = hour;
    c.minute = minute;
    c.second = second;
    return platform::Calendar::date(c).value_or(date);
}
}  // namespace

std::optional<Date> convertStringToDate(const std::string& text, const std::string& format) {
    return platform::DateFormatter(format).parse(text);
}

Date dateWithServerInterval(std::string_view text) {
    return fromMilliseconds(platform::TextValue::doubleValue(text));
}

Date dateWithServerIntervalInNumber(const nlohmann::json& number) {
    double v = number.is_number() ? number.get<double>() : 0.0;
    if (!std::isfinite(v)) v = 0;
    // Truncated to a whole 64-bit count of milliseconds, then read back as text.
    v = std::clamp(std::trunc(v), -9.2e18, 9.2e18);
    // The clamp keeps the value inside the 64-bit range, without which the cast would be
    // undefined. As an example, 1706745599999.7 becomes the text "1706745599999".
    return dateWithServerInterval(std::to_string(static_cast<long long>(v)));
}

std::optional<std::string> convertFromTimeString(const std::string& text) {
    auto date = dateFromTimeString(text);
    if (!date) return std::nullopt;
    return platform::DateFormatter(kShownPattern).format(*date);
}

std::optional<Date> dateFromTimeString(const std::string& text) { return platform::DateFormatter(kServerPattern).parse(text); }

std::string convertDateToStringWithFormat(Date date, const std::string& format) {
    return platform::DateFormatter(format).format(date);
}

Date cc_dateByMovingToBeginningOfDay(Date date) { return atTimeOfDay(date, 0, 0, 0); }

Date cc_dateByMovingToEndOfDay(Date date) { return atTimeOfDay(date, 23, 59, 59); }

Date cc_dateByMovingToFirstDayOfTheMonth(Date date) {
    auto c = platform::Calendar::components(date);
    // Starting from fresh components instead of changing c leaves the time of day behind, so the
    // result is the start of the first day.
    platform::Calendar::Components first;
    first.year = c.year;
    first.month = c.month;
    first.day = 1;
    return platform::Calendar::date(first).value_or(date);
}

Date cc_dateByMovingToFirstDayOfThePreviousMonth(Date date) {
    // The month step comes first; whichever day of the target month it lands on, the second step
    // replaces it with the 1st.
    return cc_dateByMovingToFirstDayOfTheMonth(platform::Calendar::addMonths(date, -1));
}

Date cc_dateByMovingToFirstDayOfTheFollowingMonth(Date date) {
    return cc_dateByMovingToFirstDayOfTheMonth(platform::Calendar::addMonths(date, 1));
}

platform::Calendar::Components cc_componentsForMonthDayAndYear(Date date) {
    auto c = platform::Calendar::components(date);
    platform::Calendar::Components out;
    out.year = c.year;
    out.month = c.month;
    out.day = c.day;
    return out;
}

unsigned cc_weekday(Date date) { return static_cast<unsigned>(platform::Calendar::weekdayOrdinal(date)); }

unsigned cc_numberOfDaysInMonth(Date date) { return static_cast<unsigned>(platform::Calendar::daysInMonth(date)); }

std::string convertToServerInterval(Date date) {
    // The cast drops the fraction, so the text ends in "000" for any date but 1970 itself:
    // 1706745599999 ms gives "1706745599000". A server time read and written back therefore loses
    // its milliseconds.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
    return std::to_string(static_cast<long long>(seconds) * 1000);
}

}  // namespace NSDateAddition
