/*
 * Wraps expat's C callbacks as calls to a delegate. parse() feeds the text to expat, whose static
 * handlers find their way back through the Impl pointer given as user data, track the depth and
 * pass names and text on. An abort or too deep nesting sets a flag that silences the handlers and
 * makes parse() fail with its own message. An object parses once.
 */
#include "platform/net/XmlParser.h"

#include <expat.h>

#include <climits>

namespace platform {

inline constexpr const char* kXmlErrorDomain = "platform.xml";

struct XmlParser::Impl {
    XML_Parser parser = nullptr;
    XmlParser* owner = nullptr;
    bool aborted = false;
    std::string abortText;

    // With namespaces on, expat joins URI and name by the separator given at creation: "urn:x",
    // \x01, "item" becomes "item". That character may not occur in XML, so it can't be part of
    // either. A name without a namespace has no separator and stays whole.
    static std::string localName(const char* name, bool namespaces) {
        std::string n(name);
        if (namespaces) {
            if (auto sep = n.rfind('\x01'); sep != std::string::npos) n = n.substr(sep + 1);
        }
        return n;
    }

    // Only the first reason is kept. XML_FALSE makes the stop final instead of a pause.
    void stop(std::string why) {
        if (aborted) return;
        aborted = true;
        abortText = std::move(why);
        XML_StopParser(parser, XML_FALSE);
    }

    static void onStart(void* ud, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<Impl*>(ud);
        XmlParser& p = *self->owner;
        // Expat may still deliver some events after a stop, so each handler tests the flag first.
        if (self->aborted) return;
        // An element beyond the limit is not reported to the delegate, nor is its end, so the
        // starts and ends seen by the delegate still nest properly.
        if (++p.depth_ > XmlParser::kMaxDepth) {
            self->stop("The document is nested too deeply.");
            return;
        }
        std::map<std::string, std::string> attributes;
        // Expat passes names and values alternately, ended by a null. Attributes that differ only
        // in namespace fall on one key, and the later one wins.
        for (int i = 0; attrs && attrs[i]; i += 2) attributes[localName(attrs[i], p.namespaces_)] = attrs[i + 1];
        if (p.delegate_) p.delegate_->didStartElement(p, localName(name, p.namespaces_), attributes);
    }
    static void onEnd(void* ud, const XML_Char* name) {
        auto* self = static_cast<Impl*>(ud);
        XmlParser& p = *self->owner;
        if (self->aborted) return;
        --p.depth_;
        if (p.delegate_) p.delegate_->didEndElement(p, localName(name, p.namespaces_));
    }
    static void onText(void* ud, const XML_Char* s, int len) {
        auto* self = static_cast<Impl*>(ud);
        XmlParser& p = *self->owner;
        if (self->aborted) return;
        // The text has no terminating zero, so its length must be used. One run of text can arrive
        // in several calls.
        if (p.delegate_) p.delegate_->foundCharacters(p, std::string(s, std::size_t(len)));
    }
};

XmlParser::XmlParser(std::string data) : data_(std::move(data)) {}
// Impl does not free the expat parser itself, so it is done here; impl_ is null if parse() never
// ran.
XmlParser::~XmlParser() {
    if (impl_ && impl_->parser) XML_ParserFree(impl_->parser);
}

// Has no effect before parse() has created the expat parser.
void XmlParser::abortParsing() {
    if (impl_ && impl_->parser) impl_->stop("Parsing was aborted.");
}

bool XmlParser::parse() {
    // A repeated call gives the first outcome again, without any delegate calls.
    if (ran_) return !error_;
    ran_ = true;
    impl_ = std::make_unique<Impl>();
    impl_->owner = this;
    impl_->parser = namespaces_ ? XML_ParserCreateNS(nullptr, '\x01') : XML_ParserCreate(nullptr);
    if (!impl_->parser) {
        error_ = Error{kXmlErrorDomain, 1, "Out of memory"};
        if (delegate_) delegate_->parseErrorOccurred(*this, *error_);
        return false;
    }
    XML_SetUserData(impl_->parser, impl_.get());
    XML_SetElementHandler(impl_->parser, &Impl::onStart, &Impl::onEnd);
    XML_SetCharacterDataHandler(impl_->parser, &Impl::onText);
    if (delegate_) delegate_->parserDidStartDocument(*this);

    bool ok = true;
    std::size_t offset = 0;
    // Fed in chunks that fit expat's int length.
    do {
        // INT_MAX / 2 is 1073741823, so 3221225472 bytes take four calls, the last with 3 bytes.
        // Empty data still gets one call, with length 0 and last set, so that expat reports the
        // absent root element.
        std::size_t chunk = std::min<std::size_t>(data_.size() - offset, std::size_t(INT_MAX / 2));
        bool last = offset + chunk >= data_.size();
        if (XML_Parse(impl_->parser, data_.data() + offset, int(chunk), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += chunk;
    } while (offset < data_.size());

    // The flag is tested as well, so an abort counts as a failure whatever XML_Parse returned.
    if (!ok || impl_->aborted) {
        std::string text = impl_->aborted ? impl_->abortText
                                          : std::string(XML_ErrorString(XML_GetErrorCode(impl_->parser))) +
                                                " at line " +
                                                std::to_string(XML_GetCurrentLineNumber(impl_->parser));
        // Stored before the delegate hears of it. A failed parse ends with parseErrorOccurred and
        // never with parserDidEndDocument.
        error_ = Error{kXmlErrorDomain, impl_->aborted ? 2 : int(XML_GetErrorCode(impl_->parser)), text};
        if (delegate_) delegate_->parseErrorOccurred(*this, *error_);
        return false;
    }
    if (delegate_) delegate_->parserDidEndDocument(*this);
    return true;
}

}  // namespace platform
