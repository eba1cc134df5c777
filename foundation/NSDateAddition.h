#pragma once
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Locale.h"

// Date conversions and calendar steps in the default time zone, calendar and locale.
// Server times are milliseconds since 1970 written as decimal text.
namespace NSDateAddition {

using Date = platform::SystemTime;

// The string parsed with a date pattern in the local time zone; nothing when it does not parse.
std::optional<Date> convertStringToDate(const std::string& text, const std::string& format);
// The text's number of milliseconds since 1970 (0 when it has none) as a date.
Date dateWithServerInterval(std::string_view text);
// The same from a JSON number (truncated to whole milliseconds); 1970 for anything else.
Date dateWithServerIntervalInNumber(const nlohmann::json& number);
// "20240131T235959" ("YYYYMMdd'T'HHmmss") written again as "YYYY-MM-dd HH:mm:ss"; nothing
// when it does not parse. Both patterns use the week-based year "YYYY", as the server's
// texts always have.
std::optional<std::string> convertFromTimeString(const std::string& text);
std::optional<Date> dateFromTimeString(const std::string& text);

std::string convertDateToStringWithFormat(Date date, const std::string& format);
Date cc_dateByMovingToBeginningOfDay(Date date);
Date cc_dateByMovingToEndOfDay(Date date);  // 23:59:59 of the same day
Date cc_dateByMovingToFirstDayOfTheMonth(Date date);
Date cc_dateByMovingToFirstDayOfThePreviousMonth(Date date);
Date cc_dateByMovingToFirstDayOfTheFollowingMonth(Date date);
// Year, month (1-12) and day; the other fields are 0.
platform::Calendar::Components cc_componentsForMonthDayAndYear(Date date);
// 1 for the calendar's first weekday.
unsigned cc_weekday(Date date);
unsigned cc_numberOfDaysInMonth(Date date);
// Whole seconds since 1970 (truncated toward zero) times 1000, as text.
std::string convertToServerInterval(Date date);

}  // namespace NSDateAddition
