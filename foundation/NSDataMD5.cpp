/*
 * Hands the bytes to the platform's MD5 routine and returns its text.
 */
#include "foundation/NSDataMD5.h"

namespace NSDataMD5 {

std::string MD5(const platform::Data& data) { return platform::md5Hex(data); }

}  // namespace NSDataMD5
