/*
 * Takes the camera simulator through a firmware update over real sockets: an image goes up by
 * multipart POST, command 3013 starts the update, progress reports arrive on the event connection,
 * and a reboot shows as that connection closing. The camera must be in an update mode and hold an
 * image before 3013 is accepted, and an event client must have been accepted before reports are
 * sent, or it misses them. FirmwareService works on the camera it is built with, and its scripts
 * decide which reports and reboots follow. Waits are bounded by socket timeouts or limited
 * polling, so a lost report fails a test instead of hanging it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "sim/camera/CameraSim.h"
#include "sim/camera/FirmwareService.h"

using namespace std::chrono_literals;
using sim::FirmwareService;

namespace {

// FirmwareService::versionOf() finds V-0.08.003 in this text, and that is the version the camera
// must report after a successful update.
const std::string kImage = std::string("DASHCAM-K27 FIRMWARE V-0.08.003\n") + std::string(5000, '\x7f') + "end";

// The app's side of the event port: a plain socket whose reads wait at most 10 s.
class FirmwareEventClient {
public:
    // A refused connection isn't an error here: it leaves connected() false, so a test can keep
    // trying while the camera is rebooting.
    explicit FirmwareEventClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~FirmwareEventClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool connected() const { return connected_; }
    // Reads until `count` messages are in or the connection ends; false when it ended first.
    bool readMessages(int count) {
        // count is the total since the connection was made, not the number of new messages: after
        // readMessages(1), readMessages(3) waits for two more.
        while (messages() < count) {
            char buf[4096];
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero means the camera closed the connection, a negative value a timeout or error;
            // both end the wait without enough messages.
            if (n <= 0) return false;
            text_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Waits for the camera to close the connection.
    bool readUntilClosed() {
        for (;;) {
            char buf[4096];
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            // Just an orderly close counts. A timeout gives a negative result and so false, which
            // keeps a silent camera apart from one that dropped the link. Text that came before
            // the close is kept for later checks.
            if (n == 0) return true;
            if (n < 0) return false;
            text_.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Counts closing tags, so a message split over two reads counts once its end has arrived.
    int messages() const {
        int n = 0;
        for (auto at = text_.find("</Function>"); at != std::string::npos; at = text_.find("</Function>", at + 1)) ++n;
        return n;
    }
    const std::string& text() const { return text_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string text_;
};

class CameraSimFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(camera.start());
        client = std::make_unique<httplib::Client>("127.0.0.1", camera.httpPort());
        client->set_read_timeout(10s);
    }
    // The service goes before the camera it works on is stopped. A test may have dropped the
    // service already; resetting an empty pointer does nothing.
    void TearDown() override {
        service.reset();
        camera.stop();
    }
    httplib::Result upload(const std::string& field, const std::string& bytes) {
        // The order is field name, content, file name, content type; "bin" is the type the service
        // is expected to record.
        httplib::MultipartFormDataItems items = {{field, bytes, "firmware.bin", "bin"}};
        return client->Post("/", items);
    }
    // Until the camera has taken the app's connection (pushes before that would miss it).
    void waitForAccept(int before) {
        // connect() can succeed as soon as the system has queued the connection, before the
        // simulator has accepted it. Hence the wait for the count to rise above before, which must
        // be read before connecting. It gives up after 5000 rounds of at least 1 ms.
        for (int i = 0; i < 5000 && camera.events().acceptedCount() <= before; ++i) std::this_thread::sleep_for(1ms);
        ASSERT_GT(camera.events().acceptedCount(), before);
    }
    // Returns the text between the Status tags, so <Status>-22</Status> gives "-22"; the 8 is the
    // length of the opening tag. An answer without the tag comes back whole, and a dropped
    // connection gives "<no answer>".
    std::string command(const std::string& target) {
        auto r = client->Get(target);
        if (!r) return "<no answer>";
        auto a = r->body.find("<Status>"), b = r->body.find("</Status>");
        return a == std::string::npos ? r->body : r->body.substr(a + 8, b - a - 8);
    }

    // Members are built in this order and service takes camera in its initialiser, so camera has
    // to be declared first.
    sim::CameraSim camera;
    std::unique_ptr<FirmwareService> service = std::make_unique<FirmwareService>(camera);
    std::unique_ptr<httplib::Client> client;
};

TEST_F(CameraSimFirmwareTest, UploadsAreTakenOnlyInTheUpdateModesAndKeptForTheTest) {
    struct Case {
        const char* name;
        int mode;
        const char* field;
        std::string bytes;
        const char* answer;
    };
    // The first three rows each differ in one thing from the accepted playback row: the mode, the
    // field name or the content. The last row appends "3", so a stale image from the row before
    // would be noticed.
    const Case cases[] = {
        {"recording mode", 1, "uploadFile", kImage, "Upload fail"},
        {"wrong field", 2, "file", kImage, "Upload fail"},
        {"empty image", 2, "uploadFile", "", "Upload fail"},
        {"playback mode", 2, "uploadFile", kImage, "Upload ok"},
        {"update mode", 3, "uploadFile", kImage + "3", "Upload ok"},
    };
    int taken = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        camera.updateState([&](sim::CameraState& s) { s.mode = c.mode; });
        auto r = upload(c.field, c.bytes);
        ASSERT_TRUE(r);
        // A refusal is also HTTP 200; the body alone tells it from success.
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(r->body, c.answer);  // exactly, no line end
        if (std::string(c.answer) == "Upload ok") {
            ++taken;
            auto got = service->uploadedFirmware();
            ASSERT_TRUE(got);
            EXPECT_EQ(got->bytes, c.bytes);
            EXPECT_EQ(got->fieldName, "uploadFile");
            EXPECT_EQ(got->fileName, "firmware.bin");
            EXPECT_EQ(got->contentType, "bin");
        }
        // Checked after refusals too, so the count runs 0, 0, 0, 1, 2.
        EXPECT_EQ(service->uploadCount(), taken);
    }
    EXPECT_EQ(FirmwareService::versionOf(service->uploadedFirmware()->bytes), "V-0.08.003");

    service->setUploadHttpStatus(500);
    EXPECT_EQ(upload("uploadFile", kImage)->status, 500);
    // Zero lifts the forced status, so the next upload is decided by the answer set below.
    service->setUploadHttpStatus(0);
    service->setUploadAnswer("Upload busy");
    EXPECT_EQ(upload("uploadFile", kImage)->body, "Upload busy");
}

TEST_F(CameraSimFirmwareTest, TheUpdateCommandNeedsTheModeAndAnImage) {
    // Three stages of the same command: -22 in the wrong mode, -1 in the right mode without an
    // image, 0 with both. The refused attempts don't count in updateCommands().
    EXPECT_EQ(command("/?custom=1&cmd=3013"), "-22");
    EXPECT_EQ(command("/?custom=1&cmd=3001&par=2"), "0");
    EXPECT_EQ(command("/?custom=1&cmd=3013"), "-1");
    ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
    EXPECT_EQ(command("/?custom=1&cmd=3013"), "0");
    EXPECT_EQ(service->updateCommands(), 1);
}

TEST_F(CameraSimFirmwareTest, TheAutomaticUpdateReportsRebootsAndComesBackWithTheNewVersion) {
    service->setScript(FirmwareService::Script::Auto, {20ms, 20ms, 300ms});
    FirmwareEventClient events(camera.eventPort());
    ASSERT_TRUE(events.connected());
    waitForAccept(0);
    EXPECT_EQ(command("/?custom=1&cmd=3001&par=2"), "0");
    ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
    EXPECT_EQ(command("/?custom=1&cmd=3013"), "0");
    ASSERT_TRUE(events.readMessages(2)) << events.text();
    EXPECT_EQ(events.text().find("<Status>10</Status>") < events.text().find("<Status>11</Status>"), true);
    EXPECT_NE(events.text().find("<Cmd>3020</Cmd>"), std::string::npos);
    EXPECT_TRUE(events.readUntilClosed());
    // Refused for a while, then back: a connection attempt waits on the camera, not on a clock.
    std::optional<FirmwareEventClient> again;
    for (int i = 0; i < 500 && !(again && again->connected()); ++i) {
        // emplace() destroys the previous client first, closing its socket, and builds the next
        // one in place.
        again.emplace(camera.eventPort());
        if (!again->connected()) std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(again && again->connected());
    auto state = camera.state();
    EXPECT_EQ(state.firmwareVersion, "V-0.08.003");
    EXPECT_EQ(state.mode, 1);
    EXPECT_EQ(state.reboots, 1);
    // The update uses the image up and returns the camera to mode 1, so another update needs both
    // the mode switch and a new upload.
    EXPECT_FALSE(service->uploadedFirmware());
    EXPECT_NE(client->Get("/?custom=1&cmd=3012")->body.find("V-0.08.003"), std::string::npos);
}

TEST_F(CameraSimFirmwareTest, FailureScriptsAndOldCamerasReportAsTheyShould) {
    struct Case {
        FirmwareService::Script script;
        const char* camera;
        const char* first;  // the first report the app sees
    };
    // Failing cameras should send their own code first. The rows with 99 are cameras that send
    // nothing by themselves: one is too old to report, the other runs the manual script.
    for (auto c : {Case{FirmwareService::Script::Fail28, "V-0.08.002", "-28"},
                   Case{FirmwareService::Script::Fail29, "V-0.08.002", "-29"},
                   Case{FirmwareService::Script::Fail28, "V-0.07.010", "99"},  // reports nothing of its own
                   Case{FirmwareService::Script::Manual, "V-0.08.002", "99"}}) {
        SCOPED_TRACE(c.first);
        service->setScript(c.script, {10ms, 10ms, 10ms});
        camera.updateState([&](sim::CameraState& s) {
            s.mode = 2;
            s.firmwareVersion = c.camera;
        });
        // One camera serves all the rows, so the accepted count keeps growing; it is read before
        // connecting to give waitForAccept() its starting point.
        int accepted = camera.events().acceptedCount();
        FirmwareEventClient events(camera.eventPort());
        ASSERT_TRUE(events.connected());
        waitForAccept(accepted);
        ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
        EXPECT_EQ(command("/?custom=1&cmd=3013"), "0");
        // Pushes a report by hand where none is due from the camera; otherwise readMessages(1)
        // would sit until the socket timeout.
        if (std::string(c.first) == "99") service->pushUpdateReport(99);
        ASSERT_TRUE(events.readMessages(1));
        auto at = events.text().find("<Status>");
        // The first Status tag in the text belongs to the first report. Its value starts 8
        // characters in, after the tag itself.
        EXPECT_EQ(events.text().substr(at + 8, events.text().find("</Status>") - at - 8), c.first);
        // None of these scripts installs the image, so the camera keeps the version it had.
        EXPECT_EQ(camera.state().firmwareVersion, c.camera);
    }
}

// An old camera says nothing while it installs, then reboots: its link drops (the app's way out
// of the count-down) and it comes back with the new version.
TEST_F(CameraSimFirmwareTest, AnOldCameraRebootsWithoutReportsAndDropsTheLink) {
    service->setScript(FirmwareService::Script::Auto, {20ms, 20ms, 10ms});
    camera.updateState([&](sim::CameraState& s) {
        s.mode = 2;
        s.firmwareVersion = "V-0.07.010";  // the newest that reports nothing
    });
    FirmwareEventClient events(camera.eventPort());
    ASSERT_TRUE(events.connected());
    waitForAccept(0);
    ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
    EXPECT_EQ(command("/?custom=1&cmd=3013"), "0");
    // Reading up to the close first means the search below covers all the camera sent on this
    // connection, not just what had arrived by then.
    EXPECT_TRUE(events.readUntilClosed());
    EXPECT_EQ(events.text().find("<Cmd>3020</Cmd>"), std::string::npos) << events.text();
    auto state = camera.state();
    EXPECT_EQ(state.reboots, 1);
    EXPECT_EQ(state.firmwareVersion, "V-0.08.003");
    EXPECT_EQ(state.mode, 1);
}

// A held answer to 3013 lets the camera's reports go first: it goes when holding ends, and a
// reboot (or the service's end) closes its connection instead, as a camera going down does.
TEST_F(CameraSimFirmwareTest, AHeldUpdateAnswerComesAfterTheReportsOrNotAtAll) {
    FirmwareEventClient events(camera.eventPort());
    ASSERT_TRUE(events.connected());
    waitForAccept(0);
    EXPECT_EQ(command("/?custom=1&cmd=3001&par=2"), "0");
    ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
    // command() blocks until an answer comes, so a held one needs its own thread.
    // std::launch::async matters: a deferred call would not send anything until get().
    auto update = [&] { return std::async(std::launch::async, [&] { return command("/?custom=1&cmd=3013"); }); };

    service->setScript(FirmwareService::Script::Fail29, {0ms, 0ms, 10ms});
    service->holdUpdateAnswers(true);
    auto sent = update();
    ASSERT_TRUE(events.readMessages(1)) << events.text();
    EXPECT_NE(events.text().find("<Status>-29</Status>"), std::string::npos);
    // Polls without waiting. The report has already been read by now, so the answer is shown to be
    // behind it.
    EXPECT_EQ(sent.wait_for(0s), std::future_status::timeout) << "the answer waits";
    EXPECT_EQ(service->heldUpdateAnswers(), 1);
    service->holdUpdateAnswers(false);
    EXPECT_EQ(sent.get(), "0");
    EXPECT_EQ(service->heldUpdateAnswers(), 0);

    // The whole update while held: 10 and 11, then the reboot drops the link and the answer.
    service->setScript(FirmwareService::Script::Auto, {0ms, 0ms, 10ms});
    service->holdUpdateAnswers(true);
    // No new upload is needed here: the failed update left both the image and mode 2 in place.
    auto dropped = update();
    // Three in total on this connection: the -29 from before, then 10 and 11.
    ASSERT_TRUE(events.readMessages(3)) << events.text();
    EXPECT_LT(events.text().find("<Status>10</Status>"), events.text().find("<Status>11</Status>"));
    EXPECT_TRUE(events.readUntilClosed());
    EXPECT_EQ(dropped.get(), "<no answer>");
    EXPECT_EQ(camera.state().reboots, 1);
    EXPECT_EQ(service->heldUpdateAnswers(), 0);

    // The service's end drops a held answer too.
    service->setScript(FirmwareService::Script::Manual);
    // The reboot put the camera back in mode 1 and used up the image, so both are set up again.
    // Holding is still on from the previous step.
    EXPECT_EQ(command("/?custom=1&cmd=3001&par=2"), "0");
    ASSERT_EQ(upload("uploadFile", kImage)->body, "Upload ok");
    auto ended = update();
    // The request has to be held before the service goes; otherwise there would be no waiting
    // answer for reset() to drop.
    for (int i = 0; i < 5000 && service->heldUpdateAnswers() == 0; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(service->heldUpdateAnswers(), 1);
    service.reset();
    EXPECT_EQ(ended.get(), "<no answer>");
}

// The firmware endpoints of the control interface, as the demo and manual checks drive them.
TEST(CameraSimFirmwareControlTest, TheControlInterfaceDrivesTheUpdateAndGivesTheImageBack) {
    sim::CameraSim::Options options;
    options.controlPort = 0;
    sim::CameraSim camera(options);
    ASSERT_TRUE(camera.start());
    FirmwareService service(camera);
    httplib::Client control("127.0.0.1", camera.controlPort());
    httplib::Client app("127.0.0.1", camera.httpPort());
    control.set_read_timeout(10s);
    app.set_read_timeout(10s);
    // Gives the HTTP status, or -1 when no answer came at all, so a dead connection can't pass for
    // an expected error code.
    auto post = [&](const std::string& target) {
        auto r = control.Post(target);
        return r ? r->status : -1;
    };
    auto upload = [&](const std::string& bytes) {
        httplib::MultipartFormDataItems items = {{"uploadFile", bytes, "firmware.bin", "bin"}};
        return app.Post("/", items);
    };

    // The codes differ by cause: 404 for an image that isn't there or an unknown endpoint, 400 for
    // a known endpoint with a bad value.
    EXPECT_EQ(control.Get("/control/firmware/upload")->status, 404) << "nothing uploaded yet";
    EXPECT_EQ(post("/control/firmware/script?name=sideways"), 400);
    EXPECT_EQ(post("/control/firmware/nothing"), 404);
    EXPECT_EQ(post("/control/firmware/script?name=manual&installMs=5&doneMs=6&refuseMs=7"), 200);
    auto state = nlohmann::json::parse(control.Get("/control/firmware/state")->body);
    EXPECT_EQ(state["script"], "manual");
    EXPECT_EQ(state["refuseMs"], 7);
    EXPECT_TRUE(state["uploaded"].is_null());

    // Upload faults: an HTTP status, another answer, then none.
    camera.updateState([](sim::CameraState& s) { s.mode = 2; });
    // Each upload-fault request replaces the setting before it: the answer fault no longer returns
    // 500, and a request without parameters brings back normal uploads. The "!" sets the accepted
    // image apart from the two sent under a fault.
    EXPECT_EQ(post("/control/firmware/upload-fault?status=500"), 200);
    EXPECT_EQ(upload(kImage)->status, 500);
    EXPECT_EQ(post("/control/firmware/upload-fault?answer=Upload%20busy"), 200);
    EXPECT_EQ(upload(kImage)->body, "Upload busy");
    EXPECT_EQ(post("/control/firmware/upload-fault"), 200);
    EXPECT_EQ(upload(kImage + "!")->body, "Upload ok");

    // The image back, byte for byte, and described in the state.
    auto back = control.Get("/control/firmware/upload");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->status, 200);
    EXPECT_EQ(back->body, kImage + "!");
    state = nlohmann::json::parse(control.Get("/control/firmware/state")->body);
    // kImage is 32 + 5000 + 3 = 5035 bytes, so the stored size is 5036 with the "!".
    EXPECT_EQ(state["uploaded"]["size"], kImage.size() + 1);
    EXPECT_EQ(state["uploaded"]["fileName"], "firmware.bin");
    EXPECT_EQ(state["uploaded"]["md5"].get<std::string>().size(), 32u);

    // A report pushed by hand, then the reboot: the link drops and the camera reports the
    // uploaded image's version.
    FirmwareEventClient events(camera.eventPort());
    ASSERT_TRUE(events.connected());
    // The report must not be pushed before the simulator has accepted this client, or
    // readMessages() would wait for something already missed.
    for (int i = 0; i < 5000 && camera.events().acceptedCount() < 1; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(post("/control/firmware/report?status=10"), 200);
    ASSERT_TRUE(events.readMessages(1));
    EXPECT_NE(events.text().find("<Status>10</Status>"), std::string::npos);
    // No 3013 has been sent: a reboot by hand is enough to install the uploaded image's version,
    // even under the manual script.
    EXPECT_EQ(post("/control/firmware/reboot"), 200);
    EXPECT_TRUE(events.readUntilClosed());
    EXPECT_EQ(camera.state().firmwareVersion, "V-0.08.003");
    EXPECT_EQ(camera.state().reboots, 1);
    EXPECT_EQ(control.Get("/control/firmware/upload")->body, kImage + "!") << "the last image stays readable";

    // The version the camera reports, set directly.
    EXPECT_EQ(post("/control/firmware/version?version=V-0.07.026"), 200);
    EXPECT_EQ(camera.state().firmwareVersion, "V-0.07.026");
    // Without a version parameter the request is refused, as hold-answer is below without on.
    EXPECT_EQ(post("/control/firmware/version"), 400);

    // Holding the update command's answer, and letting go.
    EXPECT_EQ(post("/control/firmware/hold-answer"), 400);
    EXPECT_EQ(post("/control/firmware/hold-answer?on=1"), 200);
    EXPECT_EQ(nlohmann::json::parse(control.Get("/control/firmware/state")->body)["holdAnswers"], true);
    EXPECT_EQ(post("/control/firmware/hold-answer?on=0"), 200);
    state = nlohmann::json::parse(control.Get("/control/firmware/state")->body);
    EXPECT_EQ(state["holdAnswers"], false);
    // Nothing was waiting when holding ended, since no 3013 was sent in between.
    EXPECT_EQ(state["heldAnswers"], 0);
    camera.stop();
}

}  // namespace
