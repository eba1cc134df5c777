// The camera simulator as a camera for the settings: option ranges, settings it lacks, the
// restart that takes its link down, and the access point restart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <asio.hpp>
#include <chrono>
#include <thread>

#include "sim/camera/CameraSim.h"
#include "sim/camera/CameraState.h"

namespace {

// Returns the text between the Status tags, where 8 is the length of the opening tag: for
// "<Status>-21</Status>" it starts at a + 8 and takes b - a - 8 = 3 characters. An answer with no
// opening tag gives an empty string, so the comparison fails instead of substr throwing.
std::string statusOf(const std::string& body) {
    auto a = body.find("<Status>"), b = body.find("</Status>");
    return a == std::string::npos ? "" : body.substr(a + 8, b - a - 8);
}

TEST(CameraStateSettingsTest, ValuesOutsideASettingsOptionsAreRefused) {
    struct Case {
        const char* code;
        const char* par;
        const char* status;
    };
    // Each row is a command, the value sent and the status expected: "0" for accepted, "-21" for
    // refused. 2002 is tried just above its last option (2 passes, 3 does not), far above it and
    // below zero; 2031 is tried with text that is no number.
    const Case cases[] = {
        {"2002", "2", "0"},  {"2002", "3", "-21"}, {"2002", "99", "-21"}, {"2002", "-1", "-21"},
        {"2007", "1", "0"},  {"2007", "2", "-21"}, {"2011", "2", "0"},    {"2011", "3", "-21"},
        {"3033", "3", "0"},  {"3033", "4", "-21"}, {"2031", "x", "-21"},  {"2050", "1", "0"},
        {"3041", "7", "-21"}, {"3008", "12", "0"},  // free values stay free
    };
    for (const auto& c : cases) {
        // A fresh state for each row, so a value accepted in one row cannot become the starting
        // value of the next.
        sim::CameraState s = sim::CameraState::makeDefault();
        // Copied before the command, because handleCommand changes the state in place.
        const std::string before = s.settings[c.code];
        EXPECT_EQ(statusOf(sim::handleCommand(s, c.code, std::string(c.par), std::nullopt).body), c.status)
            << c.code << "=" << c.par;
        // An accepted value is stored exactly as sent; a refused one must leave the old value
        // untouched, so the status alone is not enough.
        EXPECT_EQ(s.settings[c.code], std::string(c.status) == "0" ? std::string(c.par) : before) << c.code;
    }
}

TEST(CameraStateSettingsTest, SettingsTheCameraLacksAreLeftOutOfTheAnswer) {
    sim::CameraState s = sim::CameraState::makeDefault();
    auto all = sim::handleCommand(s, "3014", std::nullopt, std::nullopt).body;
    // Shows that 2050 is listed by default, so its absence below comes from omittedSettings.
    EXPECT_NE(all.find("<Cmd>2050</Cmd>"), std::string::npos);
    s.omittedSettings = {"2050", "2051", "3041"};
    all = sim::handleCommand(s, "3014", std::nullopt, std::nullopt).body;
    for (const char* code : {"2050", "2051", "3041"})
        EXPECT_EQ(all.find(std::string("<Cmd>") + code + "</Cmd>"), std::string::npos) << code;
    // Codes that were not named must stay, otherwise an empty answer would pass the loop above.
    EXPECT_NE(all.find("<Cmd>2031</Cmd>"), std::string::npos);
    EXPECT_NE(all.find("<Cmd>3012</Cmd>"), std::string::npos);
}

TEST(CameraStateSettingsTest, FactoryResetRestoresTheDefaults) {
    sim::CameraState s = sim::CameraState::makeDefault();
    // Both changes must be accepted before the reset is tried; a refused one would leave less for
    // it to undo.
    ASSERT_EQ(statusOf(sim::handleCommand(s, "2007", std::string("0"), std::nullopt).body), "0");
    ASSERT_EQ(statusOf(sim::handleCommand(s, "2002", std::string("2"), std::nullopt).body), "0");
    ASSERT_EQ(statusOf(sim::handleCommand(s, "3011", std::nullopt, std::nullopt).body), "0");
    // Compares the whole collection, so a setting this test never touched must also hold its
    // default afterwards.
    EXPECT_EQ(s.settings, sim::CameraState::defaultSettings());
    EXPECT_EQ(s.factoryResets, 1);
}

// Gives each test its own running simulator. connectEvents and closedByCamera work as a pair: the
// first waits until the camera has taken the link, the second waits until the camera has dropped
// it.
class CameraSimLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::CameraSim::Options o;
        // The tests read the port in use back through controlPort() and assume no fixed number.
        o.controlPort = 0;
        cam = std::make_unique<sim::CameraSim>(o);
        ASSERT_TRUE(cam->start());
    }
    // An app's event connection; true once the camera counts it.
    bool connectEvents(asio::ip::tcp::socket& socket) {
        // A connect can succeed before the camera has accepted the connection, so success alone is
        // not enough. The count is polled up to 2000 times with 1 ms pauses, and must then be
        // exactly 1, which assumes no other client is connected.
        std::error_code ec;
        socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(cam->eventPort())}, ec);
        if (ec) return false;
        for (int i = 0; i < 2000 && cam->events().connectionCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cam->events().connectionCount() == 1;
    }
    // Blocks until the camera closes the connection; true when it did.
    static bool closedByCamera(asio::ip::tcp::socket& socket) {
        // An orderly close ends the read with eof and an abrupt one with connection_reset; both
        // count. If the camera sends a byte instead, ec stays clear and the result is false.
        char byte;
        std::error_code ec;
        socket.read_some(asio::buffer(&byte, 1), ec);
        return ec == asio::error::eof || ec == asio::error::connection_reset;
    }
    // Never run: the sockets use synchronous calls only, which need the context but not its loop.
    asio::io_context io;
    std::unique_ptr<sim::CameraSim> cam;
};

TEST_F(CameraSimLinkTest, RestartAnswersThenDropsTheEventPortAndRefusesForAMoment) {
    // Far longer than the steps up to the second connect take, so the refusal cannot run out
    // before it is checked.
    cam->setRebootRefusal(std::chrono::seconds(30));
    asio::ip::tcp::socket socket(io);
    ASSERT_TRUE(connectEvents(socket));
    httplib::Client http("127.0.0.1", cam->httpPort());
    auto r = http.Get("/?custom=1&cmd=3036");
    ASSERT_TRUE(r);
    EXPECT_EQ(statusOf(r->body), "0");
    // Waiting for the close here puts the checks below after the link has gone down, not merely
    // after the HTTP answer.
    EXPECT_TRUE(closedByCamera(socket));
    EXPECT_EQ(cam->state().reboots, 1);
    asio::ip::tcp::socket again(io);
    std::error_code ec;
    again.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(cam->eventPort())}, ec);
    EXPECT_TRUE(ec) << "the restarting camera takes no connection";

    // Once it is up again it takes connections: a new restart with no refusal time.
    httplib::Client control("127.0.0.1", cam->controlPort());
    // Replaces the 30 seconds set above. The next command also shows that the HTTP port answers
    // while the event port may still refuse.
    ASSERT_TRUE(control.Post("/control/reboot?refuseMs=0", "", "text/plain"));
    ASSERT_TRUE(http.Get("/?custom=1&cmd=3036"));
    bool up = false;
    // The answer does not tell when the event port is open again, so it is tried up to 2000 times
    // with 1 ms pauses.
    for (int i = 0; i < 2000 && !up; ++i) {
        // A new socket for each try, since one whose connect failed should not be used to connect
        // again.
        asio::ip::tcp::socket s(io);
        s.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(cam->eventPort())}, ec);
        up = !ec;
        if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(up);
}

TEST_F(CameraSimLinkTest, AccessPointRestartDropsTheEventPortOnlyWhenSwitchedOn) {
    httplib::Client http("127.0.0.1", cam->httpPort());
    httplib::Client control("127.0.0.1", cam->controlPort());
    asio::ip::tcp::socket socket(io);
    ASSERT_TRUE(connectEvents(socket));
    ASSERT_TRUE(http.Get("/?custom=1&cmd=3018"));
    // With the switch still off, 3018 is answered but the link stays. The same socket is used
    // below, so its close belongs to the second 3018.
    EXPECT_EQ(cam->events().connectionCount(), 1);

    ASSERT_TRUE(control.Post("/control/ap-restart?on=1", "", "text/plain"));
    auto r = http.Get("/?custom=1&cmd=3018");
    ASSERT_TRUE(r);
    EXPECT_EQ(statusOf(r->body), "0");
    EXPECT_TRUE(closedByCamera(socket));
}

TEST_F(CameraSimLinkTest, ControlInterfaceLeavesSettingsOut) {
    httplib::Client http("127.0.0.1", cam->httpPort());
    httplib::Client control("127.0.0.1", cam->controlPort());
    ASSERT_TRUE(control.Post("/control/settings-omit?codes=2050,3041", "", "text/plain"));
    auto r = http.Get("/?custom=1&cmd=3014");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body.find("<Cmd>2050</Cmd>"), std::string::npos);
    // 2051 was not in the list and must stay: only the named codes are left out.
    EXPECT_NE(r->body.find("<Cmd>2051</Cmd>"), std::string::npos);
    // An empty list replaces the earlier one and brings the settings back.
    ASSERT_TRUE(control.Post("/control/settings-omit?codes=", "", "text/plain"));
    r = http.Get("/?custom=1&cmd=3014");
    EXPECT_NE(r->body.find("<Cmd>2050</Cmd>"), std::string::npos);
}

}  // namespace
