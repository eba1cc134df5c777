/*
 * Feeds XML text through two layers and compares the outcome with literal expectations: a
 * converter that turns a document into a JSON object, and the event parser beneath a delegate. The
 * converter is driven by inputs that yield an object, inputs that yield nothing, and one nested
 * far too deeply. The parser cases attach a delegate that flattens its callbacks into strings, so
 * their order can be compared as one list.
 */
#include <gtest/gtest.h>

#include "platform/net/XmlDictionary.h"
#include "platform/net/XmlParser.h"

using nlohmann::json;
using platform::XmlDictionary;

namespace {

// The root's name is stored under "__name", while nested elements are named by their key alone.
// Attributes get a leading underscore. An element holding just text collapses to a string, but
// with attributes it becomes an object and its text moves to "__text". A key seen once stays a
// single value and turns into an array on repetition, so the shape depends on the count.
TEST(XmlDictionaryTest, ConvertsAnswersByTheRules) {
    struct Case {
        const char* name;
        const char* xml;
        json expected;
    } cases[] = {
        {"simple answer", "<?xml version=\"1.0\"?>\n<Function>\n<Cmd>3001</Cmd>\n<Status>0</Status>\n</Function>",
         {{"__name", "Function"}, {"Cmd", "3001"}, {"Status", "0"}}},
        {"repeated elements become arrays",
         "<Function><Cmd>2002</Cmd><Status>1</Status><Cmd>2007</Cmd><Status>0</Status><Cmd>3012</Cmd>"
         "<Status>V-0.08.002</Status></Function>",
         {{"__name", "Function"},
          {"Cmd", {"2002", "2007", "3012"}},
          {"Status", {"1", "0", "V-0.08.002"}}}},
        {"empty elements are dropped", "<Function><Cmd>3029</Cmd><SSID></SSID><Status>  </Status></Function>",
         {{"__name", "Function"}, {"Cmd", "3029"}}},
        {"text is trimmed", "<a>\n  <b>  x y \n</b></a>", {{"__name", "a"}, {"b", "x y"}}},
        {"attributes and mixed text", "<a v=\"1\"><b k=\"2\">t</b> tail </a>",
         {{"__name", "a"}, {"_v", "1"}, {"__text", "tail"}, {"b", {{"_k", "2"}, {"__text", "t"}}}}},
        {"nested records", "<LIST><ALLFile><File><NAME>a.MP4</NAME></File><File><NAME>b.MP4</NAME></File></ALLFile></LIST>",
         {{"__name", "LIST"}, {"ALLFile", {{"File", {{{"NAME", "a.MP4"}}, {{"NAME", "b.MP4"}}}}}}}},
        {"comments dropped, CDATA kept", "<a><!-- no --><b><![CDATA[<x>&]]></b></a>", {{"__name", "a"}, {"b", "<x>&"}}},
        {"entities and UTF-8", "<a><b>&amp;&lt;\xE4\xB8\xAD</b></a>", {{"__name", "a"}, {"b", "&<\xE4\xB8\xAD"}}},
        {"broken after the root started", "<Function><Cmd>3001</Cmd><Status>-13</Sta", {{"__name", "Function"}, {"Cmd", "3001"}}},
        {"empty root", "<LIST></LIST>", {{"__name", "LIST"}}},
    };
    for (const auto& c : cases) {
        auto got = XmlDictionary::dictionaryWithData(c.xml);
        // An empty result must stop the test here, because the next line dereferences it. In the
        // truncated case Cmd is kept since its end tag was read, while Status is left out although
        // its text -13 had already arrived.
        ASSERT_TRUE(got) << c.name;
        EXPECT_EQ(*got, c.expected) << c.name << ": " << got->dump();
    }
}

TEST(XmlDictionaryTest, NothingWhenNoElementCanBeRead) {
    // A declaration without a root counts as nothing read, and so does a well-formed element that
    // follows the bytes FF FE.
    for (const char* xml : {"", "   ", "not xml", "<?xml version=\"1.0\"?>", "\xff\xfe<a/>", "<>"})
        EXPECT_FALSE(XmlDictionary::dictionaryWithData(xml)) << xml;
}

TEST(XmlDictionaryTest, DeepNestingIsRefusedWithoutCrashing) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    auto got = XmlDictionary::dictionaryWithData(deep);
    ASSERT_TRUE(got);  // what was read before the limit
    EXPECT_EQ((*got)["__name"], "a");
}

struct Recorder : platform::XmlParserDelegate {
    std::vector<std::string> events;
    void parserDidStartDocument(platform::XmlParser&) override { events.push_back("start"); }
    void didStartElement(platform::XmlParser&, const std::string& n, const std::map<std::string, std::string>& a) override {
        std::string e = "<" + n;
        // The map iterates in key order, so the recorded string does not depend on the order of
        // attributes in the document.
        for (const auto& [k, v] : a) e += " " + k + "=" + v;
        events.push_back(e);
    }
    void foundCharacters(platform::XmlParser&, const std::string& t) override { events.push_back("'" + t + "'"); }
    void didEndElement(platform::XmlParser&, const std::string& n) override { events.push_back("/" + n); }
    void parseErrorOccurred(platform::XmlParser&, const platform::Error&) override { events.push_back("error"); }
    void parserDidEndDocument(platform::XmlParser&) override { events.push_back("end"); }
};

TEST(XmlParserTest, ReportsEventsWithNamespacePrefixesRemoved) {
    platform::XmlParser p("<x:a xmlns:x=\"urn:t\" x:k=\"v\"><x:b>t</x:b></x:a>");
    Recorder r;
    p.setDelegate(&r);
    p.setShouldProcessNamespaces(true);
    EXPECT_TRUE(p.parse());
    // The namespace declaration itself is not reported as an attribute: of the two on the root,
    // k=v alone remains, without its prefix.
    EXPECT_EQ(r.events, (std::vector<std::string>{"start", "<a k=v", "<b", "'t'", "/b", "/a", "end"}));
}

TEST(XmlParserTest, ErrorEndsTheEventsWithoutEndOfDocument) {
    // The end tag of a arrives while b is still open, which makes the document malformed after
    // some events were already delivered.
    platform::XmlParser p("<a><b>1</a>");
    Recorder r;
    p.setDelegate(&r);
    EXPECT_FALSE(p.parse());
    ASSERT_TRUE(p.error());
    EXPECT_EQ(r.events.back(), "error");
    EXPECT_EQ(std::count(r.events.begin(), r.events.end(), "end"), 0);
}

}  // namespace
