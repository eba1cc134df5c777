#pragma once
#include <string_view>

// Checks of a whole text against fixed regular expressions (ICU dialect). A pattern the
// engine refuses answers false rather than failing.
namespace NSStringRegular {

bool isValidateEmail(std::string_view text);
bool isNumber(std::string_view text);  // digits only; the empty text is a number
bool isEnglishWords(std::string_view text);
bool isValidatePassword(std::string_view text);  // 6 to 16 word characters
bool isChineseWords(std::string_view text);      // one ideograph, then any number of commas
bool isInternetUrl(std::string_view text);
bool isPhoneNumber(std::string_view text);
bool isElevenDigitNum(std::string_view text);  // digits only, exactly 11 characters
bool isIdentifyCardNumber(std::string_view text);

}  // namespace NSStringRegular
