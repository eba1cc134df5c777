/*
 * Turns XML into nested JSON objects by listening to the parser's events. The converter keeps a
 * stack of open elements; when one ends, it is folded into its parent, and the outermost one
 * becomes the result. So <r a="1"><b>x</b><b>y</b></r> gives
 * {"_a":"1","b":["x","y"],"__name":"r"}.
 */
#include "platform/net/XmlDictionary.h"

#include <string>
#include <vector>

#include "platform/Strings.h"
#include "platform/net/XmlParser.h"

namespace platform {

namespace {

// An element still open. Its attributes and finished child elements share the one children object.
struct Node {
    std::string name;
    nlohmann::json children = nlohmann::json::object();
    std::string text;
};

// Three calls with "1", "2" and "3" for one key give "1", then ["1","2"], then ["1","2","3"].
// Values passed in are strings or objects, so an array found here is always one made here.
void addChild(nlohmann::json& children, const std::string& key, nlohmann::json value) {
    auto it = children.find(key);
    if (it == children.end()) {
        children[key] = std::move(value);
    } else if (it->is_array()) {
        it->push_back(std::move(value));
    } else {
        nlohmann::json arr = nlohmann::json::array();
        arr.push_back(std::move(*it));
        arr.push_back(std::move(value));
        *it = std::move(arr);
    }
}

class Converter : public XmlParserDelegate {
public:
    std::vector<Node> stack;
    std::optional<nlohmann::json> root;

    void didStartElement(XmlParser&, const std::string& name, const std::map<std::string, std::string>& attrs) override {
        Node n;
        n.name = name;
        for (const auto& [k, v] : attrs) n.children[XmlDictionary::kAttributePrefix + k] = v;
        stack.push_back(std::move(n));
    }
    void foundCharacters(XmlParser&, const std::string& text) override {
        // Text may come in several pieces, so it is joined here and trimmed only when the element
        // closes.
        if (!stack.empty()) stack.back().text += text;
    }
    void didEndElement(XmlParser&, const std::string&) override { closeTop(false); }

    // After a break: folds the elements still open into their parents. Their text may be cut
    // short ("-1" of "-13"), so only their finished children are kept.
    void closeAll() {
        while (!stack.empty()) closeTop(true);
    }

private:
    void closeTop(bool unfinished) {
        Node n = std::move(stack.back());
        stack.pop_back();
        std::string text = unfinished ? std::string() : std::string(Strings::trimmed(n.text));
        // The root is kept even when empty. Its name is set last and so replaces a child stored
        // under the same key.
        if (stack.empty()) {
            nlohmann::json dict = std::move(n.children);
            if (!text.empty()) dict[XmlDictionary::kTextKey] = text;
            dict[XmlDictionary::kNameKey] = n.name;
            root = std::move(dict);
            return;
        }
        nlohmann::json value;
        if (n.children.empty()) {
            if (text.empty()) return;  // empty elements are dropped
            value = text;
        } else {
            value = std::move(n.children);
            if (!text.empty()) value[XmlDictionary::kTextKey] = text;
        }
        addChild(stack.back().children, n.name, std::move(value));
    }
};

}  // namespace

std::optional<nlohmann::json> XmlDictionary::dictionaryWithParser(XmlParser& parser) {
    // The converter is local, so the parser's pointer to it is cleared before returning. The
    // result of parse() is ignored on purpose: after a break in <r><a>1</a><b>-1 closeAll() drops
    // b and still yields {"a":"1","__name":"r"}. After a complete document the stack is empty and
    // closeAll() does nothing.
    Converter c;
    parser.setDelegate(&c);
    parser.parse();
    parser.setDelegate(nullptr);
    c.closeAll();
    return std::move(c.root);
}

std::optional<nlohmann::json> XmlDictionary::dictionaryWithData(std::string_view xml) {
    XmlParser parser{std::string(xml)};
    return dictionaryWithParser(parser);
}

}  // namespace platform
