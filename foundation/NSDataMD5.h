#pragma once
#include <string>

#include "platform/Data.h"

namespace NSDataMD5 {

// The MD5 digest of the bytes as 32 lower-case hexadecimal digits, first byte first.
std::string MD5(const platform::Data& data);

}  // namespace NSDataMD5
