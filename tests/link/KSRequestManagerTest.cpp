/*
 * Runs KSRequestManager against a simulated server and checks both what its blocks receive and
 * what the server recorded. The wrappers in the fixture turn each call with blocks into a plain
 * return value by running the loop until a block has been called. A test then sets the stored
 * region, the locale or a server fault, makes a request and compares host, query and answer. The
 * defaults, the shared client and its base URL carry over from one statement to the next within a
 * test, so the order of the steps matters.
 */
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ServerClientFixture.h"
#include "foundation/JJLogFile.h"
#include "link/DDURLAPI.h"
#include "link/KSRequestManager.h"
#include "platform/JsonText.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"

using Fault = sim::ServerSim::Fault;

namespace {

// What one request reported. The flag is kept apart from the two optionals so that a block called
// with neither value still ends the wait.
struct Outcome {
    bool called = false;
    std::optional<nlohmann::json> answer;
    std::optional<platform::Error> error;
};

class KSRequestManagerTest : public ServerClientFixture {
protected:
    platform::UserDefaults& defaults() { return platform::UserDefaults::standard(); }
    // Fetched anew at each use, because an evaluation of the region replaces the shared client and
    // a pointer kept from before would still address the old one.
    std::shared_ptr<KSRequestManager> client() { return KSRequestManager::sharedManager(); }

    // Runs one feed-shaped request to its end.
    Outcome feed(const std::function<void(KSRequestManager::DictionaryBlock)>& start) {
        // The block handed to start writes to this local by reference, which is why the function
        // waits for it before returning.
        Outcome o;
        start([&](const std::optional<nlohmann::json>& a, const std::optional<platform::Error>& e) {
            o = {true, a, e};
        });
        EXPECT_TRUE(waitFor([&] { return o.called; }));
        return o;
    }
    Outcome latest() { return feed([&](auto b) { client()->requestLatestWithBlock(b); }); }
    Outcome allData() { return feed([&](auto b) { client()->requestAllDataWithBlock(b); }); }
    Outcome recommend(const std::string& id) { return feed([&](auto b) { client()->requestRecommendWithTypeId(id, b); }); }
    // This call takes separate success and failure blocks. The two adapters fold them into one
    // feed block and leave the other argument empty, so the tests can check every call in the same
    // way.
    Outcome generic(const std::string& path) {
        return feed([&](auto b) {
            client()->requestHttpWithParam(path, [b](const nlohmann::json& a) { b(a, std::nullopt); },
                                           [b](const platform::Error& e) { b(std::nullopt, e); });
        });
    }
    Outcome splash() {
        return feed([&](auto b) {
            client()->requestSplashImageWithSuccess([b](const nlohmann::json& a) { b(a, std::nullopt); },
                                                    [b](const platform::Error& e) { b(std::nullopt, e); });
        });
    }
    Outcome firmware() {
        return feed([&](auto b) {
            client()->requestUpdateFirmwareResultBlock([b](const nlohmann::json& a) { b(a, std::nullopt); },
                                                       [b](const platform::Error& e) { b(std::nullopt, e); });
        });
    }
    // The result stays empty unless the block runs, which keeps "no block was called" apart from
    // an answer of false.
    std::optional<bool> lookup(bool expectAnAnswer = true) {
        std::optional<bool> got;
        client()->requestLocationWithBlock([&](bool ok) { got = ok; });
        if (expectAnAnswer) {
            EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        } else {
            waitFor([&] { return got.has_value() || lastRequest("/ipresolve").has_value(); });
            // A block that should not come gets another 100 ms to arrive; without this run its
            // absence would prove nothing.
            platform::RunLoop::main().runFor(std::chrono::milliseconds(100));
        }
        return got;
    }
};

// The function under test returns true for outside China. A stored region wins over the locale:
// "CN" with en_US gives false and the China base. Only without a stored value does the locale
// decide, and there zh_TW counts as outside although its language is Chinese.
TEST_F(KSRequestManagerTest, RegionRuleStoredValueFirstThenLocaleAndTheValueIsStored) {
    struct Case {
        const char* stored;  // nullptr: none
        const char* locale;
        bool outside;
        const char* base;
    };
    const Case cases[] = {
        {nullptr, "zh_CN", false, KSRequestManager::kChinaBaseUrl},
        {nullptr, "en_US", true, KSRequestManager::kUsBaseUrl},
        {nullptr, "zh_TW", true, KSRequestManager::kUsBaseUrl},
        {"JP", "zh_CN", true, KSRequestManager::kUsBaseUrl},  // a lookup's country is normalised
        {"CN", "en_US", false, KSRequestManager::kChinaBaseUrl},
        {"US", "zh_CN", true, KSRequestManager::kUsBaseUrl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(none)") + " " + c.locale);
        // A null value clears the entry. Each evaluation writes "CN" or "US" back, so without this
        // the first row's "CN" would decide the second row instead of its en_US locale.
        defaults().setObject(KSRequestManager::kRegionKey, c.stored ? nlohmann::json(c.stored) : nlohmann::json());
        platform::Locale::setCurrent(c.locale);
        analyticsSwitches.clear();
        // Holding the old pointer keeps its object alive, so the new client cannot get the same
        // address and compare equal by chance.
        auto before = client();
        EXPECT_EQ(KSRequestManager::getCurrentCountryBySystemRegion(), c.outside);
        EXPECT_NE(client(), before);  // a new client at every evaluation
        EXPECT_EQ(client()->baseUrl(), c.base);
        // The switch has the opposite sense of the return value, true for China, and is called
        // exactly once for an evaluation.
        EXPECT_EQ(analyticsSwitches, std::vector<bool>{!c.outside});
        EXPECT_EQ(defaults().string(KSRequestManager::kRegionKey), c.outside ? "US" : "CN");

        // A real request shows that the new base is used for sending and not merely reported by
        // baseUrl().
        ASSERT_TRUE(latest().answer);
        EXPECT_EQ(hostOfLast("/index/latestVideo"), hostOf(c.base));
    }
    // The stored value was written to disk: it decides the next launch.
    platform::UserDefaults::resetShared();
    // The last row stored "US". Under zh_CN the locale alone would give false, so true can only
    // come from the value read back.
    platform::Locale::setCurrent("zh_CN");
    EXPECT_TRUE(KSRequestManager::getCurrentCountryBySystemRegion());
}

// Creating the shared client does not touch the analytics switch; that takes an evaluation of the
// region or a lookup. Until then the client stands on the China base.
TEST_F(KSRequestManagerTest, FirstUseGivesOneClientOnTheChinaBase) {
    auto a = KSRequestManager::sharedManager();
    EXPECT_EQ(a, KSRequestManager::sharedManager());
    EXPECT_EQ(a->baseUrl(), KSRequestManager::kChinaBaseUrl);
    EXPECT_TRUE(analyticsSwitches.empty());
    EXPECT_EQ(DDURLAPI::urlGetSpalshConfig(), "http://config.dashcam-cloud.example/v1/app/config");
}

TEST_F(KSRequestManagerTest, EveryEndpointSucceeds) {
    auto l = latest();
    ASSERT_TRUE(l.answer) << (l.error ? l.error->description : "");
    EXPECT_FALSE(l.error);
    EXPECT_EQ((*l.answer)["code"], 20000);
    EXPECT_TRUE((*l.answer)["videoInfoData"].is_array());

    auto all = allData();
    ASSERT_TRUE(all.answer);
    EXPECT_TRUE((*all.answer)["indexCarouselData"].is_array());
    EXPECT_TRUE((*all.answer)["typeInfoData"].is_array());

    auto r = recommend("2");
    ASSERT_TRUE(r.answer);
    EXPECT_EQ(lastRequest("/video/levelPage")->query, "typeId=2");
    EXPECT_EQ((*r.answer)["videoInfoData"].size(), 3u);

    auto g = generic("index/allData");
    ASSERT_TRUE(g.answer);
    EXPECT_EQ((*g.answer)["code"], 20000);

    // Under en_US the splash request goes to the US base with local=en. Once "CN" is stored it
    // overrides the unchanged locale, in the host as well as in the local parameter. No evaluation
    // is made by hand in between: the splash call takes account of the region itself.
    platform::Locale::setCurrent("en_US");
    auto s = splash();
    ASSERT_TRUE(s.answer);
    EXPECT_EQ(lastRequest("/splash/screen")->query, "local=en");
    EXPECT_EQ(hostOfLast("/splash/screen"), hostOf(KSRequestManager::kUsBaseUrl));
    EXPECT_TRUE((*s.answer)["data"][0].contains("splashItem"));
    defaults().setString(KSRequestManager::kRegionKey, "CN");
    ASSERT_TRUE(splash().answer);
    EXPECT_EQ(lastRequest("/splash/screen")->query, "local=cn");
    EXPECT_EQ(hostOfLast("/splash/screen"), hostOf(KSRequestManager::kChinaBaseUrl));

    defaults().setString("firmware_serial_number", "K27AB1US0123456789AB");
    auto f = firmware();
    ASSERT_TRUE(f.answer);
    EXPECT_EQ((*f.answer)["firmwareCode"], server.firmwareVersion());
    // Computed from the simulator's own image, so the expected checksum follows any change to that
    // image.
    EXPECT_EQ((*f.answer)["md5Code"], platform::md5Hex(server.firmwareImage()));
    EXPECT_EQ(lastRequest("/firmware/download")->query, "serialNumber=K27AB1US0123456789AB&fileType=gzip");

    std::optional<nlohmann::json> data;
    client()->requestKibanaDataSendWithData({{"a", 1}, {"b", "2"}, {"c", {{"x", 1}}}},
                                            [&](const nlohmann::json& d) { data = d; },
                                            [&](const platform::Error& e) { ADD_FAILURE() << e.description; });
    ASSERT_TRUE(waitFor([&] { return data.has_value(); }));
    // Plain values go into the query without quotes, so 1 and "2" become a=1 and b=2, eight
    // characters with their separators. The rest of the raw query is left open because c is sent
    // in encoded form; its text, an object written as indented JSON, is checked in what the server
    // received.
    EXPECT_EQ(lastRequest("/info.gif")->query.substr(0, 8), "a=1&b=2&");
    EXPECT_EQ((*data)["received"]["c"], "{\n  \"x\": 1\n}");
    EXPECT_EQ(hostOfLast("/info.gif"), hostOf(KSRequestManager::kLogBaseUrl));
}

// The double slash in the expected URL is right: the base ends with a slash and the splash path
// begins with one. The answer is matched only up to its opening brace, so the test does not depend
// on the body.
TEST_F(KSRequestManagerTest, GenericRequestLogsTheUrlAndAnswer) {
    defaults().setString(KSRequestManager::kRegionKey, "US");
    ASSERT_TRUE(splash().answer);
    std::ifstream log(JJLogFile::logFilePath());
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("HTTP REQUEST,url=http://api-us.dashcam-cloud.example//splash/screen?local=en\nresponse={"),
              std::string::npos);
}

// A well-formed answer with another code is handled in three ways. The latest, all-data and
// firmware calls give an empty object, the recommend call hands the answer over as it came, and
// the generic, splash and requestKibanaDataSendWithData calls report an error that carries the
// code.
TEST_F(KSRequestManagerTest, CodeOtherThan20000AsEachCallSpecifies) {
    server.injectFault("*", Fault::Code, 40100);
    auto l = latest();
    EXPECT_EQ(l.answer, nlohmann::json::object());
    EXPECT_FALSE(l.error);
    EXPECT_EQ(allData().answer, nlohmann::json::object());

    auto r = recommend("1");  // passed on unchecked
    ASSERT_TRUE(r.answer);
    EXPECT_EQ((*r.answer)["code"], 40100);

    auto g = generic("index/latestVideo");
    EXPECT_FALSE(g.answer);
    ASSERT_TRUE(g.error);
    // The error's domain is the full request URL and its description is the whole answer as JSON
    // text, so a caller can still read what the server said.
    EXPECT_EQ(g.error->domain, std::string(KSRequestManager::kChinaBaseUrl) + "index/latestVideo");
    EXPECT_EQ(g.error->code, 40100);
    EXPECT_EQ(nlohmann::json::parse(g.error->description)["code"], 40100);

    auto s = splash();
    ASSERT_TRUE(s.error);
    EXPECT_EQ(s.error->code, 40100);
    // The generic call above used the China base, yet this one goes to the US base with no
    // evaluation by hand in between, so the splash call settles the region for itself.
    EXPECT_EQ(s.error->domain, std::string(KSRequestManager::kUsBaseUrl) + "/splash/screen?local=en");

    defaults().setString("firmware_serial_number", "K27AB1US0123456789AB");
    auto f = firmware();
    EXPECT_EQ(f.answer, nlohmann::json::object());
    EXPECT_FALSE(f.error);

    std::optional<platform::Error> pixelError;
    client()->requestKibanaDataSendWithData({}, [](const nlohmann::json&) { ADD_FAILURE(); },
                                            [&](const platform::Error& e) { pixelError = e; });
    ASSERT_TRUE(waitFor([&] { return pixelError.has_value(); }));
    EXPECT_EQ(pixelError->domain, KSRequestManager::kResponseDataErrorDomain);
    EXPECT_EQ(pixelError->code, 40100);
}

// Wrong content type, malformed JSON, JSON that is not an object, an HTTP error, a cut body:
// every one takes the transport-failure path of its call.
TEST_F(KSRequestManagerTest, BadAnswersTakeTheFailurePath) {
    defaults().setString("firmware_serial_number", "K27AB1US0123456789AB");
    struct Case {
        Fault fault;
        // Passed on to injectFault: the status to send for HttpStatus, and 0 for the faults that
        // need no number.
        int code;
    };
    for (auto c : {Case{Fault::ContentType, 0}, Case{Fault::MalformedJson, 0}, Case{Fault::NotObject, 0},
                   Case{Fault::HttpStatus, 500}, Case{Fault::Truncate, 0}}) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        // Cleared first so that each round runs with its own fault alone.
        server.clearFaults();
        server.injectFault("*", c.fault, c.code);
        // The braced list makes the five requests one after another, in this order, before the
        // body sees the first outcome. The trace names the fault but not the call, so a failure
        // here has to be narrowed down by hand.
        for (auto o : {latest(), allData(), recommend("1"), generic("index/allData"), firmware()}) {
            EXPECT_FALSE(o.answer);
            EXPECT_TRUE(o.error);
        }
        // The lookup's block has no error argument, so each of these failures reaches it as false.
        EXPECT_EQ(lookup(), false);
    }
    // Two of the faults are told apart by their error: valid JSON that is not an object is
    // reported under the JSON domain, a wrong content type by its network error code.
    server.clearFaults();
    server.injectFault("*", Fault::NotObject);
    auto g = generic("index/allData");
    ASSERT_TRUE(g.error);
    EXPECT_EQ(g.error->domain, KSRequestManager::kJsonErrorDomain);
    server.clearFaults();
    server.injectFault("*", Fault::ContentType);
    auto l = latest();
    ASSERT_TRUE(l.error);
    EXPECT_EQ(l.error->code, platform::kNetErrorBadContentType);
}

// {"code":20000,"data":[[...]]}: levels counts the outer object too.
std::string nestedAnswer(int levels) {
    // The outer object is one level, so levels - 1 brackets are opened and as many closed: 3 gives
    // {"code":20000,"data":[[]]}. The argument must be at least 2, since 1 would leave "data"
    // without a value.
    return "{\"code\":20000,\"data\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

// A hostile answer nested far deeper than any real one (a hundred thousand levels would overflow
// the stack of a recursive copy) fails every call as a malformed answer; one at the bound passes.
TEST_F(KSRequestManagerTest, AnswersNestedTooDeeplyFailAsMalformed) {
    defaults().setString("firmware_serial_number", "K27AB1US0123456789AB");
    // The list has to cover each endpoint called below; one left out would answer normally and
    // fail the checks for an error.
    const char* endpoints[] = {"index/latestVideo", "index/allData", "video/levelPage", "splash/screen",
                               "firmware/download", "ipresolve", "info.gif"};
    // The first depth and the request at kMaxDepth at the end of the test pin the limit from both
    // sides: a bound that is off by one fails one of the two.
    for (int levels : {platform::JsonText::kMaxDepth + 1, 100000}) {
        SCOPED_TRACE(levels);
        for (const char* ep : endpoints)
            server.setAnswer(ep, nestedAnswer(levels),
                             std::string(ep) == "ipresolve" || std::string(ep) == "info.gif" ? "application/json" : "");
        for (auto o : {latest(), allData(), recommend("7"), generic("index/allData"), splash(), firmware()}) {
            EXPECT_FALSE(o.answer);
            ASSERT_TRUE(o.error);
            EXPECT_EQ(o.error->domain, KSRequestManager::kJsonErrorDomain);
            EXPECT_EQ(o.error->code, KSRequestManager::kJsonErrorCode);
            EXPECT_EQ(o.error->description, "The answer is nested too deeply");
        }
        // These two calls report the nesting differently: the lookup gives only false, and
        // requestKibanaDataSendWithData uses the response-data domain instead of the JSON one.
        EXPECT_EQ(lookup(), false);
        std::optional<platform::Error> pixelError;
        client()->requestKibanaDataSendWithData({{"a", 1}}, [](const nlohmann::json&) { ADD_FAILURE(); },
                                                [&](const platform::Error& e) { pixelError = e; });
        ASSERT_TRUE(waitFor([&] { return pixelError.has_value(); }));
        EXPECT_EQ(pixelError->domain, KSRequestManager::kResponseDataErrorDomain);
    }
    // Replaces the answer of this endpoint only; the others still hold the one with 100000 levels.
    server.setAnswer("index/allData", nestedAnswer(platform::JsonText::kMaxDepth));
    auto atBound = allData();
    ASSERT_TRUE(atBound.answer);
    EXPECT_EQ(atBound.answer->at("code"), 20000);
}

TEST_F(KSRequestManagerTest, StalledServerTimesOut) {
    // The scale is static and outlasts the test, so the fixture's TearDown sets it back to 1.0.
    platform::HttpClient::setTimeoutScale(0.005);  // the default 60 s becomes 300 ms
    server.injectFault("index/latestVideo", Fault::Stall);
    auto l = latest();
    EXPECT_FALSE(l.answer);
    ASSERT_TRUE(l.error);
    EXPECT_EQ(l.error->code, platform::kNetErrorTimedOut);
    // The client has given up, but the simulator may still hold the request, so it is let go
    // before TearDown stops the server.
    server.releaseStalls();
}

// The block's argument says that the lookup got an answer, not that the country is China: it is
// true for "CN", for "DE" and for no country at all. The country is stored as received, so "DE"
// stays in the defaults until the next evaluation turns it into "US".
TEST_F(KSRequestManagerTest, LookupStoresTheCountryOnlyWhileNoRegionIsStored) {
    server.setCountry("CN");
    auto before = client();
    EXPECT_EQ(lookup(), true);
    EXPECT_EQ(defaults().string(KSRequestManager::kRegionKey), "CN");
    EXPECT_EQ(client(), before);  // the China client stays
    EXPECT_EQ(analyticsSwitches, std::vector<bool>{true});
    EXPECT_EQ(lastRequest("/ipresolve")->method, "POST");
    EXPECT_EQ(hostOfLast("/ipresolve"), hostOf(KSRequestManager::kIpLocationBaseUrl));

    // A region is stored now: the next answer changes nothing and calls no block.
    server.setCountry("DE");
    EXPECT_EQ(lookup(false), std::nullopt);
    EXPECT_EQ(defaults().string(KSRequestManager::kRegionKey), "CN");

    // With the entry gone the lookup may store again. The switches are emptied too, so the single
    // false checked below belongs to this lookup.
    defaults().remove(KSRequestManager::kRegionKey);
    analyticsSwitches.clear();
    EXPECT_EQ(lookup(), true);
    EXPECT_EQ(defaults().string(KSRequestManager::kRegionKey), "DE");
    EXPECT_EQ(client()->baseUrl(), KSRequestManager::kUsBaseUrl);
    EXPECT_EQ(analyticsSwitches, std::vector<bool>{false});
    EXPECT_TRUE(KSRequestManager::getCurrentCountryBySystemRegion());  // normalised at the next evaluation
    EXPECT_EQ(defaults().string(KSRequestManager::kRegionKey), "US");

    // An answer without a country removes the stored value and counts as outside China.
    defaults().remove(KSRequestManager::kRegionKey);
    server.setCountry("");
    // The client is on the US base from the step before. Starting over makes the US base checked
    // below the work of this lookup.
    KSRequestManager::resetShared();
    EXPECT_EQ(lookup(), true);
    EXPECT_FALSE(defaults().contains(KSRequestManager::kRegionKey));
    EXPECT_EQ(client()->baseUrl(), KSRequestManager::kUsBaseUrl);
}

TEST_F(KSRequestManagerTest, FirmwareBaseFollowsTheSerialNumberNotTheRegion) {
    defaults().setString(KSRequestManager::kRegionKey, "US");
    // Settles the region on the US base first, so that the China host seen below can only come
    // from the serial number.
    KSRequestManager::getCurrentCountryBySystemRegion();
    defaults().setString("firmware_serial_number", "K27AB1CN0123456789AB");
    // The manager asks a hook about the serial number, and the fixture answers with this flag. It
    // has to be set along with the number, because the fixture does not look at the text.
    chinaSerial = true;
    ASSERT_TRUE(firmware().answer);
    EXPECT_EQ(hostOfLast("/firmware/download"), hostOf(KSRequestManager::kChinaBaseUrl));

    // Without a serial number the request still goes out, to the US base, with "(null)".
    defaults().remove("firmware_serial_number");
    chinaSerial = false;
    auto none = firmware();
    EXPECT_EQ(none.answer, nlohmann::json::object());  // the server knows no such camera
    EXPECT_EQ(hostOfLast("/firmware/download"), hostOf(KSRequestManager::kUsBaseUrl));
    EXPECT_EQ(lastRequest("/firmware/download")->query, "serialNumber=(null)&fileType=gzip");
}

// The map is what leads the product's hosts to the simulator. Without its entries a request must
// end in the loopback error instead of going out to the real host, and the simulator must have
// seen nothing.
TEST_F(KSRequestManagerTest, NothingLeavesLoopbackWithoutTheMap) {
    platform::NetworkMap::shared().clear();
    auto l = latest();
    ASSERT_TRUE(l.error);
    EXPECT_EQ(l.error->code, platform::kNetErrorLoopbackOnly);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
