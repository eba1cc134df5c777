// The phone's own questions shown as alerts over the app: the photo library asks before it
// deletes, a tap answers, and only "Delete" removes anything.
#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/SystemPrompt.h"
#include "platform/ui/SystemAlert.h"
#include "platform/ui/TestDriver.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Gives each test its own photo library in the test's home directory and lets alerts answer its
// questions. Tests save real pictures, ask for their deletion with remove(), and then answer or
// abandon the alert that is left open.
class SystemAlertTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        SystemAlert::install();
        library = std::make_unique<PhotoLibrary>(home() + "/Library");
    }
    void TearDown() override {
        // The presenter is set through a static call and would outlast the fixture, so it is
        // cleared here.
        SystemPrompt::setPresenter(nullptr);
        library.reset();
        UIFixture::TearDown();
    }
    // Lets the library's queue and the main loop run what is waiting, back and forth.
    void settle() {
        // Work on the library's queue can post to the main loop, and that can queue more library
        // work, so a single pass could stop halfway.
        for (int i = 0; i < 3; ++i) {
            library->waitIdle();
            TestDriver::settle();
        }
    }
    PhotoAsset savedPicture() {
        std::optional<std::string> url;
        Image red(8, 6);
        red.fill({200, 30, 30, 255});
        // The callback writes to a local variable, so it has to run before this function returns;
        // settle() on the next line gives it the chance.
        library->writeImage(red, nullptr, [&](std::optional<std::string> u, std::optional<Error>) { url = u; });
        settle();
        EXPECT_TRUE(url);
        auto found = library->fetchAssets({url.value_or("")});
        EXPECT_EQ(found.size(), 1u);
        // EXPECT does not stop the function, so a failed save must still return something: an
        // empty asset.
        return found.empty() ? PhotoAsset{} : found[0];
    }
    // Asks the library to delete, and answers what came back (none while it waits).
    struct Outcome {
        // Set last in the callback, after success and error, so whoever reads true here can also
        // read those two.
        std::atomic<bool> done{false};
        bool success = false;
        std::optional<Error> error;
    };
    std::shared_ptr<Outcome> remove(const std::vector<PhotoAsset>& assets) {
        // Shared with the callback, which may run long after this function has returned, when the
        // alert is answered.
        auto outcome = std::make_shared<Outcome>();
        library->deleteAssets(assets, [outcome](bool ok, std::optional<Error> e) {
            outcome->success = ok;
            outcome->error = e;
            outcome->done = true;
        });
        settle();
        return outcome;
    }

    std::unique_ptr<PhotoLibrary> library;
};

TEST_F(SystemAlertTest, TheLibraryAsksBeforeADeletionAndOnlyDeleteRemoves) {
    enum class Answer { Delete, DontAllow, ClosedWithoutATap };
    struct Case {
        const char* name;
        int photos;
        Answer answer;
        const char* question;
    };
    const Case cases[] = {
        {"delete one", 1, Answer::Delete, "Allow \"DashCam\" to delete this photo?"},
        {"refuse one", 1, Answer::DontAllow, "Allow \"DashCam\" to delete this photo?"},
        {"delete two", 2, Answer::Delete, "Allow \"DashCam\" to delete these 2 photos?"},
        {"closed by the system", 1, Answer::ClosedWithoutATap, "Allow \"DashCam\" to delete this photo?"},
    };
    showWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PhotoAsset> assets;
        for (int i = 0; i < c.photos; ++i) assets.push_back(savedPicture());
        auto outcome = remove(assets);
        // remove() has already waited for the library's queue, so getting here shows that an open
        // question does not block that queue.
        EXPECT_FALSE(outcome->done) << "nothing is decided before the user answers";
        auto* alert = TestDriver::findOfType<SystemAlert>();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.question);
        EXPECT_EQ(alert->buttonTitle(alert->cancelButtonIndex()), "Don't Allow");
        switch (c.answer) {
            case Answer::Delete: ASSERT_TRUE(TestDriver::tapText("Delete")); break;
            case Answer::DontAllow: ASSERT_TRUE(TestDriver::tapText("Don't Allow")); break;
            // Closes the alert from code, without a tap. Though a button index is passed, the case
            // expects the same outcome as a refusal, including the user-cancelled error.
            case Answer::ClosedWithoutATap: alert->dismissWithClickedButtonIndex(1, false); break;
        }
        settle();
        EXPECT_FALSE(TestDriver::findOfType<SystemAlert>());
        ASSERT_TRUE(outcome->done);
        const bool deleted = c.answer == Answer::Delete;
        EXPECT_EQ(outcome->success, deleted);
        if (!deleted) {
            ASSERT_TRUE(outcome->error);
            EXPECT_EQ(outcome->error->code, PhotoLibrary::kErrorUserCancelled);
        }
        // Checks the file on disk and the library's listing separately, since a deletion must
        // remove both and a refusal must keep both.
        for (const auto& a : assets) {
            EXPECT_EQ(fs::exists(a.filePath), !deleted);
            EXPECT_EQ(library->fetchAssets({a.url}).empty(), deleted);
        }
    }
}

// With no window to ask in, the question answers "Don't Allow": nothing is deleted unasked.
TEST_F(SystemAlertTest, NoWindowToAskInDeletesNothing) {
    // showWindow() is left out on purpose here, and the outcome is already decided when remove()
    // returns, with no tap.
    const PhotoAsset photo = savedPicture();
    auto outcome = remove({photo});
    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->success);
    EXPECT_TRUE(fs::exists(photo.filePath));
}

// The library going away while its question is open: the late answer is dropped.
TEST_F(SystemAlertTest, AnAnswerAfterTheLibraryWentIsDropped) {
    showWindow();
    const PhotoAsset photo = savedPicture();
    auto outcome = remove({photo});
    ASSERT_TRUE(TestDriver::findOfType<SystemAlert>());
    // The alert outlives the library and can still be tapped. From here on the fixture's settle()
    // must not be used, as it dereferences the library; the test driver's own settle() takes its
    // place.
    library.reset();
    ASSERT_TRUE(TestDriver::tapText("Delete"));
    TestDriver::settle();
    // The callback is not called at all, not even with an error, and the photo's file stays on
    // disk.
    EXPECT_FALSE(outcome->done);
    EXPECT_TRUE(fs::exists(photo.filePath));
}

}  // namespace
