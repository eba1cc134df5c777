#pragma once
#include <string>
#include <typeinfo>

namespace platform {

// The readable name of a type, without its namespace ("Label" for platform::Label).
std::string typeName(const std::type_info& type);

}  // namespace platform
