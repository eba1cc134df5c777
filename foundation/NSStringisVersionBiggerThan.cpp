/*
 * Swaps the arguments and asks isVersionSmallerThan, so equal versions and versions with differing
 * part counts both give false.
 */
#include "foundation/NSStringisVersionBiggerThan.h"

#include "foundation/NSStringisVersionSmallerThan.h"

namespace NSStringisVersionBiggerThan {

bool isVersionBiggerThan(std::string_view text, std::string_view other) {
    return NSStringisVersionSmallerThan::isVersionSmallerThan(other, text);
}

}  // namespace NSStringisVersionBiggerThan
