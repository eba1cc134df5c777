// Stands in front of the system's nlohmann/json.hpp (the build puts this folder first on the
// include path): the same header, plus a promise that the default json type's members are
// compiled once, in JsonInstance.cpp, instead of again in every source that uses them.
#pragma once
#include_next <nlohmann/json.hpp>

extern template class nlohmann::basic_json<>;
