/*
 * Runs the background firmware download against the server simulator and checks how it ends: with
 * a stored image and record, with one error, or silently after a cancel. A test sets up the
 * server, stores the server's record, starts the download and turns the main run loop until
 * nothing is in flight. Observers in the fixture count the notifications, while the server's
 * request log tells how often the image was fetched. The downloader, HTTP client, reachability
 * status and user defaults are shared by the whole process, so the fixture sets them up and clears
 * them around each test.
 */
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareBackgroundDownload.h"
#include "firmware/KSFirmwareDownloadManager.h"
#include "firmware/KSFirmwareDownloader.h"
#include "firmware/KSFirmwareStore.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "link/KSRequestManager.h"
#include "platform/Data.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/Reachability.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

using namespace std::chrono_literals;
using Download = KSFirmwareBackgroundDownload;
using Fault = sim::ServerSim::Fault;
using platform::NetworkStatus;

namespace {

// The downloaded record of this serial number is kept in user defaults under K27ABCN, the key that
// the fault test removes between its cases.
constexpr const char* kSerial = "K27AB1CN0123456789AB";

// The download against the server simulator, its notifications counted.
class KSFirmwareBackgroundDownloadTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        platform::NetworkMap::setLoopbackOnly(true);
        // Wi-Fi is the starting point because the network decides whether a spoilt image is
        // fetched a second time.
        platform::Reachability::setSimulatedStatus(NetworkStatus::ViaWiFi);
        platform::UserDefaults::standard().setString(KSRequestManager::kSerialNumberKey, kSerial);
        auto& center = platform::NotificationCenter::defaultCenter();
        // All three observers are registered under this, so one removeObserver call in TearDown
        // takes them all away.
        center.addObserver(this, Download::kLoadingNotification,
                           [this](const platform::Notification& n) { fractions.push_back(n.object.get<float>()); });
        // The notification carries the record in coded form; it is decoded here so a test can
        // compare it with the stored one.
        center.addObserver(this, Download::kLoadedNotification, [this](const platform::Notification& n) {
            ++loaded;
            loadedRecord = KSFirmwareObject::initWithCoder(n.object);
        });
        center.addObserver(this, Download::kErrorNotification, [this](const platform::Notification&) { ++errors; });
    }
    void TearDown() override {
        // Both overrides are static and would otherwise carry over into the next test.
        KSFirmwareDownloader::setFreeSpaceSourceForTesting({});
        KSFirmwareDownloader::setLargestBodyForTesting(std::nullopt);
        // Before the status goes back below: the downloader would answer that change.
        Download::resetShared();
        platform::HttpClient::shared().cancelAll();
        // The observers capture this and must be gone before the fixture is destroyed.
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        platform::Reachability::setSimulatedStatus(std::nullopt);
        server.stop();
        TestHome::TearDown();
    }

    // The server's answer stored as the app stores it.
    void storeServerRecord() {
        // The record is made at the moment of the call, so a changed digest or a left-out address
        // has to be set on the server first.
        KSFirmwareStore::storeServerAnswer(server.firmwareRecord(kSerial));
    }
    std::size_t imageRequests() const {
        std::size_t n = 0;
        // rfind from position 0 matches only at the start of the path, and its result adds 0 or 1.
        // The count covers all requests since the log was last cleared.
        for (const auto& r : server.requests()) n += r.path.rfind("/firmware/files/", 0) == 0;
        return n;
    }
    // Until the download ended and nothing of it is in flight any more; then what is posted runs.
    void waitForTheEnd() {
        // A notification alone is not the end: the download must also be idle and the HTTP client
        // have no active request. The counters must be zero before the start, or an old
        // notification would satisfy the first condition. A timeout after 20 seconds is a failure,
        // but the calling test still goes on.
        ASSERT_TRUE(platform::RunLoop::main().runUntil(
            [&] {
                return loaded + errors > 0 && !Download::singletonPattern().isDownloading() &&
                       platform::HttpClient::shared().activeCount() == 0;
            },
            20s));
        // Runs what is already queued, so a second notification would be counted too.
        platform::RunLoop::main().poll();
    }
    bool imageFileThere() const {
        // With the error code, a folder that does not exist gives an empty loop and the answer
        // false instead of an exception.
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(KSFirmwareStore::folderPath(), ec))
            if (e.is_regular_file()) return true;
        return false;
    }

    sim::ServerSim server;
    // In order of arrival. Tests also use the first entry as the sign that the image is being
    // received.
    std::vector<float> fractions;
    int loaded = 0;
    int errors = 0;
    std::optional<KSFirmwareObject> loadedRecord;
};

TEST_F(KSFirmwareBackgroundDownloadTest, AVerifiedImageIsStoredWithItsRecordAndReportedOnce) {
    // Slowed down so that progress is reported more than once. The last argument limits the fault
    // to one answer.
    server.injectFault("firmware/files", Fault::Slow, 16 * 1024, 1);
    storeServerRecord();
    Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    // Already true when the call returns, before the run loop has turned.
    EXPECT_TRUE(Download::singletonPattern().isDownloading());
    waitForTheEnd();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(errors, 0);
    ASSERT_GE(fractions.size(), 2u);
    // Progress may repeat a value but never goes back, and it must finish at exactly the full
    // fraction.
    for (std::size_t i = 1; i < fractions.size(); ++i) EXPECT_GE(fractions[i], fractions[i - 1]);
    EXPECT_FLOAT_EQ(fractions.back(), 1.0f);

    auto stored = KSFirmwareStore::downloadedRecord();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored, loadedRecord);
    EXPECT_TRUE(stored->save());
    EXPECT_EQ(stored->downloadedFileName(), "K27_V-0.08.003.bin.gz");
    EXPECT_EQ(platform::readFile(*KSFirmwareStore::downloadedFilePath(*stored)), server.firmwareImage());
    // The version asked about is V-0.08.002, while the stored image is V-0.08.003.
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady(std::string("V-0.08.002")));
    EXPECT_EQ(imageRequests(), 1u);
}

TEST_F(KSFirmwareBackgroundDownloadTest, FaultsEndInOneErrorOrAVerifiedImage) {
    struct Case {
        const char* name;
        std::function<void(sim::ServerSim&)> spoil;
        NetworkStatus network;
        bool loaded;
        std::optional<std::size_t> requests;  // image requests; none: not fixed
    };
    // On Wi-Fi a digest mismatch leads to one more request: "corrupt once" then succeeds with 2
    // requests, and "corrupt always" fails with 2. On mobile data or without a network the same
    // mismatch fails after 1. HTTP errors are not repeated, and a record without an address causes
    // no request at all. An upper-case digest still matches.
    const Case cases[] = {
        {"upper-case digest", [](sim::ServerSim& s) { s.setFirmwareMd5("upper"); }, NetworkStatus::ViaWiFi, true, 1},
        {"corrupt once on Wi-Fi", [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::Corrupt, 0, 1); },
         NetworkStatus::ViaWiFi, true, 2},
        {"corrupt once on mobile data",
         [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::Corrupt, 0, 1); }, NetworkStatus::ViaWWAN,
         false, 1},
        {"corrupt once without network",
         [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::Corrupt, 0, 1); },
         NetworkStatus::NotReachable, false, 1},
        {"corrupt always", [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::Corrupt); },
         NetworkStatus::ViaWiFi, false, 2},
        {"wrong digest", [](sim::ServerSim& s) { s.setFirmwareMd5(std::string(32, 'a')); }, NetworkStatus::ViaWiFi,
         false, 2},
        {"not found", [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::HttpStatus, 404); },
         NetworkStatus::ViaWiFi, false, 1},
        {"server error", [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::HttpStatus, 500); },
         NetworkStatus::ViaWiFi, false, 1},
        {"cut body", [](sim::ServerSim& s) { s.injectFault("firmware/files", Fault::Truncate); },
         NetworkStatus::ViaWiFi, false, std::nullopt},
        {"record without address", [](sim::ServerSim& s) { s.setFirmwareUrlOmitted(true); }, NetworkStatus::ViaWiFi,
         false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one server and one fixture, so faults, digest, address, request log and
        // stored record are all put back before each.
        server.clearFaults();
        server.setFirmwareMd5(std::nullopt);
        server.setFirmwareUrlOmitted(false);
        server.clearRecords();
        platform::UserDefaults::standard().remove("K27ABCN");
        loaded = errors = 0;
        // Must come before the record is stored, since some cases change the record itself and not
        // the image answer.
        c.spoil(server);
        storeServerRecord();
        // The simulated status steers only the decision to retry: even the case without a network
        // makes its first request to the local server.
        platform::Reachability::setSimulatedStatus(c.network);
        Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
        waitForTheEnd();
        EXPECT_EQ(loaded, c.loaded ? 1 : 0);
        EXPECT_EQ(errors, c.loaded ? 0 : 1);
        // The number of requests is not fixed for the cut body, so it is not checked there.
        if (c.requests) {
            EXPECT_EQ(imageRequests(), *c.requests);
        }
        auto stored = KSFirmwareStore::downloadedRecord();
        EXPECT_EQ(stored.has_value(), c.loaded) << "nothing is stored without a match";
        // A success is compared byte for byte with the server's image. After a failure the folder
        // must hold no file, except that the cut body is left out of this check.
        if (c.loaded) {
            EXPECT_EQ(platform::readFile(*KSFirmwareStore::downloadedFilePath(*stored)), server.firmwareImage());
        } else if (std::string(c.name) != "cut body") {
            EXPECT_FALSE(imageFileThere()) << "a spoilt image is not kept";
        }
        // Passes when both sides agree: a failed case with nothing ready gives false != false,
        // which is false.
        EXPECT_FALSE(KSFirmwareStore::isDownloadReady(std::string("V-0.08.002")) != c.loaded);
    }
}

// A hostile server cannot fill the disk: an image answer is bounded by the length it announces
// and by the camera's largest image; past it the download ends in one error, its partial file
// goes and nothing is retried.
TEST_F(KSFirmwareBackgroundDownloadTest, AnImageAnswerPastTheLargestImageFailsAndLeavesNoFile) {
    // A bound of 512 KiB in place of the camera's 64 MiB: the same rule, met in a moment even on a
    // busy machine.
    const int largest = 512 * 1024;
    KSFirmwareDownloader::setLargestBodyForTesting(largest);
    struct Case {
        const char* name;
        Fault fault;
        // Its meaning depends on the fault: for Endless it selects chunked (0) or no length (1),
        // for Announce it is the announced length.
        int code;
    };
    // With the bound of 512 * 1024 = 524288 bytes, the last case announces 524289, the smallest
    // length that is too large.
    const Case cases[] = {
        {"chunked, without end", Fault::Endless, 0},
        {"no length, without end", Fault::Endless, 1},
        {"announced one byte past the bound", Fault::Announce, largest + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.clearRecords();
        loaded = errors = 0;
        // No limit on the number of answers, so a retry would meet the same fault and show up in
        // the request count.
        server.injectFault("firmware/files", c.fault, c.code);
        storeServerRecord();
        Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
        waitForTheEnd();
        EXPECT_EQ(errors, 1);
        EXPECT_EQ(loaded, 0);
        EXPECT_EQ(imageRequests(), 1u) << "not retried";
        EXPECT_FALSE(imageFileThere()) << "the partial file goes";
        EXPECT_FALSE(KSFirmwareStore::downloadedRecord());
    }
}

TEST_F(KSFirmwareBackgroundDownloadTest, ASecondStartWhileRunningChangesNothing) {
    server.injectFault("firmware/files", Fault::Slow, 8 * 1024, 1);
    storeServerRecord();
    auto& download = Download::singletonPattern();
    download.checkServerFirmwareVersionAndDownload(true);
    // Waits for the first progress, so the second start meets a download that is already receiving
    // its image.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !fractions.empty(); }, 10s));
    download.checkServerFirmwareVersionAndDownload(true);
    // Both ways to start are tried, and neither may add an operation or a request.
    download.startDownloadFirmware();
    EXPECT_EQ(KSFirmwareDownloadManager::sharedInstance().operationCount(), 1u);
    waitForTheEnd();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(imageRequests(), 1u);
    // The file must still be whole: a second writer or a restart would show here even if the
    // counts were right.
    EXPECT_EQ(platform::readFile(KSFirmwareStore::folderPath() + "/K27_V-0.08.003.bin.gz"), server.firmwareImage());
}

TEST_F(KSFirmwareBackgroundDownloadTest, ACancelIsSilentAndTheNextStartBeginsAfresh) {
    server.injectFault("firmware/files", Fault::Slow, 4 * 1024, 1);
    storeServerRecord();
    auto& download = Download::singletonPattern();
    download.checkServerFirmwareVersionAndDownload(true);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !fractions.empty(); }, 10s));
    // Passing false cancels the download, and isDownloading() is false at once, although the HTTP
    // request may take longer to end.
    download.checkServerFirmwareVersionAndDownload(false);
    EXPECT_FALSE(download.isDownloading());
    // waitForTheEnd cannot be used here: it waits for a notification, and a cancel sends none.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return platform::HttpClient::shared().activeCount() == 0; }, 10s));
    platform::RunLoop::main().poll();
    EXPECT_EQ(loaded + errors, 0) << "a cancel reports nothing";
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord());

    fractions.clear();
    download.checkServerFirmwareVersionAndDownload(true);
    waitForTheEnd();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(errors, 0);
    // One request from the cancelled download and one from the new one. The slow fault was used up
    // by the first, so the second runs at full speed.
    EXPECT_EQ(imageRequests(), 2u);
    auto requests = server.requests();
    // A request that continued a partial file would carry a range, so every range must be empty.
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(), [](const auto& r) { return !r.range.empty(); }))
        << "no partial file is continued";
}

TEST_F(KSFirmwareBackgroundDownloadTest, WithoutASerialNumberTheVerifiedImageIsStillKept) {
    // Removed after SetUp stored it. The server's record is still made for kSerial, so only the
    // key of the stored record changes, to (null)(null).
    platform::UserDefaults::standard().remove(KSRequestManager::kSerialNumberKey);
    storeServerRecord();
    Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    waitForTheEnd();
    EXPECT_EQ(loaded, 1);
    EXPECT_TRUE(KSFirmwareObject::fromUserDefaults("(null)(null)"));
    EXPECT_TRUE(KSFirmwareStore::isDownloadReady(std::string("V-0.08.002")));
}

TEST_F(KSFirmwareBackgroundDownloadTest, TooLittleFreeSpaceEndsInOneErrorAndNoRecord) {
    // Reports 1024 free bytes whatever the folder, so the outcome does not depend on the machine's
    // disk.
    KSFirmwareDownloader::setFreeSpaceSourceForTesting(
        [](const std::string&) -> std::optional<std::uint64_t> { return 1024; });
    // One byte first, then nothing: the rest is still to come when the room is checked.
    server.injectFault("firmware/files", Fault::StallAfter, 1, 1);
    storeServerRecord();
    Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    waitForTheEnd();
    EXPECT_EQ(errors, 1);
    EXPECT_EQ(loaded, 0);
    EXPECT_EQ(imageRequests(), 1u) << "a refusal is not retried";
    EXPECT_FALSE(KSFirmwareStore::downloadedRecord());
    EXPECT_FALSE(KSFirmwareStore::isDownloadReady(std::string("V-0.08.002")));
}

TEST_F(KSFirmwareBackgroundDownloadTest, AfterAnErrorTheUserCanStartAgain) {
    // No image can match this digest, so the download ends in an error even after its retry on
    // Wi-Fi.
    server.setFirmwareMd5(std::string(32, 'a'));
    storeServerRecord();
    Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    waitForTheEnd();
    EXPECT_EQ(errors, 1);
    server.setFirmwareMd5(std::nullopt);
    // The wrong digest is in the record stored earlier, so correcting the server alone would not
    // be enough.
    storeServerRecord();
    // Without this the error counted above would end the next wait too early.
    loaded = errors = 0;
    Download::singletonPattern().checkServerFirmwareVersionAndDownload(true);
    waitForTheEnd();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(errors, 0);
}

}  // namespace
