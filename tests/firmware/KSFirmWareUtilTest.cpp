#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "firmware/KSFirmWareUtil.h"
#include "platform/UserDefaults.h"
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
        {nullptr, false, std::nullopt},                           // none stored
        {"K27AB1CN0123456789AB", true, "K27ABCN"},                // a camera serial number of China
        {"K27AB1US0123456789AB", false, "K27ABUS"},
        {"K27AB1CN", true, "K27ABCN"},                            // the least it needs
        {"K27AB1C", false, std::nullopt},                         // too short: not China, no record
        {"", false, std::nullopt},
        {"K27AB1cn0123456789AB", false, "K27ABcn"},               // the comparison is exact
        {"\xC3\xA9" "27AB1CN0123", true, "\xC3\xA9" "27ABCN"},    // characters, not bytes
        {20240101, false, std::nullopt},                          // not text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        platform::UserDefaults::standard().setObject(KSFirmWareUtil::kSerialNumberKey, c.stored);
        EXPECT_EQ(KSFirmWareUtil::isChinaSerialNumber(), c.china);
        EXPECT_EQ(KSFirmWareUtil::getFileNameFromSerialNumber(), c.key);
    }
}

}  // namespace
