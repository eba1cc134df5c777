#include "foundation/NSStringRegular.h"

#include "platform/Regex.h"
#include "platform/Unicode.h"

namespace NSStringRegular {

namespace {
// The patterns as the app has always written them. Three of them are not valid for the
// engine (isInternetUrl: the "(?S" group flag; isPhoneNumber: an unbalanced parenthesis;
// isIdentifyCardNumber: the empty count "{}"); those checks answer false.
constexpr const char* kEmail = R"(\b([a-zA-Z0-9%_.+\-]+)@([a-zA-Z0-9.\-]+?\.[a-zA-Z]{2,6})\b)";
constexpr const char* kNumber = "^[0-9]*$";
constexpr const char* kEnglishWords = "^[A-Za-z]+$";
constexpr const char* kPassword = R"(^[\w\d_]{6,16}$)";
constexpr const char* kChineseWords = "^[\u4e00-\u9fa5],{0,}$";
constexpr const char* kInternetUrl =
    "^http://([\\w-]+\\.)+[\\w-]+(/[\\w-./?%&=]*)?$ \uff1b^[a-zA-z]+://(w+(-w+)*)(.(w+(-w+)*))*(?S*)?$";
constexpr const char* kPhoneNumber = R"(^((\d{3,4}\)|\d{3,4}-)?\d{7,8}$)";
constexpr const char* kIdentifyCard = R"(^\d{15}|\d{}18$)";

bool matches(const char* pattern, std::string_view text) {
    return platform::Regex::matchesWhole(pattern, text).value_or(false);
}
}  // namespace

bool isValidateEmail(std::string_view text) { return matches(kEmail, text); }
bool isNumber(std::string_view text) { return matches(kNumber, text); }
bool isEnglishWords(std::string_view text) { return matches(kEnglishWords, text); }
bool isValidatePassword(std::string_view text) { return matches(kPassword, text); }
bool isChineseWords(std::string_view text) { return matches(kChineseWords, text); }
bool isInternetUrl(std::string_view text) { return matches(kInternetUrl, text); }
bool isPhoneNumber(std::string_view text) { return matches(kPhoneNumber, text); }

bool isElevenDigitNum(std::string_view text) {
    // The length counts UTF-16 units, as the phone's strings do.
    return matches(kNumber, text) && platform::Unicode::utf16Length(text) == 11;
}

bool isIdentifyCardNumber(std::string_view text) { return matches(kIdentifyCard, text); }

}  // namespace NSStringRegular
