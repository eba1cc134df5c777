#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "firmware/KSFirmWareUtil.h"
#include "link/KSFirmwareObject.h"
#include "link/KSRequestManager.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkMap.h"
#include "sim/server/ServerSim.h"
#include "support/TestHome.h"

namespace {

class KSFirmWareUtilTest : public testing_support::TestHome {};

TEST_F(KSFirmWareUtilTest, ReadsRegionAndRecordKeyFromTheStoredSerialNumber) {
    struct Case {
        nlohmann::json stored;
        bool china;
        std::optional<std::string> key;
    };
    const Case cases[] = {
        // No serial number still gives one shared key (the request sends "(null)" for it), so a
        // verified download is kept and found again; a short one gives the characters it has.
        {nullptr, false, "(null)(null)"},                         // none stored
        {"K27AB1CN0123456789AB", true, "K27ABCN"},                // a camera serial number of China
        {"K27AB1US0123456789AB", false, "K27ABUS"},
        {"K27AB1CN", true, "K27ABCN"},                            // the least it needs
        {"K27AB1C", false, "K27ABC"},                             // too short: not China
        {"K27", false, "K27"},
        {"", false, "(null)(null)"},
        {"K27AB1cn0123456789AB", false, "K27ABcn"},               // the comparison is exact
        {"\xC3\xA9" "27AB1CN0123", true, "\xC3\xA9" "27ABCN"},    // characters, not bytes
        {20240101, false, "(null)(null)"},                        // not text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        platform::UserDefaults::standard().setObject(KSRequestManager::kSerialNumberKey, c.stored);
        EXPECT_EQ(KSFirmWareUtil::isChinaSerialNumber(), c.china);
        EXPECT_EQ(KSFirmWareUtil::getFileNameFromSerialNumber(), c.key);
    }
}

}  // namespace

// Through the server simulator: the firmware request of a camera of China goes to the China base
// whatever the region, and its release record survives user defaults under the serial's key.
namespace {

class FirmwareServerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        ASSERT_TRUE(server.start());
        for (const char* host : {"api-cn.dashcam-cloud.example", "api-us.dashcam-cloud.example"})
            platform::NetworkMap::shared().add({host, 80}, {"127.0.0.1", server.port()});
        KSFirmWareUtil::installServerClientHook();
    }
    void TearDown() override {
        platform::HttpClient::shared().cancelAll();
        KSRequestManagerHooks::shared().isChinaSerialNumber = {};
        server.stop();
        TestHome::TearDown();
    }
    sim::ServerSim server;
};

TEST_F(FirmwareServerTest, ChinaCamerasAskTheChinaBaseAndTheRecordRoundTrips) {
    struct Case {
        const char* serial;
        const char* host;
    };
    for (auto c : {Case{"K27AB1CN0123456789AB", "api-cn.dashcam-cloud.example"},
                   Case{"K27AB1US0123456789AB", "api-us.dashcam-cloud.example"},
                   Case{"K27", "api-us.dashcam-cloud.example"}}) {
        SCOPED_TRACE(c.serial);
        platform::UserDefaults::standard().setString(KSRequestManager::kRegionKey, c.host[4] == 'c' ? "US" : "CN");
        KSRequestManager::getCurrentCountryBySystemRegion();
        platform::UserDefaults::standard().setString(KSRequestManager::kSerialNumberKey, c.serial);
        std::optional<nlohmann::json> answer;
        KSRequestManager::sharedManager()->requestUpdateFirmwareResultBlock(
            [&](const nlohmann::json& a) { answer = a; }, [](const platform::Error& e) { ADD_FAILURE() << e.description; });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return answer.has_value(); }, std::chrono::seconds(5)));
        auto requests = server.requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests.back().host, c.host);
        auto key = KSFirmWareUtil::getFileNameFromSerialNumber();
        ASSERT_TRUE(key);
        if (std::string(c.serial).size() < 8) {
            EXPECT_EQ(*answer, nlohmann::json::object());  // the server knows no such camera
            continue;
        }
        // As the background download does when the image is in: name and flag, then archive.
        auto record = KSFirmwareObject::modelWithDictionary(*answer);
        EXPECT_EQ(record.code(), 20000);
        EXPECT_EQ(record.firmwareSize(), static_cast<std::int32_t>(server.firmwareImage().size()));
        record.setDownloadedFileName("K27_" + server.firmwareVersion() + ".bin.gz");
        record.setSave(true);
        record.saveToUserDefaults(*key);
        platform::UserDefaults::resetShared();
        auto back = KSFirmwareObject::fromUserDefaults(*key);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, record);
        EXPECT_EQ(back->md5Code(), platform::md5Hex(server.firmwareImage()));
        EXPECT_EQ(back->originMd5Code(), platform::md5Hex(server.firmwareOriginal()));
        EXPECT_EQ(back->hardwareCode(), "K27");
        EXPECT_TRUE(back->uploadTime() && back->firmwareMemo() && back->firmwareUrl() && back->firmwareCode());
    }
}

}  // namespace
