// The feedback form end to end: typed, confirmed, its file built with the phone's details and
// the app's log, its upload address fetched from the log service and the file PUT there.
#include <filesystem>
#include <fstream>

#include "SettingsFixture.h"
#include "foundation/JJLogFile.h"
#include "foundation/ui/KSCustomTextView.h"
#include "platform/Device.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/TextField.h"
#include "settings/KSFeedBackModel.h"
#include "settings/KSFeedBackViewController.h"

namespace fs = std::filesystem;

namespace settings_e2e {
namespace {

// Drives the form through the screen as a user would: openForm launches the app and pushes the
// form, fill types into it, and submitAndConfirm sends it. The tests then wait on the server
// simulator's records and on the form's overlay, since both requests finish only while the loop
// runs. writeLog belongs after openForm, because the launch itself produces log lines.
class FeedbackE2ETest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        // A fixed name lets expectedInfo spell out the whole phone section of the upload, whatever
        // machine the test runs on.
        platform::Device::setName(std::string("Test Phone"));
    }
    void TearDown() override {
        // The name is static state of Device, not of the fixture, so it would stay in force for
        // later tests if it were not cleared here.
        platform::Device::setName(std::nullopt);
        SettingsFixture::TearDown();
    }
    // A log of exactly 1,250 bytes (two whole chunks and a remainder).
    // The app's own lines come from worker threads too (the album's library listing, the
    // command client's answers): they are all written before the test's log replaces the file.
    std::string writeLog() {
        // The waits are done twice around one poll of the main loop: finished worker jobs may hand
        // work to the main loop, and that work may start worker jobs again. Without the second
        // round such a job could still log after the file is replaced.
        platform::PhotoLibrary::shared().waitIdle();
        platform::BackgroundQueue::global().waitIdle();
        platform::RunLoop::main().poll();
        platform::PhotoLibrary::shared().waitIdle();
        platform::BackgroundQueue::global().waitIdle();
        std::string log;
        for (int i = 0; log.size() < 1250; ++i) log += "line " + std::to_string(i) + " of the app's log\n";
        log.resize(1249);
        log += "\n";
        // Truncation drops the app's own lines, and binary mode keeps the bytes as they are in the
        // string. The stream is a temporary, so it is flushed and closed by the end of this
        // statement, before the caller submits.
        std::ofstream(JJLogFile::logFilePath(), std::ios::binary | std::ios::trunc) << log;
        return log;
    }
    std::shared_ptr<KSFeedBackViewController> openForm() {
        launch();
        tapTab(3);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. The callers check the returned form instead.
        EXPECT_TRUE(TestDriver::tapIdentifier("setting-row-setting_problem_feedback")) << TestDriver::dump();
        settleAnimations();
        return top<KSFeedBackViewController>();
    }
    // An empty argument leaves its field untouched instead of clearing it, so a second call can
    // add the problem and keep the contact. A failed ASSERT here ends only this helper, and the
    // test goes on.
    void fill(const std::string& contact, const std::string& problem) {
        if (!contact.empty()) {
            ASSERT_TRUE(TestDriver::tapIdentifier("feedback-contact"));
            ASSERT_TRUE(TestDriver::type(contact));
        }
        if (!problem.empty()) {
            ASSERT_TRUE(TestDriver::tapIdentifier("feedback-problem"));
            ASSERT_TRUE(TestDriver::type(problem));
        }
        TestDriver::settle();
    }
    void submitAndConfirm() {
        ASSERT_TRUE(TestDriver::tapIdentifier("feedback-submit"));
        TestDriver::settle();
        // The confirmation must be up before its title is read; the ASSERT keeps a missing alert
        // from becoming a null dereference.
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), L("setting_sure_submit_your_problem"));
        // The overlay is looked at as the confirmation is tapped: once the loop runs, a quick
        // server may already have answered both requests.
        ASSERT_TRUE(TestDriver::tapText(L("app_confirm")));
        auto form = top<KSFeedBackViewController>();
        hudAtConfirm = form && form->hud();
        settleAnimations();
    }
    // Set anew by each submitAndConfirm, and false as well when the form is no longer on top. It
    // is only a dependable sign when the server is held back, as the first test does with its
    // stalled answer.
    bool hudAtConfirm = false;
    // Finds the built feedback files by their name prefix in the log folder; rfind with position 0
    // matches only at the start of the name. The folder must exist, since the directory iterator
    // throws otherwise.
    static std::vector<fs::path> feedbackFiles() {
        std::vector<fs::path> out;
        for (auto& e : fs::directory_iterator(JJLogFile::logFolderPath()))
            if (e.path().filename().string().rfind("K27_", 0) == 0) out.push_back(e.path());
        return out;
    }
    // The phone section in the order the upload has it, each entry ended by a newline. The tests
    // add one more newline after it, which makes the blank line before the log.
    static std::string expectedInfo(const std::string& firmware) {
        return "iPhone name:Test Phone\nsystem version:" + platform::Device::systemVersion() +
               "\nphone model:iPhone\napp name:" + platform::Bundle::displayName() +
               "\napp version:" + platform::Bundle::shortVersion() + "\nfirmware version:" + firmware + "\n";
    }
};

TEST_F(FeedbackE2ETest, UploadsTheSectionsAndTheLogByteForByteThenConfirmsAndGoesBack) {
    KSUserDefaultsUtils::saveValue("K2701AUS123456789012", KSRequestManager::kSerialNumberKey);
    KSUserDefaultsUtils::saveValue("V-0.08.003", "firmware_version");
    auto form = openForm();
    ASSERT_TRUE(form);
    EXPECT_EQ(settingsNav()->viewControllers().size(), 2u);
    screenshot("feedback-empty.png");
    fill("driver@example.com", "The picture froze at night.");
    screenshot("feedback-filled.png");
    // Written after the typing and the screenshots, because a line logged by the app in between
    // could otherwise end up in the body that is compared byte for byte below.
    const std::string log = writeLog();
    // The log service holds its first answer's body until the overlay has been looked at.
    server.injectFault("log/getUploadUrl", sim::ServerSim::Fault::StallAfter, 0, 1);
    submitAndConfirm();
    EXPECT_TRUE(hudAtConfirm) << "the waiting overlay covers the form while it is sent";
    screenshot("feedback-sending.png");
    server.releaseStalls();
    // The server records the upload before the app has dealt with the answer, so the overlay's end
    // is awaited too; the upload count alone would let the checks run too early.
    ASSERT_TRUE(waitFor([&] { return server.uploads().size() == 1 && !form->hud(); }));
    ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));

    const auto upload = server.uploads().front();
    EXPECT_EQ(upload.serialNumber, "K2701AUS123456789012");
    EXPECT_EQ(upload.contentType, "") << "no header of the app's own";
    // The whole body is compared, not just a prefix, so a lost or doubled chunk of the 1250-byte
    // log would show here.
    EXPECT_EQ(upload.body, "user contact information:\ndriver@example.com\n"
                           "problem description:\nThe picture froze at night.\n"
                           "user phone information:\n" + expectedInfo("V-0.08.003") + "\n" + log);
    EXPECT_TRUE(feedbackFiles().empty()) << "the feedback file is deleted after the upload";
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSFeedBackModel::kContactInfoKey), "driver@example.com");
    EXPECT_EQ(alert()->title(), L("setting_submit_successed"));
    settleAnimations();
    screenshot("feedback-sent.png");
    ASSERT_TRUE(tapAlertButton("setting_I_know"));
    // The form was the second controller on the stack, so a count of 1 means that acknowledging
    // the message has popped it.
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
}

// Nothing is saved for the serial number or the firmware here, so the test depends on starting
// from defaults that hold neither.
TEST_F(FeedbackE2ETest, WithoutSerialOrFirmwareTheFallbackSerialAndNullAreSent) {
    auto form = openForm();
    ASSERT_TRUE(form);
    fill("", "No camera yet.");
    writeLog();
    submitAndConfirm();
    ASSERT_TRUE(waitFor([&] { return server.uploads().size() == 1 && !form->hud(); }));
    const auto upload = server.uploads().front();
    EXPECT_EQ(upload.serialNumber, KSFeedBackModel::kFallbackSerialNumber);
    // Only the start of the body is compared, so the log is left out. With no contact, a single
    // sentence takes the place of both the contact heading and its value.
    EXPECT_EQ(upload.body.rfind("no contact information.\nproblem description:\nNo camera yet.\n"
                                "user phone information:\n" + expectedInfo("(null)") + "\n", 0), 0u);
}

// The serial holds characters that have a meaning in an address: unencoded, the & would begin
// another parameter and the # a fragment. Encoded, the space becomes %20, the & %26 and the # %23,
// and the server's decoded value has to equal the saved one again.
TEST_F(FeedbackE2ETest, TheSerialIsPercentEncodedAsAQueryValue) {
    KSUserDefaultsUtils::saveValue("K27 A&B#1", KSRequestManager::kSerialNumberKey);
    auto form = openForm();
    ASSERT_TRUE(form);
    fill("", "serial");
    submitAndConfirm();
    ASSERT_TRUE(waitFor([&] { return !form->hud(); }));
    std::string query;
    for (const auto& r : server.requests())
        if (r.path == "/log/getUploadUrl") query = r.query;
    EXPECT_EQ(query, "serialNumber=K27%20A%26B%231");
    ASSERT_EQ(server.uploads().size(), 1u);
    EXPECT_EQ(server.uploads().front().serialNumber, "K27 A&B#1");
}

// Every failure: the overlay goes, no message, the form keeps its texts, the file is deleted,
// and nothing is tried again.
TEST_F(FeedbackE2ETest, EveryFailureEndsTheOverlayKeepsTheFormAndDeletesTheFile) {
    using Fault = sim::ServerSim::Fault;
    // One way for the sending to fail. The code is used by the Code and HttpStatus faults and is 0
    // for the others. A failure while fetching the address must lead to no PUT, and a failure of
    // the PUT itself to exactly one.
    struct Case {
        const char* name;
        const char* endpoint;
        Fault fault;
        int code;
        int putRequests;  // PUTs expected at the upload address
    } cases[] = {
        {"code 40001", "log/getUploadUrl", Fault::Code, 40001, 0},
        {"malformed", "log/getUploadUrl", Fault::MalformedJson, 0, 0},
        {"not an object", "log/getUploadUrl", Fault::NotObject, 0, 0},
        {"http 500", "log/getUploadUrl", Fault::HttpStatus, 500, 0},
        {"no answer", "log/getUploadUrl", Fault::Stall, 0, 0},
        {"put refused", "log/upload", Fault::HttpStatus, 403, 1},
        {"put not answered", "log/upload", Fault::Stall, 0, 1},
    };
    auto form = openForm();
    ASSERT_TRUE(form);
    fill("12345", "It fails.");
    writeLog();
    platform::HttpClient::setTimeoutScale(0.05);  // a silent log service ends after 3 s
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The records and the fault are renewed for each case, so the request counts below belong
        // to this submission alone. The form is the same throughout, which also shows that it can
        // be submitted again after a failure.
        server.clearRecords();
        server.clearFaults();
        server.injectFault(c.endpoint, c.fault, c.code);
        submitAndConfirm();
        ASSERT_TRUE(waitFor([&] { return !form->hud(); }));
        // Gives a message that appears late the time to show itself, so that its absence means
        // something.
        settleAnimations();
        EXPECT_EQ(alert(), nullptr) << "no message";
        EXPECT_EQ(requests("/log/getUploadUrl"), 1);
        int puts = 0;
        for (const auto& r : server.requests()) puts += r.method == "PUT";
        EXPECT_EQ(puts, c.putRequests);
        EXPECT_TRUE(feedbackFiles().empty());
        EXPECT_EQ(form->contactTextField().text(), "12345");
        EXPECT_EQ(form->desProblemTextView().text(), "It fails.");
        EXPECT_EQ(settingsNav()->topViewController(), form.get());
        // Lets go of an answer the Stall cases still hold, before the next case begins.
        server.releaseStalls();
    }
    screenshot("feedback-failed.png");
}

TEST_F(FeedbackE2ETest, OfflineShowsAToastSendsNothingAndStillRemembersTheContact) {
    auto form = openForm();
    ASSERT_TRUE(form);
    platform::Reachability::setSimulatedStatus(platform::NetworkStatus::NotReachable);
    // The loop is moved on so that the monitor takes up the simulated status; the ASSERT after it
    // makes sure the rest really runs offline.
    platform::RunLoop::main().advance(std::chrono::seconds(3));
    ASSERT_EQ(platform::NetworkStatusMonitor::shared().status(), platform::NetworkStatus::NotReachable);
    fill("13812345678", "Offline.");
    // The confirmation is asked for offline too: the network is looked at only after the user has
    // agreed.
    submitAndConfirm();
    EXPECT_FALSE(form->hud());
    EXPECT_EQ(toasts(), std::vector<std::string>{L("setting_unable_connect_network")});
    screenshot("feedback-offline.png");
    // A request sent by mistake needs a moment to reach the simulator; counting at once could find
    // zero for the wrong reason.
    platform::RunLoop::main().runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(requests("/log/getUploadUrl"), 0);
    EXPECT_TRUE(server.uploads().empty());
    EXPECT_TRUE(feedbackFiles().empty());
    EXPECT_EQ(KSUserDefaultsUtils::valueWithKey(KSFeedBackModel::kContactInfoKey), "13812345678");
}

TEST_F(FeedbackE2ETest, EmptyProblemAsksForOneAndBackAsksOnlyWithAProblem) {
    auto form = openForm();
    ASSERT_TRUE(form);
    fill("driver@example.com", "");
    ASSERT_TRUE(TestDriver::tapIdentifier("feedback-submit"));
    TestDriver::settle();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(toasts(), std::vector<std::string>{L("setting_write_problem")});

    // The contact alone never asks.
    ASSERT_TRUE(form->baseButtonItemLeft());
    // Taps the button inside the navigation bar's left item. The form is captured by reference, so
    // the same lambda serves the form opened later in this test.
    auto back = [&] {
        auto* button = dynamic_cast<platform::Button*>(form->baseButtonItemLeft()->customView.get());
        ASSERT_TRUE(button);
        ASSERT_TRUE(TestDriver::tap(*button));
        settleAnimations();
    };
    fill("", "Something.");
    back();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), L("setting_sure_discard_feedback"));
    // Cancelling keeps the form and its problem text, which is why the next back asks again and
    // can be confirmed.
    ASSERT_TRUE(tapAlertButton("app_cancel"));
    EXPECT_EQ(settingsNav()->topViewController(), form.get());
    back();
    ASSERT_TRUE(tapAlertButton("app_confirm"));
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);

    // Reopened: the recognised contact is offered; back with no problem leaves at once.
    KSUserDefaultsUtils::saveValue("driver@example.com", KSFeedBackModel::kContactInfoKey);
    ASSERT_TRUE(TestDriver::tapIdentifier("setting-row-setting_problem_feedback"));
    settleAnimations();
    // The variable is pointed at the new form before back is used again; the old one has already
    // left the stack.
    form = top<KSFeedBackViewController>();
    ASSERT_TRUE(form);
    EXPECT_EQ(form->contactTextField().text(), "driver@example.com");
    back();
    // The contact that was filled in from the saved value does not count as something to discard.
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(settingsNav()->viewControllers().size(), 1u);
}

}  // namespace
}  // namespace settings_e2e
