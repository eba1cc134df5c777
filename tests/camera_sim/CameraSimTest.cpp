/*
 * Checks the camera simulator at three levels: the command handler on a bare state, the splitting
 * of an app's byte stream into messages, and a running simulator reached over sockets. The tests
 * of the running simulator change something through the control port, then look for the effect in
 * the camera's HTTP answers or on its event port. There EventClient plays the app and cuts the
 * received bytes into whole messages. Order matters: the commands of the first test build on the
 * state left by earlier ones, and the card is pulled only once the event server counts the
 * connection.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "sim/camera/CameraSim.h"
#include "sim/camera/CameraState.h"

namespace {

TEST(CameraStateTest, CommandsFollowTheCameraState) {
    sim::CameraState s = sim::CameraState::makeDefault();
    // Captures the state by reference, so each call acts on what the calls before it left. It
    // expects a Status element in every answer.
    auto status = [&](const std::string& cmd, std::optional<std::string> par, std::optional<std::string> str = std::nullopt) {
        auto body = sim::handleCommand(s, cmd, par, str).body;
        auto a = body.find("<Status>"), b = body.find("</Status>");
        return body.substr(a + 8, b - a - 8);
    };
    EXPECT_EQ(status("3010", "1"), "-22");  // formatting needs playback mode
    EXPECT_EQ(status("3001", "2"), "0");
    // Mode 2 ends recording and mode 1 below starts it again, without a separate command for
    // either.
    EXPECT_FALSE(s.recording);
    EXPECT_EQ(status("3010", "1"), "0");
    // The format empties the file list, which the listing at the end of this test relies on.
    EXPECT_TRUE(s.files.empty());
    EXPECT_EQ(status("2001", "1"), "-22");  // not in recording mode
    EXPECT_EQ(status("3001", "1"), "0");
    EXPECT_TRUE(s.recording);
    // An unknown value gives -21, while a command refused because of the current mode gives -22.
    EXPECT_EQ(status("3001", "7"), "-21");
    EXPECT_EQ(status("3034", std::nullopt, "2016-05-04_18:07:09"), "0");
    // Differs from the accepted date only in the space where the underscore belongs.
    EXPECT_EQ(status("3034", std::nullopt, "2016-05-04 18:07:09"), "-21");
    EXPECT_EQ(status("3004", std::nullopt, "short"), "-21");
    EXPECT_EQ(status("3003", std::nullopt, "My cam & co"), "0");
    // The name is stored as given, with its spaces and the ampersand unescaped.
    EXPECT_EQ(s.ssid, "My cam & co");
    EXPECT_EQ(status("2031", "0"), "0");
    EXPECT_EQ(s.settings["2031"], "0");
    EXPECT_EQ(status("9999", "1"), "-256");
    s.cardPresent = false;
    // The same command succeeded above; without a card it is refused with -13.
    EXPECT_EQ(status("3001", "1"), "-13");
    EXPECT_NE(sim::handleCommand(s, "3015", std::nullopt, std::nullopt).body.find("<LIST>\n</LIST>"), std::string::npos);
}

TEST(EventServerTest, SplitsTheAppsMessages) {
    // Messages follow each other without a separator, and the last field varies in length. The
    // text divides as 01:001:0, 02:003:100, 02:002:-1 and the unfinished 02:00.
    std::string buf = "01:001:002:003:10002:002:-102:00";
    auto msgs = sim::EventServer::splitMessages(buf);
    std::vector<std::string> raw;
    for (const auto& m : msgs) raw.push_back(m.raw);
    EXPECT_EQ(raw, (std::vector<std::string>{"01:001:0", "02:003:100", "02:002:-1"}));
    // The incomplete tail stays in the buffer, so bytes that arrive later can complete it.
    EXPECT_EQ(buf, "02:00");
}

TEST(CameraSimTest, ControlInterfaceInjectsFaults) {
    sim::CameraSim::Options o;
    o.controlPort = 0;
    sim::CameraSim cam(o);
    ASSERT_TRUE(cam.start());
    httplib::Client control("127.0.0.1", cam.controlPort());
    httplib::Client http("127.0.0.1", cam.httpPort());
    ASSERT_TRUE(control.Post("/control/status?cmd=3016&status=-13", "", "text/plain"));
    auto r = http.Get("/?custom=1&cmd=3016");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("<Status>-13</Status>"), std::string::npos);
    ASSERT_TRUE(control.Post("/control/content-type?cmd=3016&type=text/html", "", "text/plain"));
    EXPECT_EQ(http.Get("/?custom=1&cmd=3016")->get_header_value("Content-Type"), "text/html");
    ASSERT_TRUE(control.Post("/control/card?present=0", "", "text/plain"));
    auto state = nlohmann::json::parse(control.Get("/control/state")->body);
    EXPECT_EQ(state["cardPresent"], false);
    auto requests = nlohmann::json::parse(control.Get("/control/requests")->body);
    // Counts the two requests for 3016 above; calls to the control port are not among them. The
    // request for the missing file comes after this check so as not to change the number.
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(http.Get("/CARDV/none.MP4")->status, 404);
    cam.stop();
}


// An app on the event port: reads whole messages (each ends with "</Function>").
class EventClient {
public:
    // A failed connect is only noted in connected_, so the test has to check connected() before it
    // reads.
    explicit EventClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        timeval limit{10, 0};  // a missing message fails the test instead of hanging it
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    ~EventClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // Looks in the buffer before receiving, since one recv can bring several messages or part of
    // one. Whatever follows the first end tag is kept for the next call. A closed connection, an
    // error or the time limit gives an empty string.
    std::string nextMessage() {
        const std::string end = "</Function>";
        for (;;) {
            if (auto at = buffer_.find(end); at != std::string::npos) {
                std::string m = buffer_.substr(0, at + end.size());
                buffer_.erase(0, at + end.size());
                return m;
            }
            char chunk[512];
            ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
            if (n <= 0) return {};
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string buffer_;
};

TEST(CameraSimTest, PullingTheCardPushesTheCardRemovedEvent) {
    sim::CameraSim::Options o;
    o.controlPort = 0;
    sim::CameraSim cam(o);
    ASSERT_TRUE(cam.start());
    EventClient app(cam.eventPort());
    ASSERT_TRUE(app.connected());
    httplib::Client control("127.0.0.1", cam.controlPort());
    // The event server has taken the connection when it counts it.
    for (int i = 0; i < 1000 && cam.events().connectionCount() == 0; ++i) usleep(1000);
    // Checked before the card is pulled, so that the event has a connection to go to.
    ASSERT_EQ(cam.events().connectionCount(), 1);

    ASSERT_TRUE(control.Post("/control/card?present=0", "", "text/plain"));
    std::string m = app.nextMessage();
    EXPECT_NE(m.find("<Cmd>3020</Cmd>"), std::string::npos) << m;
    EXPECT_NE(m.find("<Status>-23</Status>"), std::string::npos) << m;
    EXPECT_FALSE(cam.state().cardPresent);
    // Pulling the card also ends the recording.
    EXPECT_FALSE(cam.state().recording);

    // A card already out, and a card put back, push nothing: the next message is the marker.
    ASSERT_TRUE(control.Post("/control/card?present=0", "", "text/plain"));
    ASSERT_TRUE(control.Post("/control/card?present=1", "", "text/plain"));
    // Status 9 cannot be confused with the -23 of a removal: an unwanted event from the two calls
    // above would arrive first and fail the check.
    ASSERT_TRUE(control.Post("/control/event?cmd=3020&status=9", "", "text/plain"));
    m = app.nextMessage();
    EXPECT_NE(m.find("<Status>9</Status>"), std::string::npos) << m;
    cam.stop();
}

}  // namespace
