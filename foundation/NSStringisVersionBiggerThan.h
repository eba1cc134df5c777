#pragma once
#include <string_view>

namespace NSStringisVersionBiggerThan {

// Whether version `text` is higher than `other`: the mirror of isVersionSmallerThan.
bool isVersionBiggerThan(std::string_view text, std::string_view other);

}  // namespace NSStringisVersionBiggerThan
