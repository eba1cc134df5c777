/*
 * Exercises KSSocketServer, which despite its name is the client end of the camera's event
 * connection, against a simulated camera. It connects, sends a keep-alive each second, cuts the
 * incoming bytes into XML messages and posts each as a notification. The fixture keeps two
 * records, the notifications and the calls of the connect block, and the tests compare both with
 * what the camera saw. Where nothing more may happen, a test runs the loop a little longer before
 * it checks the counts.
 */
#include "CameraLinkFixture.h"
#include "link/KSSocketServer.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkMap.h"

using link_testing::CameraLinkFixture;
using namespace std::chrono_literals;

namespace {

class KSSocketServerTest : public CameraLinkFixture {
protected:
    // Objects of the posted notifications in order of arrival, camera events and lost connections
    // alike.
    std::vector<nlohmann::json> notes;
    // One entry for each call of the connect block: true for a connection made, false for one
    // refused or lost. A disconnect by the app itself adds none.
    std::vector<bool> results;

    void SetUp() override {
        CameraLinkFixture::SetUp();
        platform::NotificationCenter::defaultCenter().addObserver(
            this, KSCarCameraNotification::kName, [this](const platform::Notification& n) {
                // The vector is filled without a lock and read by the test on the main thread, so
                // a notification posted from another thread would be a data race.
                EXPECT_TRUE(platform::isMainThread());
                notes.push_back(n.object);
            });
    }
    KSSocketServer& socket() { return KSSocketServer::sharedSocketServer(); }
    // Needs an empty results vector, so a test that connects twice clears it first. The wait
    // covers both ends, because the block may run before the camera has counted the connection,
    // and an event pushed in that gap could miss it.
    void connect() {
        socket().startConnectSocket([this](bool ok) { results.push_back(ok); });
        ASSERT_TRUE(pumpUntil([&] { return !results.empty() && camera.events().connectionCount() == 1; }));
        ASSERT_EQ(results, (std::vector<bool>{true}));
    }
    std::size_t messagesAtCamera() { return camera.events().received().size(); }
    std::vector<std::string> types() {
        std::vector<std::string> out;
        for (const auto& n : notes) out.push_back(n.value(KSCarCameraNotification::kTypeKey, ""));
        return out;
    }
    static std::string event(const std::string& status) { return sim::CameraSim::eventXml("3020", status); }
};

TEST_F(KSSocketServerTest, KeepAliveGoesOutAtOnceThenEverySecond) {
    auto& loop = platform::RunLoop::main();
    loop.setVirtualTime(true);
    connect();
    ASSERT_TRUE(pumpUntil([&] { return messagesAtCamera() == 1; }));
    // Virtual time moves only with advance, so message n needs n - 1 steps of a second and the
    // first needs none. The count is awaited after each step because the bytes still take real
    // time to reach the camera.
    for (std::size_t n = 2; n <= 4; ++n) {
        loop.advance(1s);
        ASSERT_TRUE(pumpUntil([&] { return messagesAtCamera() == n; }));
    }
    // Gives a surplus message time to arrive before the exact count is checked.
    loop.runFor(30ms);
    auto got = camera.events().received();
    ASSERT_EQ(got.size(), 4u);
    for (const auto& m : got) EXPECT_EQ(m.raw, "01:001:0");
    EXPECT_TRUE(socket().isHeartBeat());
}

TEST_F(KSSocketServerTest, StopAndRestartNeverLeaveTwoKeepAliveLoops) {
    auto& loop = platform::RunLoop::main();
    loop.setVirtualTime(true);
    connect();
    // Stops halfway through a period, so that a loop surviving the stop would send at other
    // moments than the new one and its messages would add to the count.
    loop.advance(500ms);
    socket().stopHeartBeat();
    socket().startHeartBeat();  // sends one at once
    socket().startHeartBeat();  // running: nothing
    ASSERT_TRUE(pumpUntil([&] { return messagesAtCamera() == 2; }));
    // One message at connect, one at the restart and three for these seconds make 5. A second loop
    // still running would bring the count to 8.
    loop.advance(3s);
    ASSERT_TRUE(pumpUntil([&] { return messagesAtCamera() >= 5; }));
    loop.runFor(30ms);
    EXPECT_EQ(messagesAtCamera(), 5u);  // one a second, not two
}

TEST_F(KSSocketServerTest, EventsAreSplitAndPostedInOrder) {
    connect();
    // Two messages in one write, with a NUL and line feeds around them.
    std::string two = event("8") + std::string("\0\r\n", 3) + "\n" + event("9");
    camera.events().push(two);
    ASSERT_TRUE(pumpUntil([&] { return notes.size() == 2; }));
    EXPECT_EQ(notes[0], (nlohmann::json{{"__name", "Function"},
                                        {"Cmd", "3020"},
                                        {"Status", "8"},
                                        {"car_camera_notification_type", "car_camera_push_notification"}}));
    EXPECT_EQ(notes[1]["Status"], "9");
    EXPECT_FALSE(socket().receiveSocketData());  // ended exactly with "</Function>": no tail

    // One message over three writes, split inside a multi-byte character.
    std::string msg = "<Function><Cmd>3020</Cmd><Status>10</Status><Name>\xE8\xA1\x8C\xE8\xBD\xA6</Name></Function>";
    // The first cut falls after one byte of a three-byte character, the second inside the closing
    // tag, after "</N".
    std::size_t cut1 = msg.find("\xE8\xA1\x8C") + 1, cut2 = msg.find("</Name>") + 3;
    std::size_t sent = 0;
    for (std::size_t cut : {cut1, cut2}) {
        camera.events().push(msg.substr(sent, cut - sent));
        sent = cut;
        // Each part must have arrived before the next is pushed, or the parts could be joined on
        // the way and the split would not be tested. The buffer keeps all bytes of the unfinished
        // message, so its size equals the number sent so far.
        ASSERT_TRUE(pumpUntil([&] { return socket().receiveSocketData() && socket().receiveSocketData()->size() == sent; }));
        EXPECT_EQ(notes.size(), 2u);
    }
    camera.events().push(msg.substr(sent));
    ASSERT_TRUE(pumpUntil([&] { return notes.size() == 3; }));
    EXPECT_EQ(notes[2]["Name"], "\xE8\xA1\x8C\xE8\xBD\xA6");
    EXPECT_FALSE(socket().receiveSocketData());
}

// paserData takes the finished messages out of the buffer it is given and leaves the unfinished
// rest there, or empties the optional if there is none. Calling it without a socket lets each row
// set the exact bytes.
TEST(KSSocketServerSplitTest, CutsBuffersIntoMessages) {
    auto buf = [](const std::string& s) { return std::optional<platform::Data>(platform::dataFromString(s)); };
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> statuses;
        // What must be left in the buffer; nullopt if nothing may remain.
        std::optional<std::string> tail;
    } cases[] = {
        {"one and a half", "<Function><Status>1</Status></Function><Function><Sta", {"1"}, "<Function><Sta"},
        {"unreadable message dropped, the next kept", "<Function><<</Function><Function><Status>2</Status></Function>", {"2"},
         std::nullopt},
        {"broken message keeps what came before the break", "<Function><Cmd>1</Cmd><Status>3</Function>", {}, std::nullopt},
        {"nothing but noise", std::string("\0\0\n", 3), {}, "\n"},
        {"invalid UTF-8 in one message", "<Function><Status>\xff</Status></Function><Function><Status>4</Status></Function>",
         {"4"}, std::nullopt},
    };
    // The noise row shows that NUL bytes are taken out while a line feed stays in the tail.
    for (const auto& c : cases) {
        auto b = buf(c.bytes);
        auto msgs = KSSocketServer::paserData(b);
        std::vector<std::string> statuses;
        // A message that breaks off may still be returned with the fields read before the break,
        // so one without a Status is passed over.
        for (const auto& m : msgs)
            if (m.contains("Status")) statuses.push_back(m["Status"]);
        EXPECT_EQ(statuses, c.statuses) << c.name;
        EXPECT_EQ(b ? std::optional<std::string>(platform::stringFromData(*b)) : std::nullopt, c.tail) << c.name;
    }
    // The buffer is bounded: a tail past 64 KiB without a message end is dropped.
    auto big = buf(std::string(KSSocketServer::kMaxBuffer + 1, 'x'));
    EXPECT_TRUE(KSSocketServer::paserData(big).empty());
    EXPECT_FALSE(big);
    // The limit is inclusive: exactly kMaxBuffer bytes are kept.
    auto fits = buf(std::string(KSSocketServer::kMaxBuffer, 'x'));
    KSSocketServer::paserData(fits);
    EXPECT_TRUE(fits);
}

// The block hears true for the connection, false for the loss and true for the reconnection. The
// client connects again here because the camera closed with an event still unread; the next test
// shows a close without one.
TEST_F(KSSocketServerTest, EventsThatCameWithTheCloseArePostedThenItReconnects) {
    connect();
    camera.events().pushAndClose(event("11"));
    ASSERT_TRUE(pumpUntil([&] { return camera.events().acceptedCount() == 2 && socket().isConnected(); }));
    EXPECT_EQ(types(), (std::vector<std::string>{"car_camera_push_notification", "car_camera_connect_failed"}));
    EXPECT_EQ(notes[0]["Status"], "11");
    EXPECT_EQ(results, (std::vector<bool>{true, false, true}));
}

TEST_F(KSSocketServerTest, CloseWithNothingUnreadDoesNotReconnect) {
    struct Case {
        const char* name;
        std::function<void(sim::CameraSim&)> close;
    } cases[] = {
        {"orderly close", [](sim::CameraSim& c) { c.events().dropConnections(false); }},
        {"reset", [](sim::CameraSim& c) { c.events().dropConnections(true); }},
    };
    // The camera's count runs on over both cases, so the expected number grows by one for each
    // connect and an unwanted reconnection would show as one too many.
    int accepted = 0;
    for (const auto& c : cases) {
        notes.clear();
        results.clear();
        connect();
        ++accepted;
        c.close(camera);
        ASSERT_TRUE(pumpUntil([&] { return !notes.empty(); })) << c.name;
        platform::RunLoop::main().runFor(100ms);
        EXPECT_EQ(types(), (std::vector<std::string>{"car_camera_connect_failed"})) << c.name;
        EXPECT_EQ(results, (std::vector<bool>{true, false})) << c.name;
        EXPECT_EQ(camera.events().acceptedCount(), accepted) << c.name;
        EXPECT_FALSE(socket().isConnected());
        EXPECT_FALSE(socket().isHeartBeat());
    }
}

// The connection is accepted before it is closed, hence true and then false. A client that
// reconnected after every close would never come to rest here, since the camera closes each new
// connection as well.
TEST_F(KSSocketServerTest, CameraThatClosesAtOnceCausesNoReconnectStorm) {
    camera.events().setCloseOnAccept(true);
    socket().startConnectSocket([this](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(pumpUntil([&] { return results.size() >= 2; }));
    platform::RunLoop::main().runFor(150ms);
    EXPECT_EQ(camera.events().acceptedCount(), 1);
    EXPECT_EQ(results, (std::vector<bool>{true, false}));
    EXPECT_EQ(types(), (std::vector<std::string>{"car_camera_connect_failed"}));
}

TEST_F(KSSocketServerTest, RefusedConnectionCallsTheBlockWithNoOnceAndIsNotRepeated) {
    camera.events().setRefuse(true);
    socket().startConnectSocket([this](bool ok) { results.push_back(ok); });
    ASSERT_TRUE(pumpUntil([&] { return !results.empty(); }));
    platform::RunLoop::main().runFor(100ms);
    EXPECT_EQ(results, (std::vector<bool>{false}));
    EXPECT_TRUE(notes.empty());  // never connected: no notification
    EXPECT_EQ(camera.events().acceptedCount(), 0);
}

// Without a map entry for the camera's address no connection is made. Unlike a refusal by the
// camera this calls no block, so a caller must not count on hearing back.
TEST_F(KSSocketServerTest, GuardRefusalIsIgnored) {
    platform::NetworkMap::shared().remove({"192.168.1.254", 3333});
    socket().startConnectSocket([this](bool ok) { results.push_back(ok); });
    platform::RunLoop::main().runFor(50ms);
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(notes.empty());
    EXPECT_FALSE(socket().isConnected());
}

TEST_F(KSSocketServerTest, CutOffSocket) {
    socket().cutOffSocket();  // not connected: nothing posted
    EXPECT_TRUE(notes.empty());
    connect();
    socket().cutOffSocket();
    EXPECT_EQ(types(), (std::vector<std::string>{"car_camera_connect_failed"}));  // at once
    // This mark tells the app's own disconnect from a loss on the camera's side.
    EXPECT_EQ(socket().socketUserData(), KSSocketServer::kCloseByApp);
    socket().cutOffSocket();
    platform::RunLoop::main().runFor(100ms);
    EXPECT_EQ(notes.size(), 1u);  // one loss, one notification
    EXPECT_EQ(camera.events().acceptedCount(), 1);
    EXPECT_EQ(results, (std::vector<bool>{true}));  // an own disconnect is no error

    // Cutting a socket that is still connecting prevents its reconnection too.
    camera.events().setRefuse(true);
    // The loop does not run between these two calls, so the cut comes before any outcome of the
    // attempt is handled.
    socket().startConnectSocket(nullptr);
    socket().cutOffSocket();
    platform::RunLoop::main().runFor(100ms);
    EXPECT_EQ(notes.size(), 1u);
}

// The second call opens no connection and reports nothing by itself. Its block takes the place of
// the first and alone hears of the later loss.
TEST_F(KSSocketServerTest, ConnectWhileConnectedOnlyReplacesTheBlock) {
    connect();
    std::vector<bool> second;
    socket().startConnectSocket([&](bool ok) { second.push_back(ok); });
    platform::RunLoop::main().runFor(50ms);
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(camera.events().acceptedCount(), 1);
    camera.events().dropConnections(true);
    ASSERT_TRUE(pumpUntil([&] { return !second.empty(); }));
    EXPECT_EQ(second, (std::vector<bool>{false}));
    EXPECT_EQ(results, (std::vector<bool>{true}));
}

}  // namespace
