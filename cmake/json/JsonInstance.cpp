// The one place where the default json type's members are compiled (see nlohmann/json.hpp here).
#include <nlohmann/json.hpp>

template class nlohmann::basic_json<>;
