#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "sim/camera/CameraSim.h"
#include "sim/camera/CameraState.h"

namespace {

TEST(CameraStateTest, CommandsFollowTheCameraState) {
    sim::CameraState s = sim::CameraState::makeDefault();
    auto status = [&](const std::string& cmd, std::optional<std::string> par, std::optional<std::string> str = std::nullopt) {
        auto body = sim::handleCommand(s, cmd, par, str).body;
        auto a = body.find("<Status>"), b = body.find("</Status>");
        return body.substr(a + 8, b - a - 8);
    };
    EXPECT_EQ(status("3010", "1"), "-22");  // formatting needs playback mode
    EXPECT_EQ(status("3001", "2"), "0");
    EXPECT_FALSE(s.recording);
    EXPECT_EQ(status("3010", "1"), "0");
    EXPECT_TRUE(s.files.empty());
    EXPECT_EQ(status("2001", "1"), "-22");  // not in recording mode
    EXPECT_EQ(status("3001", "1"), "0");
    EXPECT_TRUE(s.recording);
    EXPECT_EQ(status("3001", "7"), "-21");
    EXPECT_EQ(status("3034", std::nullopt, "2016-05-04_18:07:09"), "0");
    EXPECT_EQ(status("3034", std::nullopt, "2016-05-04 18:07:09"), "-21");
    EXPECT_EQ(status("3004", std::nullopt, "short"), "-21");
    EXPECT_EQ(status("3003", std::nullopt, "My cam & co"), "0");
    EXPECT_EQ(s.ssid, "My cam & co");
    EXPECT_EQ(status("2031", "0"), "0");
    EXPECT_EQ(s.settings["2031"], "0");
    EXPECT_EQ(status("9999", "1"), "-256");
    s.cardPresent = false;
    EXPECT_EQ(status("3001", "1"), "-13");
    EXPECT_NE(sim::handleCommand(s, "3015", std::nullopt, std::nullopt).body.find("<LIST>\n</LIST>"), std::string::npos);
}

TEST(EventServerTest, SplitsTheAppsMessages) {
    std::string buf = "01:001:002:003:10002:002:-102:00";
    auto msgs = sim::EventServer::splitMessages(buf);
    std::vector<std::string> raw;
    for (const auto& m : msgs) raw.push_back(m.raw);
    EXPECT_EQ(raw, (std::vector<std::string>{"01:001:0", "02:003:100", "02:002:-1"}));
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
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(http.Get("/CARDV/none.MP4")->status, 404);
    cam.stop();
}

}  // namespace
