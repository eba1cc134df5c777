#pragma once
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace platform {

class XmlParser;

// XML to a dictionary, the way the camera's answers are read:
// - an element holding only text becomes its text (trimmed of surrounding white space);
// - an element with neither text, children nor attributes is dropped;
// - an element that occurs more than once under one parent becomes an array (document order);
// - attributes stand under "_" + name; an element with children or attributes keeps its
//   text under "__text";
// - comments are dropped; CDATA is text;
// - the root's children stand at the top level and its name under "__name".
// A document that breaks off after its root element started gives what was read before the
// break; one from which no element can be read gives nothing.
class XmlDictionary {
public:
    static constexpr const char* kNameKey = "__name";
    static constexpr const char* kTextKey = "__text";
    static constexpr const char* kAttributePrefix = "_";

    static std::optional<nlohmann::json> dictionaryWithData(std::string_view xml);
    // Runs the parser (it must not have run yet) with a converting delegate.
    static std::optional<nlohmann::json> dictionaryWithParser(XmlParser& parser);
};

}  // namespace platform
