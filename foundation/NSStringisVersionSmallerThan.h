#pragma once
#include <string_view>

namespace NSStringisVersionSmallerThan {

// Whether version `text` is lower than `other`. Versions with a different number of
// "."-separated parts are never smaller. Parts before the last compare as integers; the
// last compares as a number, less one half when it carries a "-" suffix (1.2.3-beta < 1.2.3).
bool isVersionSmallerThan(std::string_view text, std::string_view other);

}  // namespace NSStringisVersionSmallerThan
