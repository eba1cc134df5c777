#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace platform {

class XmlParser;

// Event callbacks of an XmlParser, in document order.
class XmlParserDelegate {
public:
    virtual ~XmlParserDelegate() = default;
    virtual void parserDidStartDocument(XmlParser&) {}
    virtual void didStartElement(XmlParser&, const std::string& /*name*/,
                                 const std::map<std::string, std::string>& /*attributes*/) {}
    // Text may arrive in several pieces for one run of text.
    virtual void foundCharacters(XmlParser&, const std::string& /*text*/) {}
    virtual void didEndElement(XmlParser&, const std::string& /*name*/) {}
    // After an error no further callback comes (no end of document).
    virtual void parseErrorOccurred(XmlParser&, const Error& /*error*/) {}
    virtual void parserDidEndDocument(XmlParser&) {}
};

// An event-driven XML parser over a byte buffer, on expat. It is created with its data and
// runs when parse() is called, so a network answer can be handed on before it is read.
// Documents nested deeper than kMaxDepth are refused as an error.
class XmlParser {
public:
    static constexpr int kMaxDepth = 256;

    explicit XmlParser(std::string data);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    const std::string& data() const { return data_; }
    void setDelegate(XmlParserDelegate* delegate) { delegate_ = delegate; }
    // With namespace processing on, element and attribute names arrive without prefixes.
    void setShouldProcessNamespaces(bool on) { namespaces_ = on; }
    // Runs the parse; false on an error (then error() tells which). A parser runs once.
    bool parse();
    void abortParsing();
    const std::optional<Error>& error() const { return error_; }
    int depth() const { return depth_; }

    struct Impl;

private:
    std::string data_;
    XmlParserDelegate* delegate_ = nullptr;
    bool namespaces_ = false;
    bool ran_ = false;
    int depth_ = 0;
    std::optional<Error> error_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
