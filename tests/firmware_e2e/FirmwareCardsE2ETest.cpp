// The new-firmware card and the older firmware information screen, shown in a window.
#include "firmware/FirmwareUpdateViewController.h"
#include "firmware/KSFirmWareUpdateTipsView.h"
#include "firmware_e2e/FirmwareE2EFixture.h"
#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace firmware_e2e {
namespace {

using platform::L;

class FirmwareCardsE2ETest : public FirmwareE2EFixture {};

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Both ways of dismissing the card must take it out of the window without firing the download
// button, whose touches are counted by an action added here.
TEST_F(FirmwareCardsE2ETest, TheCardGoesOnLaterOrATouchOutsideAndStartsNothing) {
    for (const char* how : {"later", "overlay"}) {
        SCOPED_TRACE(how);
        auto card = std::make_shared<KSFirmWareUpdateTipsView>("Sharper night video.");
        card->setFrame(window->bounds());
        int downloads = 0;
        card->downloadButton()->addAction(platform::TouchUpInside, [&](platform::Control&) { ++downloads; });
        window->addSubview(card);
        TestDriver::settle();
        if (std::string(how) == "later") {
            // The two buttons' titles in 14 points, scaled with the screen's width.
            const double W = platform::Screen::bounds().width;
            auto* later = dynamic_cast<platform::Button*>(TestDriver::find("firmware.tips.later"));
            ASSERT_TRUE(later);
            // The design width is 375 points: on a screen 414 wide the titles come to 14 * 414 /
            // 375 = 15.456 points.
            EXPECT_DOUBLE_EQ(later->titleLabel().font().pointSize, 14 * W / 375);
            EXPECT_DOUBLE_EQ(card->downloadButton()->titleLabel().font().pointSize, 14 * W / 375);
            screenshot("firmware-tips-card");
            ASSERT_TRUE(TestDriver::tapIdentifier("firmware.tips.later"));
        } else {
            // A point near the window's corner lies on the overlay, outside the card itself.
            ASSERT_TRUE(TestDriver::tapAt({5, 5}));
        }
        TestDriver::settle();
        EXPECT_EQ(card->superview(), nullptr);
        EXPECT_EQ(downloads, 0);
    }
    auto empty = std::make_shared<KSFirmWareUpdateTipsView>("");
    empty->setFrame(window->bounds());
    auto full = std::make_shared<KSFirmWareUpdateTipsView>("Notes");
    EXPECT_EQ(empty->notes()->text(), "");
    // The notes area keeps its frame when there is no text, so the card's layout does not depend
    // on the notes.
    EXPECT_EQ(empty->notes()->frame(), full->notes()->frame());
    window->addSubview(empty);
    ASSERT_TRUE(TestDriver::tapIdentifier("firmware.tips.download"));  // the owner's business: the card stays
    EXPECT_NE(empty->superview(), nullptr);
    empty->removeFromSuperview();
}

TEST_F(FirmwareCardsE2ETest, TheInformationScreenShowsTheNotesOnceAndTheButtonOnlyWhenNeeded) {
    // The stored record supplies the memo that the screen is expected to show; the next line reads
    // it back and needs the record to exist.
    storeDownloaded("V-0.08.003", true);
    const std::string memo = *KSFirmwareStore::downloadedRecord()->firmwareMemo();
    for (bool differ : {false, true}) {
        SCOPED_TRACE(differ);
        auto screen = std::make_shared<FirmwareUpdateViewController>();
        screen->setFirmwareVersion("V-0.08.002");
        // The update button depends on these two versions being different, not on the stored
        // record, which is the same in both rounds.
        screen->setLastestFirmewareVersion(differ ? "V-0.08.003" : "V-0.08.002");
        push(2, screen);
        EXPECT_EQ(screen->isneedUpdate(), differ);
        const std::string text = textOf("firmware.info.text");
        EXPECT_EQ(count(text, memo), 1u) << text;
        // A version that is missing from the text fails here as well, because find then returns
        // npos, the largest value. The memo's presence was settled by the count above.
        EXPECT_EQ(text.find("V-0.08.002") < text.find(memo), true);
        auto* button = TestDriver::find("firmware.info.upload");  // hidden views are not found
        // The lookup can return null, so the pointer is tested before its visibility is asked.
        EXPECT_EQ(button != nullptr && TestDriver::isVisible(*button), differ);
        screenshot(differ ? "firmware-info-update" : "firmware-info-current");
        // The screen leaves the stack before the next round, so that lookups by identifier there
        // find the new screen's views and not this one's.
        navs[2]->popToRootViewController(false);
        TestDriver::settle();
    }
}

}  // namespace
}  // namespace firmware_e2e
