// The album's table rows: a row of loop-video thumbnails and a wide emergency-video row.
#include <gtest/gtest.h>

#include "album/KSCarCameraHighlightVideoTableViewCell.h"
#include "album/KSCarCameraLoopVideoTableViewCell.h"
#include "platform/Device.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/ui/ImageLoader.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "support/TestHome.h"

using platform::TestDriver;
using Video = std::shared_ptr<KSCarCameraVideo>;

namespace {

class KSAlbumTableCellsTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        platform::Image dot(4, 4);
        dot.fill({10, 200, 30, 255});
        const platform::Data png = dot.pngData();
        // The lambda holds its own copy of the PNG bytes, since it is still called after SetUp has
        // returned. It answers inside the call itself, with no delay.
        platform::ImageLoader::setTransport(
            [png](const std::string& url, std::chrono::milliseconds,
                  std::function<void(std::optional<platform::Data>, std::optional<platform::Error>)> done) {
                // A plain substring test: ".../ok.jpg" gets the green 4x4 picture, while
                // ".../gone.jpg" gets the 404 error.
                if (url.find("ok") != std::string::npos)
                    done(png, std::nullopt);
                else
                    done(std::nullopt, platform::Error{"test", 404, "not found"});
            });
    }
    void TearDown() override {
        // The transport is set on the class, not on a cell, so it would outlive this test if it
        // were not cleared.
        platform::ImageLoader::setTransport(nullptr);
        TestHome::TearDown();
    }
    // Call this after filling a cell and before checking pictures or frames: the main loop gets 20
    // ms to deliver loads, then the driver settles.
    static void settle() {
        platform::RunLoop::main().runFor(std::chrono::milliseconds(20));
        TestDriver::settle();
    }
    static Video record(std::int64_t type, std::string time, std::string thumb = "http://127.0.0.1/ok.jpg") {
        auto v = std::make_shared<KSCarCameraVideo>();
        v->setMediaType(type);
        v->setVideoTime(std::move(time));
        v->setVideoThumbnailUrl(std::move(thumb));
        return v;
    }
};

// Keeps the records in tap order, so a test can check which record was reported, not just how
// many.
struct TapRecorder : KSCarCameraLoopVideoTableViewCellDelegate {
    std::vector<Video> taps;
    void tapOnSubViewInCell(const Video& v) override { taps.push_back(v); }
};

// A row shows as many places as it has records, at most three; each place shows the time of
// day and the icon of its type; a tap on an empty place tells nothing.
TEST_F(KSAlbumTableCellsTest, LoopRowShowsUpToThreeRecords) {
    struct Case {
        std::vector<Video> records;
        std::size_t shown;
    };
    const auto loop = record(0, "2016/05/04 10:05:00"), photo = record(1, "2016/05/04 10:06:00"),
               other = record(4, "2016/05/04 10:07:00"), shortTime = record(0, "10:05");
    // The five-record case is the one past the limit: three places show, and the cell's own array
    // is cut to three as well.
    for (const auto& c : std::vector<Case>{{{}, 0},
                                           {{loop, photo}, 2},
                                           {{loop, photo, other}, 3},
                                           {{loop, photo, other, loop, photo}, 3},
                                           {{shortTime}, 1}}) {
        SCOPED_TRACE(c.records.size());
        auto cell = std::make_shared<KSCarCameraLoopVideoTableViewCell>("row");
        auto delegate = std::make_shared<TapRecorder>();
        cell->setDelegate(delegate);
        cell->setVideosArray(c.records);
        const auto& subs = cell->subCellViewArray();
        ASSERT_EQ(subs.size(), 3u);
        // With two records, places 0 and 1 are visible and place 2 is hidden.
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(subs[i]->isHidden(), i >= c.shown) << i;
        EXPECT_EQ(cell->videosArray().size(), c.shown);
        // Each place's own tap recognizer, hidden places too.
        for (std::size_t i = 0; i < 3; ++i) {
            // The size check guards front() on an empty list. The handler is called directly,
            // without hit testing, so a hidden place gets its tap too and the cell itself has to
            // ignore it.
            ASSERT_EQ(subs[i]->gestureRecognizers().size(), 1u);
            cell->tapOnSubCellViewEvent(*subs[i]->gestureRecognizers().front());
        }
        // Two records and three taps must give two reports. The assert also keeps the indexing
        // below in range.
        ASSERT_EQ(delegate->taps.size(), c.shown);
        for (std::size_t i = 0; i < c.shown; ++i) EXPECT_EQ(delegate->taps[i], c.records[i]);
    }
}

TEST_F(KSAlbumTableCellsTest, LoopRowIconsTimesAndLayout) {
    auto cell = std::make_shared<KSCarCameraLoopVideoTableViewCell>("row");
    cell->setVideosArray({record(0, "2016/05/04 10:05:00"), record(1, "2016/05/04 10:06:00"), record(0, "10:05")});
    settle();
    const auto& subs = cell->subCellViewArray();
    EXPECT_EQ(subs[0]->mediaTypeIcon().image(), platform::Picture::named("car_camera_loop_video"));
    EXPECT_EQ(subs[1]->mediaTypeIcon().image(), platform::Picture::named("car_camera_image"));
    // The expected text is what follows the ten characters of "2016/05/04", its leading space
    // included.
    EXPECT_EQ(subs[0]->timeLabel().text(), " 10:05:00");
    EXPECT_EQ(subs[2]->timeLabel().text(), "") << "a time text too short for a time of day";
    const double w = platform::Screen::bounds().width;
    // Goes through float because the frames are compared exactly. On a screen 375 wide, s is 124:
    // the second place starts at x 125.5, the mask at y 104, and the row is 125 high.
    const double s = static_cast<float>(w - 3) / 3.0f;
    EXPECT_EQ(subs[1]->frame(), platform::Rect(s + 1.5, 1.5, s, s));
    EXPECT_EQ(subs[0]->maskView().frame(), platform::Rect(0, s - 20, s, 20));
    EXPECT_EQ(cell->frame().height(), w / 3);
    // Shows that the loaded thumbnail has replaced the placeholder, which depends on the settle
    // above.
    EXPECT_NE(subs[0]->cellImageView().image(), platform::Picture::named("camera_loop_video_placeholder"));
}

struct RowTapRecorder : KSCarCameraHighlightVideoTableViewCellDelegate {
    int taps = 0;
    void tapOnSubViewInCell(KSCarCameraHighlightVideoTableViewCell&) override { ++taps; }
};

// The caption strip stands only over a real thumbnail: a thumbnail that fails keeps the
// placeholder and no caption.
TEST_F(KSAlbumTableCellsTest, HighlightRowCaptionOnlyOverARealThumbnail) {
    for (const bool ok : {true, false}) {
        auto cell = std::make_shared<KSCarCameraHighlightVideoTableViewCell>();
        auto video = record(3, "2016/05/04 10:05:00", ok ? "http://127.0.0.1/ok.jpg" : "http://127.0.0.1/gone.jpg");
        video->setVideoDate("2016/05/04");
        video->setVideoSubTime("10:05");
        cell->setVideoDetail(video);
        // Checked before the loop runs: even a thumbnail that will succeed shows no caption yet.
        EXPECT_TRUE(cell->bottomMaskView().isHidden());
        settle();
        EXPECT_EQ(cell->bottomMaskView().isHidden(), !ok);
        // Built from the date and the short time, not from the full time, hence no seconds. It is
        // filled in even when the caption stays hidden.
        EXPECT_EQ(cell->timeLable().text(), "2016/05/04 10:05");
        if (!ok) {
            EXPECT_EQ(cell->videoThumbnailImageView().image(), platform::Picture::named("camera_highlight_video_placeholder"));
        }
        auto delegate = std::make_shared<RowTapRecorder>();
        cell->setDelegate(delegate);
        platform::TapGestureRecognizer tap;
        cell->tapOnSubCellViewEvent(tap);
        EXPECT_EQ(delegate->taps, 1);
        cell->showSelectedIndicator();
        // Selection is shown by adding the indicator to the thumbnail view, and hiding takes it
        // out of the view tree, so its superview tells the state.
        EXPECT_EQ(cell->selectedIndicator().superview(), &cell->videoThumbnailImageView());
        cell->hideSelectedIndicator();
        EXPECT_EQ(cell->selectedIndicator().superview(), nullptr);
    }
}

}  // namespace
