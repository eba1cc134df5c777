// The feedback model without the network: contact recognition, the log service's answer shapes,
// and the feedback file's building (chunks, a fresh file, the log's own lock).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "foundation/JJLogFile.h"
#include "settings/KSFeedBackModel.h"
#include "settings/KSLogUploadUrlModel.h"
#include "support/TestHome.h"

namespace fs = std::filesystem;

namespace {

TEST(KSFeedBackModelContactTest, RecognisesMailPhoneAndQQByWholeMatchInOrder) {
    struct Case {
        const char* contact;
        std::int64_t type;
    } cases[] = {
        {"driver@example.com", 1}, {"a.b_c%d+e-f@mail.example.org", 1}, {"driver@example", 0},
        {"13812345678", 2},        {"15912345678", 2},                  {"1381234567", 0},
        {"d123456", 3},            {"d1234567891", 3},                  {"d120456", 0},
        {"123456789", 0},          {"word", 0},                         {"", 0},
        {" driver@example.com", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KSFeedBackModel::contactInfoTypeWithContactString(c.contact), c.type) << c.contact;
    KSFeedBackModel model;
    model.setContactInfo("d654321");
    EXPECT_EQ(model.contactInfoType(), KSFeedBackModel::kContactQQ);
}

TEST(KSLogUploadUrlModelTest, NullsAndOddShapesTakeTheFailurePath) {
    struct Case {
        const char* body;
        bool parsed;
        bool usable;
    } cases[] = {
        {R"({"code":20000,"uploadUrl":"http://h/log/upload/S/1"})", true, true},
        {R"({"code":null,"uploadUrl":"http://h/x"})", true, false},
        {R"({"code":20000,"uploadUrl":null})", true, false},
        {R"({"code":"20000","uploadUrl":"http://h/x"})", true, false},
        {R"({"code":20000,"uploadUrl":["http://h/x"]})", true, false},
        {R"({"code":1e300,"uploadUrl":"http://h/x"})", true, false},
        {R"({"code":40001})", true, false},
        {"null", false, false},
        {"[20000]", false, false},
        {"{\"code\":", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        auto model = KSLogUploadUrlModel::modelWithJSONText(c.body);
        EXPECT_EQ(model.has_value(), c.parsed) << c.body;
        EXPECT_EQ(model && model->isUsable(), c.usable) << c.body;
    }
}

class KSFeedBackModelFileTest : public testing_support::TestHome {};

TEST_F(KSFeedBackModelFileTest, ALogOf1250BytesEndsTheFileExactlyAndAMissingLogAddsNothing) {
    std::string log;
    for (int i = 0; i < 1250; ++i) log += static_cast<char>('a' + i % 26);
    std::ofstream(JJLogFile::logFilePath(), std::ios::binary) << log;
    KSFeedBackModel model;
    model.setContactInfo("me");
    model.startAppendUploadData();
    auto data = model.uploadData();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->rfind("user contact information:\nme\nno problem description.\nuser phone information:\n", 0), 0u);
    ASSERT_GE(data->size(), log.size());
    EXPECT_EQ(data->substr(data->size() - log.size()), log);

    // A file left from the same second is started afresh, and no log adds nothing.
    fs::remove(JJLogFile::logFilePath());
    KSFeedBackModel again;
    again.startAppendUploadData();
    auto second = again.uploadData();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->find(log), std::string::npos);
    EXPECT_EQ(second->substr(second->size() - 2), "\n\n");
    again.cleanTempLogFile();
    EXPECT_FALSE(again.uploadData());
}

// Lines appended by another thread during the copy are either in it whole or not at all.
// The writer stops well short of the log's 1 MiB cut: the cut keeps the second half of the
// text from a character boundary, not a line boundary, so after it the first line is torn
// by design.
TEST_F(KSFeedBackModelFileTest, TheLogIsCopiedUnderItsLockSoNoLineIsTorn) {
    const std::string line(97, 'x');
    constexpr int kWritten = 5000;  // about 600 KB with the date prefix
    for (int i = 0; i < 200; ++i) JJLogFile::log2fileWithLog(line);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kWritten; ++i) JJLogFile::log2fileWithLog(line);
        done = true;
    });
    // Joined on every way out, a failed assertion included.
    struct Join {
        std::thread& thread;
        ~Join() { thread.join(); }
    } join{writer};
    // Copies go on while the writer appends, and at least three are made.
    for (int round = 0; round < 3 || !done.load(); ++round) {
        KSFeedBackModel model;
        model.startAppendUploadData();
        auto data = model.uploadData();
        ASSERT_TRUE(data);
        const std::string marker = "user phone information:\n";
        std::size_t at = data->find(marker);
        ASSERT_NE(at, std::string::npos);
        at = data->find("\n\n", at) + 2;
        std::istringstream copied(data->substr(at));
        std::string got;
        int lines = 0;
        while (std::getline(copied, got)) {
            ASSERT_GE(got.size(), line.size()) << "a torn line at " << lines;
            ASSERT_EQ(got.substr(got.size() - line.size()), line) << "a torn line at " << lines;
            ++lines;
        }
        EXPECT_GE(lines, 200);
        EXPECT_EQ(data->back(), '\n');
        model.cleanTempLogFile();
    }
    EXPECT_LT(fs::file_size(JJLogFile::logFilePath()), JJLogFile::kMaxSize);
}

}  // namespace
