/*
 * Drives the camera command client against a simulated camera and checks what each kind of answer
 * turns into. Results come back by one of three routes: success and failure callbacks, the data
 * source and delegate pair, or a reader supplied by the caller whose result goes to a callback. An
 * answer from the camera is delivered through the main run loop, so the tests pump it, whereas a
 * refusal is delivered inside the call itself. The client is a single shared object, and its
 * connection flag, delegate and data source are state that the tests set before they send.
 */
#include "CameraLinkFixture.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSSocketServer.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/XmlParser.h"

#include <thread>

using link_testing::CameraLinkFixture;
using link_testing::Outcome;
using C = KSCarCameraCommand;
using Success = KSCarCameraCommand::Success;
using Failure = KSCarCameraCommand::Failure;
using namespace std::chrono_literals;

namespace {

class KSHTTPCommandSeverTest : public CameraLinkFixture {
protected:
    // The camera knows this command as 3016, so the tests plant their statuses and faults under
    // that code before calling.
    Outcome checkConnect() {
        return run([](Success s, Failure f) { C::commandCheckConnect(s, f); });
    }
};

TEST_F(KSHTTPCommandSeverTest, StatusesMapToResultsByTheTable) {
    struct Case {
        int status;
        bool success;
        std::string text;
    } cases[] = {
        {0, true, ""},
        {-13, false, "Execute error"},
        {1, false, "Execute successful"},  // only "0" is success
        {-22, false, "状态错误，目前没有进入录像模式"},
        {-254, false, "camera is urgent recording"},
        {-25, false, "Unknown error"},  // no table entry: app_unknow_error
        {7, false, "Notify app is disconnected, because new user connected to Car DV"},
    };
    for (const auto& c : cases) {
        camera.setCommandStatus("3016", c.status);
        Outcome o = checkConnect();
        EXPECT_EQ(o.success, c.success) << c.status;
        if (c.success) {
            // Success hands over the answer's fields as text, with the name of its root element
            // kept under __name.
            EXPECT_EQ(o.value, (nlohmann::json{{"__name", "Function"}, {"Cmd", "3016"}, {"Status", "0"}}));
        } else {
            // The status itself becomes the error code and the table supplies the description. For
            // -25, which has no entry, the text falls back but the code stays -25.
            EXPECT_EQ(o.error.domain, "commond server");
            EXPECT_EQ(o.error.code, c.status);
            EXPECT_EQ(o.error.description, c.text);
        }
    }
    // Pins the size of the status table, so adding or removing an entry needs a change here as
    // well.
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().errdiscription().size(), 36u);
}

TEST_F(KSHTTPCommandSeverTest, RefusalsComeBeforeTheCallReturns) {
    auto& client = KSHTTPCommandSever::shareHttpSever();
    Outcome off;
    // With the flag off the failure callback runs before commandCheckConnect returns, so a caller
    // must be ready for it while still inside its own call.
    client.setIsConnect(false);
    C::commandCheckConnect(onSuccess(off), onFail(off));
    EXPECT_TRUE(off.done);  // already inside the call
    EXPECT_EQ(off.error.code, -1002);
    EXPECT_EQ(off.error.description, "user has stop connected.");

    // The flag goes back on so that the network is the one reason left to refuse.
    client.setIsConnect(true);
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("HomeWiFi"), std::string("00:11:22:33:44:55")));
    Outcome wifi;
    C::commandCheckConnect(onSuccess(wifi), onFail(wifi));
    EXPECT_TRUE(wifi.done);
    EXPECT_EQ(wifi.error.code, -1000);
    EXPECT_EQ(wifi.error.description, "Wifi error,please connect correct wifi.");
    // Gives a request sent by mistake time to reach the camera; checked at once, the list would be
    // empty either way.
    platform::RunLoop::main().runFor(30ms);
    EXPECT_TRUE(takeRequests().empty());  // nothing was sent
}

TEST_F(KSHTTPCommandSeverTest, TransportFailuresAreMinus1000AndUnreadableAnswersMinus1001) {
    // The HTTP reply is judged before its body: a wrong content type or a 404 gives -1000 without
    // regard to the XML. An answer that arrives properly but cannot be parsed, the empty one
    // included, gives -1001.
    struct Case {
        const char* name;
        std::function<void(sim::CameraSim&)> fault;
        // The value 1 marks a row that must succeed; it is not an error code.
        int code;
        std::string text;
    } cases[] = {
        {"html", [](sim::CameraSim& c) { c.setContentType("3016", "text/html"); }, -1000, "网络失败，可能是设备的http服务挂了"},
        {"404", [](sim::CameraSim& c) { c.setHttpStatus("3016", 404); }, -1000, "网络失败，可能是设备的http服务挂了"},
        {"application/xml is fine", [](sim::CameraSim& c) { c.setContentType("3016", "application/xml"); }, 1, ""},
        {"malformed", [](sim::CameraSim& c) { c.setMalformed("3016", true); }, -1001, "数据错误，不是预期的数据格式"},
        {"empty", [](sim::CameraSim& c) { c.setRawAnswer("3016", ""); }, -1001, "数据错误，不是预期的数据格式"},
    };
    for (const auto& c : cases) {
        // Without this the 404 of the second row would still be in force when the application/xml
        // row expects success.
        camera.clearFaults();
        c.fault(camera);
        Outcome o = checkConnect();
        if (c.code == 1) {
            EXPECT_TRUE(o.success) << c.name;
            continue;
        }
        EXPECT_FALSE(o.success) << c.name;
        EXPECT_EQ(o.error.code, c.code) << c.name;
        EXPECT_EQ(o.error.description, c.text) << c.name;
    }
}

TEST_F(KSHTTPCommandSeverTest, SilentCameraTimesOutAsMinus1000) {
    std::chrono::milliseconds seen{0};
    platform::HttpClient::setObserver([&](const platform::HttpRequest& r) { seen = r.timeout; });
    platform::HttpClient::setTimeoutScale(0.005);  // the 30 s time-out becomes 150 ms
    // The stall must outlast the scaled time-out: 30 s times 0.005 is 150 ms, well short of 2 s,
    // so the client gives up first.
    camera.setStall("3016", 2s);
    Outcome o = checkConnect();
    // The observer sees the full 30 s, as the scale shortens the waiting and not the time-out
    // stated in the request.
    EXPECT_EQ(seen, 30s);
    EXPECT_EQ(o.error.code, -1000);
}

// The shape of the answer picks the rule. A non-empty SSID means success whatever the status says.
// Repeated Cmd and Status elements are paired by position into a dictionary keyed by code, where
// 2002 with 1 and then 2 keeps 1. Two commands with one status left empty still succeed, with an
// empty dictionary, but one command with two statuses is a format error, -1001.
TEST_F(KSHTTPCommandSeverTest, AnswersOfEveryShapeAreJudgedWithoutCrashing) {
    struct Case {
        const char* name;
        std::string xml;
        bool success;
        nlohmann::json value;  // success: the value (null: not checked); failure: {code, text}
    } cases[] = {
        {"settings with one status missing",
         "<Function><Cmd>2002</Cmd><Status>1</Status><Cmd>2007</Cmd><Status></Status></Function>", true,
         nlohmann::json::object()},
        {"a code listed twice keeps its first status",
         "<Function><Cmd>2002</Cmd><Status>1</Status><Cmd>2002</Cmd><Status>2</Status><Cmd>3012</Cmd>"
         "<Status>V-0.08.002</Status></Function>",
         true,
         {{"2002", {{"Cmd", "2002"}, {"Status", "1"}}}, {"3012", {{"Cmd", "3012"}, {"Status", "V-0.08.002"}}}}},
        {"status 0 with an SSID", "<Function><Status>0</Status><SSID>x</SSID></Function>", true, nullptr},
        {"an SSID wins over any status", "<LIST><Status>-13</Status><SSID>ZU_CarCam_1</SSID></LIST>", true, nullptr},
        {"an empty SSID does not", "<LIST><Status>-13</Status><SSID></SSID></LIST>", false, {-13, "Execute error"}},
        {"no status, no SSID", "<Function><Cmd>3016</Cmd></Function>", false, {0, "Unknown error"}},
        {"status that is not a number", "<Function><Status>abc</Status></Function>", false, {0, "Unknown error"}},
        {"status with a tail", "<Function><Status>-13 </Status></Function>", false, {-13, "Execute error"}},
        {"status with children", "<Function><Status><a>0</a></Status></Function>", false,
         {-1001, "数据错误，不是预期的数据格式"}},
        {"two statuses, one command", "<Function><Cmd>1</Cmd><Status>0</Status><Status>0</Status></Function>", false,
         {-1001, "数据错误，不是预期的数据格式"}},
        {"a command that is not text",
         "<Function><Cmd>1</Cmd><Cmd><x>2</x></Cmd><Status>0</Status><Status>0</Status></Function>", false,
         {-1001, "数据错误，不是预期的数据格式"}},
        {"huge status", "<Function><Status>-99999999999999999999</Status></Function>", false, nullptr},
    };
    for (const auto& c : cases) {
        camera.setRawAnswer("3016", c.xml);
        Outcome o = checkConnect();
        // Comes first because an answer that set off neither callback would otherwise be judged by
        // an untouched Outcome.
        ASSERT_TRUE(o.done) << c.name;
        EXPECT_EQ(o.success, c.success) << c.name;
        if (c.success && !c.value.is_null()) {
            EXPECT_EQ(o.value, c.value) << c.name;
        }
        // The huge status does not fit a 64-bit integer, so its row has null here: a failure is
        // required, but no particular code.
        if (!c.success && !c.value.is_null()) {
            // A failure can carry code 0: "abc" and a missing status both end as 0 without being
            // the text "0". Callers must therefore go by which callback ran, not by the code.
            EXPECT_EQ(o.error.code, c.value[0].get<int>()) << c.name;
            EXPECT_EQ(o.error.description, c.value[1].get<std::string>()) << c.name;
        }
    }
}

TEST_F(KSHTTPCommandSeverTest, AllSettingsAnswerIsKeyedByCode) {
    Outcome o = run([](Success s, Failure f) { C::commandGetAllSettingSuccess(s, f); });
    ASSERT_TRUE(o.success);
    // In this answer Status holds a setting's value and not a verdict, so 3012 carries a version
    // text and the "0" of 2002 is simply its setting. Values stay text, and a caller finds one by
    // code and then by Status.
    EXPECT_EQ(o.value["3012"], (nlohmann::json{{"Cmd", "3012"}, {"Status", "V-0.08.002"}}));
    EXPECT_EQ(o.value["3037"]["Status"], "ZU800ACN201605040001");
    EXPECT_EQ(o.value["3035"]["Status"], "ZU-DVR-800");
    EXPECT_EQ(o.value["2002"]["Status"], "0");
}

TEST_F(KSHTTPCommandSeverTest, StatusMinus256CutsTheEventSocket) {
    auto& socket = KSSocketServer::sharedSocketServer();
    bool connected = false;
    socket.startConnectSocket([&](bool ok) { connected = ok; });
    ASSERT_TRUE(pumpUntil([&] { return connected; }));
    std::vector<std::string> types;
    // The observer is added after the socket is up, so types holds what the status sets off and
    // nothing posted while connecting.
    platform::NotificationCenter::defaultCenter().addObserver(this, KSCarCameraNotification::kName,
                                                              [&](const platform::Notification& n) {
                                                                  types.push_back(n.object[KSCarCameraNotification::kTypeKey]);
                                                              });
    camera.setCommandStatus("3016", -256);
    Outcome o = checkConnect();
    EXPECT_EQ(o.error.code, -256);
    EXPECT_EQ(o.error.description, "Command not found");
    EXPECT_EQ(types, (std::vector<std::string>{"car_camera_connect_failed"}));
    // Commands and events travel over separate connections, yet this one status on the command
    // side also closes the event socket.
    EXPECT_FALSE(socket.isConnected());
    // Leaves time for a reconnect or a second notification to show itself. The one accepted
    // connection is the one made at the start of the test.
    platform::RunLoop::main().runFor(100ms);
    EXPECT_EQ(camera.events().acceptedCount(), 1);  // cut by the app: no reconnect
    EXPECT_EQ(types.size(), 1u);
}

// ---- delegate path

struct CommandRecorder : KSHTTPCommandServerDelegate, KSHTTPCommandServerDataSource {
    // Both roles write to one list, which keeps the order between data source and delegate calls;
    // two lists would lose it.
    std::vector<std::string> events;
    nlohmann::json delegateResult, fileResult;
    void httpRequestSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override {
        events.push_back("delegate ok");
        delegateResult = r;
    }
    // The type goes into the text so that causes can be told apart: the tests expect 3 for an
    // answer that cannot be read, and 1 for a 404 or a refusal.
    void httpRequestFaild(KSHTTPCommandSever&, long type) override { events.push_back("delegate fail " + std::to_string(type)); }
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override {
        events.push_back("files ok");
        fileResult = r;
    }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override { events.push_back("files fail"); }
};

// Registers one recorder in both client roles, for commands that are sent without success and
// failure callbacks.
class KSHTTPCommandSeverDelegateTest : public KSHTTPCommandSeverTest {
protected:
    // The fixture has to hold the recorder, since the client does not keep its receivers alive.
    std::shared_ptr<CommandRecorder> rec = std::make_shared<CommandRecorder>();
    void SetUp() override {
        KSHTTPCommandSeverTest::SetUp();
        KSHTTPCommandSever::shareHttpSever().setDelegate(rec);
        KSHTTPCommandSever::shareHttpSever().setDataSource(rec);
    }
    // Waits for at least n events, so a surplus one that came along shows up in the exact
    // comparison afterwards. The ASSERT leaves only this helper: after a time-out the test itself
    // goes on. Events from an earlier step count too, so the list must be cleared first when a
    // test sends again.
    void waitEvents(std::size_t n) { ASSERT_TRUE(pumpUntil([&] { return rec->events.size() >= n; })); }
};

TEST_F(KSHTTPCommandSeverDelegateTest, FileListGoesToTheDataSourceThenTheDelegate) {
    camera.setFiles(sim::CameraState::sampleFiles(2, 1, 1));
    C::commandGetAllFileList();
    waitEvents(2);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"files ok", "delegate ok"}));
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().command(), "3015");
    // The sample has 2 + 1 + 1 files, and each becomes one entry.
    ASSERT_EQ(rec->fileResult.size(), 4u);
    EXPECT_EQ(rec->fileResult, rec->delegateResult);
    // Entries are keyed by file name. This operator[] adds a null entry when the name is missing,
    // so the comparison of the two results has to come before it.
    const auto& f = rec->fileResult["2016_0504_180709_000.MP4"];
    EXPECT_EQ(f, (nlohmann::json{{"NAME", "2016_0504_180709_000.MP4"},
                                 {"FPATH", "A:\\CARDV\\MOVIE\\2016_0504_180709_000.MP4"},
                                 {"SIZE", "52428800"},
                                 {"TIMECODE", "1462385229"},
                                 {"TIME", "2016/05/04 18:07:09"},
                                 {"ATTR", "32"}}));
}

TEST_F(KSHTTPCommandSeverDelegateTest, EmptyFileListEndingInListReachesBoth) {
    camera.setFiles({});
    C::commandGetAllFileList();
    waitEvents(2);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"files ok", "delegate ok"}));
    // No files is a success with an empty object, not null, so a receiver can walk the result
    // without a special case.
    EXPECT_EQ(rec->fileResult, nlohmann::json::object());
    EXPECT_EQ(rec->delegateResult, nlohmann::json::object());
}

TEST_F(KSHTTPCommandSeverDelegateTest, OtherAnswersAreKeyedByCmdAndSkipTheDataSource) {
    C::commandRemoveCarCameraFileWithPath(camera.state().files.front().fpath);
    // One event is enough to wait for: the data source is called before the delegate, so a call to
    // it would already be in the list.
    waitEvents(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"delegate ok"}));
    EXPECT_EQ(rec->delegateResult, (nlohmann::json{{"4003", {{"Cmd", "4003"}, {"Status", "0"}}}}));
}

TEST_F(KSHTTPCommandSeverDelegateTest, TextIsKeptWholeAndOnlyLeavesAreStored) {
    // Entities split the text of one element into pieces; outer elements hold no text of their own.
    camera.setRawAnswer("3015",
                        "<?xml version=\"1.0\"?>\n<LIST>\n <ALLFile>\n  <File>\n   <NAME>a&amp;b \xE8\xBD\xA6.MP4</NAME>\n"
                        "   <FPATH>A:\\CARDV\\MOVIE\\a&amp;b \xE8\xBD\xA6.MP4</FPATH>\n  </File>\n </ALLFile>\n</LIST>\n");
    C::commandGetAllFileList();
    waitEvents(2);
    // The entity splits the name into pieces that must be joined before storing; keeping just the
    // last piece would lose the "a&" from both the key and the value. The line breaks and blanks
    // between the outer tags leave no entries.
    EXPECT_EQ(rec->fileResult, (nlohmann::json{{"a&b \xE8\xBD\xA6.MP4",
                                                {{"NAME", "a&b \xE8\xBD\xA6.MP4"},
                                                 {"FPATH", "A:\\CARDV\\MOVIE\\a&b \xE8\xBD\xA6.MP4"}}}}));
}

// A reader of the test's own: the NAME texts of an answer, and the thread it read on.
struct NameReader : platform::XmlParserDelegate {
    using Result = std::vector<std::string>;
    std::vector<std::string> names;
    // Keeps its default value until a document is begun, which lets the test tell "never read"
    // from "read on some thread".
    std::thread::id thread;
    // Emptied at each end tag, so the blanks between elements are not taken for names.
    std::string open;
    // Set at the end of the document. The names alone cannot show that an answer was whole,
    // because a list cut off after "<NAME>x" may already have delivered the x.
    bool done = false;
    void parserDidStartDocument(platform::XmlParser&) override { thread = std::this_thread::get_id(); }
    void didStartElement(platform::XmlParser&, const std::string& name, const std::map<std::string, std::string>&) override {
        open = name;
    }
    void foundCharacters(platform::XmlParser&, const std::string& text) override {
        // Each piece of text becomes its own entry, so this reader suits names without entities,
        // such as those used here.
        if (open == "NAME") names.push_back(text);
    }
    void didEndElement(platform::XmlParser&, const std::string&) override { open.clear(); }
    void parserDidEndDocument(platform::XmlParser&) override { done = true; }
    bool finished() const { return done; }
    // Moves the names out, so a reader gives its result once.
    Result result() { return std::move(names); }
};

TEST_F(KSHTTPCommandSeverDelegateTest, FailuresGoToTheDataSourceThenTheDelegate) {
    struct Case {
        const char* name;
        std::function<void(sim::CameraSim&)> fault;
        std::string delegateEvent;
    } cases[] = {
        {"unreadable", [](sim::CameraSim& c) { c.setMalformed("3015", true); }, "delegate fail 3"},
        {"cut off", [](sim::CameraSim& c) { c.setRawAnswer("3015", "<LIST><ALLFile><File><NAME>x"); }, "delegate fail 3"},
        {"404", [](sim::CameraSim& c) { c.setHttpStatus("3015", 404); }, "delegate fail 1"},
    };
    // Both paths fail alike: the delegate path's and the reader path's.
    for (bool reader : {false, true}) {
        // Counts calls of the reader's callback. It must stay 0, because a failure on the reader
        // path goes to the data source and the delegate instead.
        int results = 0;
        auto send = [&] {
            if (reader) C::commandGetAllFileList(std::make_shared<NameReader>(), std::function<void(NameReader::Result)>([&](auto) { ++results; }));
            else C::commandGetAllFileList();
        };
        // The first round ends with the flag off; unless it is set again, the second round's
        // requests would be refused before reaching the camera.
        KSHTTPCommandSever::shareHttpSever().setIsConnect(true);
        for (const auto& c : cases) {
            camera.clearFaults();
            c.fault(camera);
            rec->events.clear();
            send();
            waitEvents(2);
            EXPECT_EQ(rec->events, (std::vector<std::string>{"files fail", c.delegateEvent})) << c.name << reader;
        }
        rec->events.clear();
        KSHTTPCommandSever::shareHttpSever().setIsConnect(false);
        send();  // refused inside the call
        EXPECT_EQ(rec->events, (std::vector<std::string>{"files fail", "delegate fail 1"})) << reader;
        EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().command(), "3015");
        // Runs whatever is still queued, so that a late callback would be counted before the
        // check.
        platform::RunLoop::main().poll();
        EXPECT_EQ(results, 0);
    }
}

TEST_F(KSHTTPCommandSeverDelegateTest, DelegateThatWentAwayIsNotCalled) {
    // The stall keeps the answer under way while the recorder is destroyed, and the 300 ms of loop
    // time below outlast it, so the answer comes in with no receiver left.
    camera.setStall("3015", 100ms);
    C::commandGetAllFileList();
    std::weak_ptr<CommandRecorder> weak = rec;
    rec.reset();
    EXPECT_TRUE(weak.expired());  // the client does not keep it
    platform::RunLoop::main().runFor(300ms);
    // Shows that the command did reach the camera, so the quiet end is not due to a request that
    // was never sent.
    EXPECT_EQ(camera.commandCodes(), (std::vector<std::string>{"3015"}));
}

// The reader path: the caller's reader reads the answer on the client's own thread, and its
// result reaches the caller on the main loop; the data source and the delegate hear nothing of
// a list that was read.
TEST_F(KSHTTPCommandSeverDelegateTest, FileListIsReadOffTheMainThreadByTheCallersReader) {
    camera.setFiles(sim::CameraState::sampleFiles(3, 1, 1));
    auto reader = std::make_shared<NameReader>();
    std::optional<NameReader::Result> got;
    std::thread::id doneThread;
    C::commandGetAllFileList(reader, std::function<void(NameReader::Result)>([&](NameReader::Result names) {
                                 doneThread = std::this_thread::get_id();
                                 got = std::move(names);
                             }));
    // The command code is already set when the call returns, before the answer has been read.
    EXPECT_EQ(KSHTTPCommandSever::shareHttpSever().command(), "3015");
    ASSERT_TRUE(pumpUntil([&] { return got.has_value(); }));
    EXPECT_EQ(got->size(), 5u);
    EXPECT_EQ(got->front(), "2016_0504_180709_000.MP4");
    // A default id would also differ from this thread's, so it has to be ruled out before the next
    // check means anything.
    EXPECT_NE(reader->thread, std::thread::id());
    EXPECT_NE(reader->thread, std::this_thread::get_id());
    EXPECT_EQ(doneThread, std::this_thread::get_id());
    // Another pass over the loop would bring out a delegate call queued behind the result.
    platform::RunLoop::main().poll();
    EXPECT_TRUE(rec->events.empty());

    // Any other answer still goes the delegate path.
    C::commandRemoveCarCameraFileWithPath(camera.state().files.front().fpath);
    waitEvents(1);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"delegate ok"}));
}

TEST_F(KSHTTPCommandSeverDelegateTest, ReadAnswersKeepTheirOrderAndAnEndedClientDeliversNothing) {
    // Answers are built here and handed straight to receiveAnswer, so network timing has no part
    // in the order being tested.
    auto answer = [](const std::string& name) {
        return std::make_shared<platform::XmlParser>(
            "<?xml version=\"1.0\"?>\n<LIST><ALLFile><File><NAME>" + name + "</NAME></File></ALLFile></LIST>\n");
    };
    std::vector<std::string> names;
    auto work = [&] {
        // Each answer gets a reader of its own: done stays true after a whole document, so a
        // reused reader would report a cut-off answer as finished.
        return KSHTTPCommandSever::readWith(std::make_shared<NameReader>(),
                                            std::function<void(NameReader::Result)>([&](NameReader::Result r) {
                                                names.insert(names.end(), r.begin(), r.end());
                                                rec->events.push_back("read");
                                            }));
    };
    auto& client = KSHTTPCommandSever::shareHttpSever();
    client.receiveAnswer(answer("one.MP4"), work());
    // The unreadable answer sits between two good ones: its failure must neither overtake
    // "one.MP4" nor hold back "two.MP4".
    client.receiveAnswer(std::make_shared<platform::XmlParser>("<LIST><ALLFile><File><NAME>x"), work());
    client.receiveAnswer(answer("two.MP4"), work());
    EXPECT_TRUE(rec->events.empty());  // nothing before the main loop runs
    // Four events are due: one for each list read, and two for the failure, which goes to the data
    // source and then the delegate.
    waitEvents(4);
    EXPECT_EQ(rec->events, (std::vector<std::string>{"read", "files fail", "delegate fail 3", "read"}));
    EXPECT_EQ(names, (std::vector<std::string>{"one.MP4", "two.MP4"}));

    // A client ended while its answer is read: the result reaches nobody.
    rec->events.clear();
    client.receiveAnswer(answer("three.MP4"), work());
    // The loop has not run since the answer was handed in, so its result cannot have been
    // delivered yet. The client reference must not be used after this call.
    KSHTTPCommandSever::resetShared();  // waits for the read, whose hand-over then finds no client
    platform::RunLoop::main().poll();
    EXPECT_TRUE(rec->events.empty());
}

TEST_F(KSHTTPCommandSeverTest, DormantHeartbeatRepeatsEvery1000Seconds) {
    auto& loop = platform::RunLoop::main();
    // Virtual time lets the 1000 s pass at once, but the requests still travel to the simulated
    // camera, which is why the loop is pumped between steps.
    loop.setVirtualTime(true);
    KSHTTPCommandSever::shareHttpSever().heartBeat();
    // The clock may move only once the next beat has its timer; advanced earlier, it would pass
    // with nothing to fire.
    ASSERT_TRUE(pumpUntil([&] { return loop.pendingTimerCount() == 1; }));
    // Taking the requests also empties the camera's list, so the later checks see new ones alone.
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{target("3016")}));
    // Stops one second short of the interval: 999 s must send nothing, and the 1 s added below
    // completes the 1000.
    loop.advance(999s);
    loop.runFor(30ms);
    EXPECT_TRUE(takeRequests().empty());
    loop.advance(1s);
    ASSERT_TRUE(pumpUntil([&] { return camera.requests().size() == 1; }));
    EXPECT_EQ(takeRequests(), (std::vector<std::string>{target("3016")}));
}

}  // namespace
