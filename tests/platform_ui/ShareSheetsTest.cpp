// The compose sheets and the activity sheet, driven by tapping their buttons: what each shows,
// what it records, what it hands to the outbox or the photo library, and what it reports.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "UIFixture.h"
#include "platform/Home.h"
#include "platform/PercentEncoding.h"
#include "platform/services/Journal.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/services/WeiboService.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/ComposeViewController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TestDriver.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// The width of 64 turns up again in the checks on the outbox record and on the saved photo, which
// ties those records to this picture.
PicturePtr redPicture() {
    Image image(64, 48);
    image.fill({220, 30, 30, 255});
    return Picture::make(image);
}

// Gives each test an empty root controller in a window, from which sheets are presented. Tests
// then find buttons by accessibility identifier, tap them, and compare the handlers' reports with
// the journal's entries.
class ShareSheetsTest : public UIFixture {
protected:
    void SetUp() override {
        UIFixture::SetUp();
        // Cleared so that a value exported by the calling shell does not reach the tests.
        unsetenv("DASHCAM_SHARE_APPS");
        root = std::make_shared<ViewController>();
        showWindow(root);
        TestDriver::settle();
    }
    void TearDown() override {
        root.reset();
        UIFixture::TearDown();
    }
    // The presentation is animated, so the clock is moved on by one second and pending work is
    // settled before a test looks for the sheet's views.
    void present(const std::shared_ptr<ViewController>& sheet) {
        root->presentViewController(sheet, true);
        advance(1);
        TestDriver::settle();
    }
    static void screenshot(const std::string& name) {
        const char* given = std::getenv("DASHCAM_TEST_OUTPUT");
        // An empty variable counts as unset, and the picture then goes below the build directory.
        // Existing directories are no obstacle to create_directories.
        fs::path dir = given && *given ? fs::path(given) : fs::path(DASHCAM_BINARY_DIR) / "test-output" / "platform_ui";
        fs::create_directories(dir);
        EXPECT_TRUE(Renderer::screenshotScreen((dir / (name + ".png")).string()));
    }

    std::shared_ptr<ViewController> root;
};

// Runs the same filled sheet twice, once ended by each button. Both runs must close the sheet and
// report a single result; the posted one must also leave its URL and image file in the record.
TEST_F(ShareSheetsTest, ComposeSheetPostsOrCancels) {
    struct Case {
        const char* button;
        ComposeViewController::Result result;
        const char* event;
    };
    for (const auto& c : {Case{"compose.post", ComposeViewController::Result::Done, "post"},
                          Case{"compose.cancel", ComposeViewController::Result::Cancelled, "cancel"}}) {
        SCOPED_TRACE(c.button);
        auto sheet = ComposeViewController::composeViewControllerForServiceType(ComposeServiceType::Twitter);
        ASSERT_TRUE(sheet);
        sheet->setInitialText("A drive by the sea");
        sheet->addURL("https://example.com/v/7");
        sheet->addImage(redPicture());
        // A list rather than a single value, so that a handler called twice would show up as a
        // second element.
        std::vector<ComposeViewController::Result> results;
        sheet->completionHandler = [&](ComposeViewController::Result r) { results.push_back(r); };
        present(sheet);
        EXPECT_FALSE(sheet->setInitialText("late"));  // shown: the content is fixed
        ASSERT_TRUE(TestDriver::find("compose.text"));
        EXPECT_EQ(TestDriver::text(*TestDriver::find("compose.text")), "A drive by the sea");
        EXPECT_EQ(TestDriver::text(*TestDriver::find("compose.urls")), "https://example.com/v/7");
        EXPECT_TRUE(TestDriver::find("compose.image"));
        if (c.result == ComposeViewController::Result::Done) screenshot("compose_sheet");
        ASSERT_TRUE(TestDriver::tapIdentifier(c.button));
        advance(1);
        TestDriver::settle();
        EXPECT_FALSE(root->presentedViewController());
        EXPECT_EQ(results, std::vector<ComposeViewController::Result>{c.result});
        // back() takes the newest entry, since the second pass can still find entries of the
        // first. From here to the end of the loop body this name hides the fixture's present(), so
        // the sheet has to be shown before this line.
        auto present = Journal::read("compose", "present").back();
        EXPECT_EQ(present["serviceType"], "twitter");
        EXPECT_EQ(present["imageCount"], 1);
        auto line = Journal::read("compose", c.event).back();
        EXPECT_EQ(line["serviceType"], "twitter");
        // The URL and image checks apply to a post; for a cancelled sheet the test looks at the
        // service type alone.
        if (c.result == ComposeViewController::Result::Done) {
            EXPECT_EQ(line["urls"], nlohmann::json::array({"https://example.com/v/7"}));
            const std::string file = line["images"][0]["file"];
            EXPECT_EQ(fs::path(file).parent_path(), fs::path(Home::root()) / "Media" / "ShareOutbox" / "twitter");
            EXPECT_EQ(line["images"][0]["width"], 64);
        }
    }
    // No account for the service: no sheet.
    ComposeViewController::setAvailable(ComposeServiceType::Facebook, false);
    EXPECT_FALSE(ComposeViewController::composeViewControllerForServiceType(ComposeServiceType::Facebook));
}

// An app activity that takes anything and reports what the test asks.
class TestActivity : public Activity {
public:
    explicit TestActivity(bool completes) : completes_(completes) {}
    std::string activityType() const override { return "TestActivity"; }
    std::string activityTitle() const override { return "Test"; }
    // Refusing an empty list is what lets the "nothing" case below expect no activities at all,
    // not even this one.
    bool canPerformWithActivityItems(const std::vector<ActivityItem>& items) const override { return !items.empty(); }
    void prepareWithActivityItems(const std::vector<ActivityItem>& items) override { prepared = items.size(); }
    // Finishes at once within the call, passing on the result chosen in the constructor.
    void performActivity() override { activityDidFinish(completes_); }
    // The number of items handed over before the activity runs; zero means that preparation did
    // not happen or had no items.
    std::size_t prepared = 0;

private:
    bool completes_;
};

// Asks sheets that are not presented which activities they would offer. The kind of item, the
// exclusions and the presence of the Weibo app each shorten the list: a web address loses the save
// entry, and plain text loses both that and Weibo.
TEST_F(ShareSheetsTest, ActivitySheetOffersWhatFitsTheItems) {
    struct Case {
        const char* name;
        std::vector<ActivityItem> items;
        std::vector<std::string> excluded;
        bool weibo;
        std::vector<std::string> offered;
    };
    const std::vector<ActivityItem> picture = {redPicture()};
    const Case cases[] = {
        {"picture", picture, {}, true, {"PostToWeibo", "SaveToCameraRoll", "CopyToPasteboard", "Mail", "TestActivity"}},
        {"picture, Weibo excluded", picture, {ActivityType::PostToWeibo}, true,
         {"SaveToCameraRoll", "CopyToPasteboard", "Mail", "TestActivity"}},
        {"picture, no Weibo app", picture, {}, false, {"SaveToCameraRoll", "CopyToPasteboard", "Mail", "TestActivity"}},
        {"web address", {ActivityURL{"https://example.com/v/1"}}, {}, true,
         {"PostToWeibo", "CopyToPasteboard", "Mail", "TestActivity"}},
        {"text only", {std::string("hello")}, {}, true, {"CopyToPasteboard", "Mail", "TestActivity"}},
        {"nothing", {}, {}, true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting is static and outlasts the sheet, so each case sets it anew before building
        // one.
        WeiboService::setAppInstalled(c.weibo);
        ActivityViewController sheet(c.items, {std::make_shared<TestActivity>(true)});
        sheet.excludedActivityTypes = c.excluded;
        // Comparing vectors checks the order too: the app's own activity comes after the built-in
        // ones.
        EXPECT_EQ(sheet.offeredActivityTypes(), c.offered);
    }
}

// Taps each button on a newly built sheet and follows the result through both completion handlers,
// the journal and whatever the activity produced. A cancelled sheet reports no type, whereas an
// activity that fails reports its type with completed false.
TEST_F(ShareSheetsTest, ActivitySheetPerformsThePickedActivity) {
    struct Case {
        const char* button;
        std::optional<std::string> type;
        bool completed;
    };
    const Case cases[] = {
        {"activity.SaveToCameraRoll", "SaveToCameraRoll", true},
        {"activity.CopyToPasteboard", "CopyToPasteboard", true},
        {"activity.Mail", "Mail", true},
        {"activity.TestActivity", "TestActivity", false},  // an activity whose service refused
        {"activity.cancel", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Built to report failure, which gives the TestActivity case its named type with a false
        // result.
        auto app = std::make_shared<TestActivity>(false);
        auto sheet = std::make_shared<ActivityViewController>(
            std::vector<ActivityItem>{redPicture(), std::string("A photo")}, std::vector<std::shared_ptr<Activity>>{app});
        // With Weibo excluded, the offered list checked below is the same whether or not its app
        // counts as installed.
        sheet->excludedActivityTypes = {ActivityType::PostToWeibo};
        // Both handlers are set on the same sheet; the comparison further down requires them to
        // report the same type and flag, once each.
        std::vector<std::pair<std::optional<std::string>, bool>> older, newer;
        sheet->completionHandler = [&](std::optional<std::string> t, bool done) { older.emplace_back(t, done); };
        sheet->completionWithItemsHandler = [&](std::optional<std::string> t, bool done, const auto&, auto) {
            newer.emplace_back(t, done);
        };
        present(sheet);
        ASSERT_TRUE(TestDriver::find("activity.SaveToCameraRoll"));
        EXPECT_FALSE(TestDriver::find("activity.PostToWeibo"));
        // For the cancel case the type is empty, and an empty optional compares unequal to any
        // string, so these conditions are simply false there.
        if (c.type == std::optional<std::string>("SaveToCameraRoll")) screenshot("activity_sheet");
        ASSERT_TRUE(TestDriver::tapIdentifier(c.button));
        advance(1);
        // Saving goes through the library's own queue.
        PhotoLibrary::shared().waitIdle();
        // Waiting for the library's queue is not enough, because the report may still have to come
        // through the main loop. The limit of three seconds turns a missing report into a failure
        // rather than a hang.
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !older.empty(); }, std::chrono::seconds(3)));
        EXPECT_FALSE(root->presentedViewController());
        ASSERT_EQ(older.size(), 1u);
        EXPECT_EQ(older[0].first, c.type);
        EXPECT_EQ(older[0].second, c.completed);
        EXPECT_EQ(newer, older);
        // Cancelling is recorded as a completion too, with the flag false.
        auto complete = Journal::read("activity-sheet", "complete").back();
        EXPECT_EQ(complete["completed"], c.completed);
        if (c.type == std::optional<std::string>("SaveToCameraRoll")) {
            // The count is exact because saving is the first case and the one case in this table
            // that writes to the photo library.
            EXPECT_EQ(Journal::read("photo-library", "write-image").size(), 1u);
            // Looks the photo up by the URL the sheet recorded, which proves that the record leads
            // to a stored asset and not merely that a save was logged.
            const std::vector<std::string> urls = Journal::read("activity-sheet", "saved").back()["assetURLs"];
            auto assets = PhotoLibrary::shared().fetchAssets(urls);
            ASSERT_EQ(assets.size(), 1u);
            EXPECT_EQ(assets[0].mediaType, PhotoMediaType::Image);
            EXPECT_EQ(assets[0].pixelWidth, 64);
            EXPECT_EQ(Journal::read("activity-sheet", "present").back()["offered"],
                      nlohmann::json::array({"SaveToCameraRoll", "CopyToPasteboard", "Mail", "TestActivity"}));
        }
        if (c.type == std::optional<std::string>("TestActivity")) {
            // Two items went in, the picture and the text, and the activity must be given both.
            EXPECT_EQ(app->prepared, 2u);
        }
        if (c.type == std::optional<std::string>("CopyToPasteboard")) {
            // Both items go into a single copy rather than one copy each.
            EXPECT_EQ(Journal::read("pasteboard", "copy").size(), 1u);
        }
        if (c.type == std::optional<std::string>("Mail")) {
            auto mail = Journal::read("mail", "compose").back();
            // The items are split by kind: the text becomes the body and the picture an
            // attachment.
            EXPECT_EQ(mail["body"], nlohmann::json::array({"A photo"}));
            EXPECT_EQ(mail["attachments"].size(), 1u);
        }
    }
}

// First checks which addresses make the sheet offer saving, then saves one video for real and
// feeds the library's own URL for it back into the same check.
TEST_F(ShareSheetsTest, SaveToPhotosTakesVideosTheLibraryReads) {
    // A file that begins as an MP4 does; an AVI the library does not take.
    Data movie = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 0, 0, 0, 'm', 'p', '4', '2', 'i', 's', 'o', 'm'};
    // Both files receive the same bytes, so the name is what sets them apart. The capitals in the
    // extension and the space in the first name are part of what is tested.
    const std::string mp4 = Home::tmp() + "/clip one.MP4", avi = Home::tmp() + "/clip.AVI";
    ASSERT_TRUE(writeFileAtomically(mp4, movie));
    ASSERT_TRUE(writeFileAtomically(avi, movie));
    // Builds a sheet for a single address, without app activities, and searches its offer for the
    // save entry; nothing is presented or saved.
    auto offersSave = [](const std::string& url) {
        ActivityViewController sheet({ActivityURL{url}}, {});
        auto offered = sheet.offeredActivityTypes();
        return std::find(offered.begin(), offered.end(), ActivityType::SaveToCameraRoll) != offered.end();
    };
    // The file URL carries the path percent-escaped because of the space, while the next line
    // passes the bare path; both forms have to lead to the same file.
    EXPECT_TRUE(offersSave("file://" + PercentEncoding::escape(mp4, "-._~/")));
    EXPECT_TRUE(offersSave(mp4));
    EXPECT_FALSE(offersSave("file://" + avi));
    // The extension alone does not qualify: this address points to the web, not to a local file.
    EXPECT_FALSE(offersSave("https://example.com/clip.MP4"));

    auto sheet = std::make_shared<ActivityViewController>(std::vector<ActivityItem>{ActivityURL{mp4}},
                                                          std::vector<std::shared_ptr<Activity>>{});
    // Stays empty until the handler runs, so the wait below can tell "not yet reported" from
    // "reported as failed".
    std::optional<bool> completed;
    sheet->completionHandler = [&](std::optional<std::string>, bool done) { completed = done; };
    present(sheet);
    ASSERT_TRUE(TestDriver::tapIdentifier("activity.SaveToCameraRoll"));
    advance(1);
    PhotoLibrary::shared().waitIdle();
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return completed.has_value(); }, std::chrono::seconds(3)));
    EXPECT_TRUE(*completed);
    const std::vector<std::string> urls = Journal::read("activity-sheet", "saved").back()["assetURLs"];
    auto assets = PhotoLibrary::shared().fetchAssets(urls);
    ASSERT_EQ(assets.size(), 1u);
    EXPECT_EQ(assets[0].mediaType, PhotoMediaType::Video);
    // The library's own URL of that video can be saved again.
    EXPECT_TRUE(offersSave(urls[0]));
}

}  // namespace
