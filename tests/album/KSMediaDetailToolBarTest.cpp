// The spare media tool bar: its buttons' places, the play button's look by state, and taps
// reaching the blocks.
#include <gtest/gtest.h>

#include "album/KSMediaDetailToolBar.h"
#include "platform/ui/Button.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TestDriver.h"
#include "share/ShareFixture.h"

using platform::TestDriver;

namespace {

class MediaDetailToolBarTest : public ShareFixture {};

TEST_F(MediaDetailToolBarTest, PlayButtonFollowsTheStateAndTapsReachTheBlocks) {
    int downloads = 0, deletes = 0;
    std::vector<std::int64_t> plays;
    auto bar = std::make_shared<KSMediaDetailToolBar>(
        true, [&] { ++downloads; }, [&](std::int64_t s) { plays.push_back(s); }, [&] { ++deletes; });
    root->view().addSubview(bar);
    TestDriver::settle();
    // 667 - 49 - 64 is 554: the bar's own height and another 64 come off 667, so the bar ends at y
    // 603.
    EXPECT_EQ(bar->frame(), platform::Rect(0, 667 - 49 - 64, 375, 49));
    EXPECT_EQ(bar->backgroundColor(), platform::Color::whiteColor());
    const auto size = platform::Picture::named("camera_video_download_normal")->size();
    // The outer buttons keep 8 points from each side (375 - 8 = 367), and the play button is
    // centred on half the width, 187.5. Half of the height of 49 gives the 24.5 below.
    EXPECT_DOUBLE_EQ(bar->downLoadButton()->frame().minX(), 8);
    EXPECT_DOUBLE_EQ(bar->deleteButton()->frame().maxX(), 367);
    EXPECT_DOUBLE_EQ(bar->playButton()->frame().midX(), 187.5);
    for (const auto& b : {bar->downLoadButton(), bar->playButton(), bar->deleteButton()}) {
        EXPECT_EQ(b->frame().size, size);
        EXPECT_DOUBLE_EQ(b->frame().midY(), 24.5);
    }

    struct Row {
        std::int64_t state;
        bool hidden, selected;
    };
    // States 0 and 7 hide the button, 1 and -1 select it, and 2 shows it unselected. 0 and 1 come
    // round again after other states, so a look left over from the row before would fail here.
    for (const Row& r : {Row{0, true, false}, Row{1, false, true}, Row{2, false, false}, Row{0, true, false},
                         Row{7, true, false}, Row{1, false, true}, Row{-1, false, true}}) {
        SCOPED_TRACE(r.state);
        bar->setMediaState(r.state);
        EXPECT_EQ(bar->mediaState(), r.state);
        EXPECT_EQ(bar->playButton()->isHidden(), r.hidden);
        EXPECT_EQ(bar->playButton()->isSelected(), r.selected);
    }
    // State 2 leaves the play button showing for the tap, and the play block is handed the state,
    // so plays holds exactly one 2.
    bar->setMediaState(2);
    ASSERT_TRUE(TestDriver::tapIdentifier("toolbar.play"));
    ASSERT_TRUE(TestDriver::tapIdentifier("toolbar.download"));
    ASSERT_TRUE(TestDriver::tapIdentifier("toolbar.delete"));
    EXPECT_EQ(plays, std::vector<std::int64_t>{2});
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(deletes, 1);
    screenshot("media-detail-tool-bar");

    // Missing blocks: taps do nothing.
    auto bare = std::make_shared<KSMediaDetailToolBar>(false, nullptr, nullptr, nullptr);
    // This bar is never put into a view, so its handlers are called directly instead of through
    // the driver.
    EXPECT_FALSE(bare->downloadBlock());
    EXPECT_FALSE(bare->playBlock());
    EXPECT_FALSE(bare->deleteBlock());
    bare->onDownloadButtonTapped();
    bare->onPlayButtonTapped();
    bare->onDeleteButtonTapped();
}

}  // namespace
