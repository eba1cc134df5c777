// The live view's reactions once connected: camera events from the simulator's event socket,
// snapshots (command 2021) saved into the photo library, the prompts after the settings
// answer, and screenshots of the panel's states and of the playing picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "LiveViewFixture.h"
#include "app/live/KSCameraStreamFullView.h"
#include "app/live/KSCarCameraControlPanelView.h"
#include "app/live/KSCarCameraStreamView.h"
#include "app/live/KSConnectView.h"
#include "firmware/KSFirmWareUtil.h"
#include "firmware/KSFirmwareStore.h"
#include "platform/Data.h"
#include "firmware/KSSettingFirmwareDetailViewController.h"
#include "foundation/DDUserData.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "foundation/screens/KSBaseNavigationController.h"
#include "foundation/ui/LGTipsView.h"
#include "link/KSFirmwareObject.h"
#include "link/KSSocketServer.h"
#include "media/KSMediaPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TestDriver.h"
#include "platform/ui/Window.h"
#include "album/KSMediaDetailImageViewController.h"
#include "settings/KSGuidingViewController.h"
#include "settings/KSCarCameraSettingController.h"
#include "settings/KSWiFiSettingViewController.h"
#include "link/KSRequestManager.h"

using platform::TestDriver;

namespace {

bool listed(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

class LiveViewEventsTest : public LiveViewFixture {
protected:
    static void settleReal(double seconds = 0.3) { pumpUntil([] { return false; }, seconds); }
    std::size_t overlays() const {
        std::size_t n = 0;
        for (auto& v : window->subviews())
            if (dynamic_cast<LGTipsView*>(v.get())) ++n;
        return n;
    }
    // Connects again after the panel showed a state (the connect button's way).
    void reconnect() {
        selectTab(0);
        ASSERT_TRUE(playerThreadsDone());
        camera.clearRequests();
        ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    }
    // The snapshot button of the panel below the picture, once it is enabled again.
    void tapSnapshot() {
        advance(2);
        auto& button = live->controlPanelView().snapshotButton();
        ASSERT_TRUE(button.isEnabled());
        button.sendActions(platform::TouchUpInside);
    }
    // A finished firmware download of the given version, stored as the firmware folder stores it.
    // A verified download of that version, as the firmware screen keeps it; the image in the
    // firmware folder, gone, or changed since its digest was taken.
    enum class Image { Sound, Gone, Spoiled };
    static void saveDownloadedFirmware(const std::string& version, Image kept = Image::Sound) {
        KSUserDefaultsUtils::saveValue("ZU800ACN201605040001", KSRequestManager::kSerialNumberKey);
        auto key = KSFirmWareUtil::getFileNameFromSerialNumber();
        ASSERT_TRUE(key);
        KSFirmwareObject release;
        release.setFirmwareCode(version);
        release.setSave(true);
        release.setDownloadedFileName("K27_" + version + ".bin.gz");
        release.setMd5Code(platform::md5Hex(platform::dataFromString("gzip image")));
        release.saveToUserDefaults(*key);
        const std::string image = KSFirmwareStore::folderPath() + "/K27_" + version + ".bin.gz";
        std::filesystem::remove(image);
        if (kept != Image::Gone)
            platform::writeFileAtomically(image, platform::dataFromString(kept == Image::Sound ? "gzip image" : "gzip imag"));
    }
    platform::ViewController* topOfLiveTab() const { return navs[2]->viewControllers().back().get(); }
};

}  // namespace

TEST_F(LiveViewEventsTest, CameraEvents) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    struct Row {
        const char* status;
        std::function<void()> check;
    };
    // Busy: the base's overlay covers the window; saved: it goes and the toast says so.
    camera.events().push(sim::CameraSim::eventXml("3020", "8"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 1; }));
    EXPECT_EQ(live->tipsView()->frame(), window->bounds());
    camera.events().push(sim::CameraSim::eventXml("3020", "9"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 0 && listed(liveToasts(), text("camera_video_save_ablum")); }));
    advance(5);
    camera.events().push(sim::CameraSim::eventXml("3020", "-9"));
    ASSERT_TRUE(pumpUntil([&] { return listed(liveToasts(), text("camera_cord_error_retry")); }));
    // Other statuses change nothing.
    for (const char* status : {"-22", "-23", "10"}) {
        camera.events().push(sim::CameraSim::eventXml("3020", status));
        settleReal(0.2);
        EXPECT_EQ(panelState(), -1) << status;
    }
    EXPECT_TRUE(playerThreadsDone());
    EXPECT_TRUE(live->currentMediaPlayer()->isPlaying());

    // The camera powers off (6) or gives the link up (-27): the socket is cut, state 3.
    for (const char* status : {"6", "-27"}) {
        SCOPED_TRACE(status);
        camera.events().push(sim::CameraSim::eventXml("3020", status));
        ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }));
        EXPECT_FALSE(KSSocketServer::sharedSocketServer().isConnect());
        ASSERT_TRUE(pumpUntil([&] { return rtsp->activeStreams() == 0; }, 30));
        ASSERT_NO_FATAL_FAILURE(reconnect());
    }
}

TEST_F(LiveViewEventsTest, TheBusyOverlayCoversTheTurnedScreenInFullScreen) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    live->actionButtonClick(&live->transitionButton());
    advance(0.6);
    ASSERT_FALSE(live->fullView().isHidden());
    EXPECT_TRUE(live->controlPanelView().isHidden());
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    camera.events().push(sim::CameraSim::eventXml("3020", "8"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 1; }));
    const auto t = live->tipsView()->transform();
    EXPECT_NEAR(t.b, 1.0, 1e-9) << "turned by a quarter";
    // Saved: the toast goes into the full-screen overlay.
    camera.events().push(sim::CameraSim::eventXml("3020", "9"));
    ASSERT_TRUE(pumpUntil([&] { return overlays() == 0 && listed(toastsIn(live->fullView()), text("camera_video_save_ablum")); }));
    // A connection state leaves full screen at once.
    camera.events().push(sim::CameraSim::eventXml("3020", "6"));
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }));
    EXPECT_TRUE(live->fullView().isHidden());
    EXPECT_FALSE(live->controlPanelView().isHidden());
}

TEST_F(LiveViewEventsTest, SnapshotNeedsFirmwareV0_08_002) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    struct Row {
        const char* version;
        bool sent;
    };
    const Row rows[] = {{"V-0.08.001", false}, {"V-0.07.999", false}, {"V-0.08.002", true}, {"V-0.10.000", true},
                        {"V-0.8.10", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        saved->clear();
        camera.clearRequests();
        KSUserDefaultsUtils::saveValue(row.version, "firmware_version");
        tapSnapshot();
        if (row.sent) {
            ASSERT_TRUE(pumpUntil([&] { return saved->size() == 1; }));
            EXPECT_EQ(countCode("2021"), 1u);
            EXPECT_TRUE(alerts().empty());
        } else {
            EXPECT_TRUE(listed(alerts(), text("firmware_unsupport_snapshot")));
            ASSERT_TRUE(tapAlertButton(text("app_cancel")));
            settleReal();
            EXPECT_EQ(countCode("2021"), 0u) << "no request";
        }
        advance(5);
    }
}

TEST_F(LiveViewEventsTest, ASnapshotIsSavedAndShownInTheTipBar) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    tapSnapshot();
    EXPECT_FALSE(live->controlPanelView().snapshotButton().isEnabled()) << "no second snapshot meanwhile";
    EXPECT_NE(live->hud(), nullptr) << "the waiting indicator";
    ASSERT_TRUE(pumpUntil([&] { return saved->size() == 1; }));
    ASSERT_TRUE(saved->front().success);
    ASSERT_TRUE(saved->front().asset);
    auto image = platform::PhotoLibrary::shared().fullResolutionImage(*saved->front().asset);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 96);
    EXPECT_EQ(image->pixelHeight(), 54);
    TestDriver::settle();
    EXPECT_TRUE(live->controlPanelView().snapshotButton().isEnabled());
    EXPECT_EQ(live->hud(), nullptr);
    EXPECT_TRUE(live->transitionButton().isHidden()) << "the tip bar is up";
    EXPECT_NE(live->playerView().cameraImageView().image(), nullptr) << "the thumbnail";
    // When the bar goes, the full-screen button comes back while the picture plays.
    advance(KSCarCameraStreamView::kShowDuration + KSCarCameraStreamView::kSlideDuration + 0.1);
    EXPECT_FALSE(live->transitionButton().isHidden());
}

namespace {

platform::Rect onScreen(const platform::View& v) { return v.convertRectTo(v.bounds(), nullptr); }

void expectNear(const platform::Rect& got, const platform::Rect& want, const char* what) {
    EXPECT_NEAR(got.x(), want.x(), 0.5) << what;
    EXPECT_NEAR(got.y(), want.y(), 0.5) << what;
    EXPECT_NEAR(got.width(), want.width(), 0.5) << what;
    EXPECT_NEAR(got.height(), want.height(), 0.5) << what;
}

// Whether a finger at the view's centre reaches the view (or something inside it).
::testing::AssertionResult reachable(platform::Window& window, platform::View& view) {
    platform::View* hit = window.hitTest(TestDriver::centerOf(view));
    if (hit && (hit == &view || hit->isDescendantOf(&view))) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a finger at the centre of " << view.debugDescription() << " reaches "
                                         << (hit ? hit->debugDescription() : std::string("nothing"));
}

}  // namespace

TEST_F(LiveViewEventsTest, FullScreenFillsTheTurnedScreenAndItsButtonsWork) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    ASSERT_TRUE(untilPictureShows()) << pictureState();
    const platform::Rect liveFrame = live->view().frame();
    const platform::Rect picture = onScreen(live->playerView());

    // In: the full-screen button, tapped as a finger would.
    ASSERT_TRUE(TestDriver::tapIdentifier("live_full_screen")) << TestDriver::dump();
    advance(0.6);
    TestDriver::settle();
    ASSERT_FALSE(live->fullView().isHidden());
    EXPECT_TRUE(navs[2]->isNavigationBarHidden());
    EXPECT_TRUE(tabs->tabBar().isHidden());
    EXPECT_TRUE(platform::Application::shared().isStatusBarHidden());
    EXPECT_TRUE(live->controlPanelView().isHidden());
    EXPECT_TRUE(live->transitionButton().isHidden());

    // The view turned a quarter fills the screen, and so do the picture and the overlay.
    const platform::Rect screen(0, 0, 375, 667);
    EXPECT_NEAR(live->view().transform().b, 1.0, 1e-9);
    expectNear(live->view().bounds(), platform::Rect(0, 0, 667, 375), "landscape bounds");
    expectNear(onScreen(live->view()), screen, "the live view");
    expectNear(onScreen(live->playerView()), screen, "the picture");
    expectNear(onScreen(live->fullView()), screen, "the overlay");
    // The overlay's top bar runs along the turned screen's top: the phone's right edge, with
    // the back button at its start (the phone's top right, 40 x 120 points); the capture button
    // is centred near the turned screen's bottom: the phone's left edge, at half its height.
    const platform::Rect back = onScreen(live->fullView().backButton());
    expectNear(back, platform::Rect(375 - 40, 0, 40, 120), "the back button");
    const platform::Rect capture = onScreen(live->fullView().recordButton());
    EXPECT_NEAR(capture.midY(), 333.5, 0.5);
    EXPECT_NEAR(capture.x(), 20, 0.5);
    EXPECT_TRUE(reachable(*window, live->fullView().backButton()));
    EXPECT_TRUE(reachable(*window, live->fullView().recordButton()));
    EXPECT_TRUE(TestDriver::isVisible(*TestDriver::findByKey("camera_preview")));

    // What the screen shows: the picture all over it, the back button's text at the top right.
    auto shot = screenshotWindow("live_full_screen");
    ASSERT_EQ(shot.pixelWidth(), 750);
    ASSERT_EQ(shot.pixelHeight(), 1334);
    const auto isBackground = [](const auto& p) {
        // The window's grey, the screen's white and the player's black edges.
        return (p.r == p.g && p.g == p.b) && (p.r >= 240 || p.r <= 8);
    };
    // A grid of cells over the screen but the top bar strip (the right 40 points); the capture
    // button's square is left out.
    const platform::Rect button(capture.x() * 2, capture.y() * 2, capture.width() * 2, capture.height() * 2);
    int cellsWithPicture = 0, cells = 0;
    constexpr int kColumns = 4, kRows = 6, kWidth = 670, kHeight = 1334;
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            std::set<std::uint32_t> colours;
            int background = 0, samples = 0;
            for (int y = row * kHeight / kRows + 3; y < (row + 1) * kHeight / kRows; y += 7) {
                for (int x = column * kWidth / kColumns + 3; x < (column + 1) * kWidth / kColumns; x += 7) {
                    if (button.contains(platform::Point{double(x), double(y)})) continue;
                    const auto p = shot.pixel(x, y);
                    colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
                    if (isBackground(p)) ++background;
                    ++samples;
                }
            }
            ++cells;
            if (colours.size() > 8 && background < samples / 4) ++cellsWithPicture;
            else ADD_FAILURE() << "cell " << column << "," << row << ": " << colours.size() << " colours, "
                               << background << " of " << samples << " background";
        }
    }
    EXPECT_EQ(cellsWithPicture, cells) << "the picture covers the whole turned screen; " << pictureState();
    int light = 0;
    for (int y = 0; y < 240; ++y)
        for (int x = 670; x < 750; ++x) {
            const auto p = shot.pixel(x, y);
            if (p.r > 200 && p.g > 200 && p.b > 200) ++light;
        }
    EXPECT_GT(light, 40) << "the back button's arrow and text at the phone's top right";

    // The capture button takes a snapshot from full screen, with the overlay's tip.
    ASSERT_TRUE(TestDriver::tapIdentifier("live.full.capture")) << TestDriver::dump();
    ASSERT_TRUE(pumpUntil([&] { return saved->size() == 1; }));
    ASSERT_TRUE(pumpUntil([&] {
        return live->fullView().tipLabel() && live->fullView().tipLabel()->text() == text("show_camera_image_detail_tip");
    }));
    EXPECT_EQ(countCode("2021"), 1u);
    advance(KSCameraStreamFullView::kTipDuration + 0.5);

    // Out: the back button returns to the live view between its bars.
    ASSERT_TRUE(TestDriver::tapIdentifier("live.full.back")) << TestDriver::dump();
    advance(0.5);
    TestDriver::settle();
    EXPECT_TRUE(live->fullView().isHidden());
    EXPECT_FALSE(navs[2]->isNavigationBarHidden());
    EXPECT_FALSE(tabs->tabBar().isHidden());
    EXPECT_FALSE(platform::Application::shared().isStatusBarHidden());
    EXPECT_FALSE(live->controlPanelView().isHidden());
    EXPECT_TRUE(live->view().transform().isIdentity());
    expectNear(live->view().frame(), liveFrame, "the live view back between the bars");
    expectNear(onScreen(live->playerView()), picture, "the picture back under the bar");
    EXPECT_TRUE(reachable(*window, live->transitionButton()));
    EXPECT_TRUE(reachable(*window, live->controlPanelView().snapshotButton()));
    screenshotWindow("live_back_from_full_screen");
    // And in again: the round trip can be repeated. A stream that ends meanwhile (its reads held
    // up past their time-out on a loaded machine) hides the button, also between a look and the
    // tap, until the live view has played it again, a second after its probe: then the tap is
    // tried again.
    bool tappedAgain = false;
    for (int attempt = 0; attempt < 3 && !tappedAgain; ++attempt) {
        ASSERT_TRUE(pumpThroughRetries([&] { return !live->transitionButton().isHidden(); }))
            << "the full-screen button shows again";
        tappedAgain = TestDriver::tapIdentifier("live_full_screen");
    }
    ASSERT_TRUE(tappedAgain) << TestDriver::dump();
    advance(0.6);
    expectNear(onScreen(live->playerView()), screen, "the picture, a second time");
    ASSERT_TRUE(TestDriver::tapIdentifier("live.full.back"));
    advance(0.5);
    expectNear(live->view().frame(), liveFrame, "the live view, a second time");
}

// How many pixels of a rectangle (in points) of a screenshot at scale 2 stand apart from a colour.
static int standingOut(const platform::Image& shot, const platform::Rect& r, platform::Image::RGBA from) {
    int n = 0;
    for (int y = static_cast<int>(r.y() * 2); y < static_cast<int>(r.maxY() * 2); ++y)
        for (int x = static_cast<int>(r.x() * 2); x < static_cast<int>(r.maxX() * 2); ++x) {
            const auto p = shot.pixel(x, y);
            if (std::abs(p.r - from.r) + std::abs(p.g - from.g) + std::abs(p.b - from.b) > 150) ++n;
        }
    return n;
}

TEST_F(LiveViewEventsTest, TheBarsTitleAndButtonsStandOutFromIt) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    auto shot = screenshotWindow("live_navigation_bar");
    auto* title = navs[2]->navigationBar().topItem()->titleView().get();
    ASSERT_TRUE(title);
    platform::View& settings = *live->rightBarButton()->customView;
    platform::View& power = *live->leftBarButton()->customView;
    const platform::Rect left = onScreen(power), middle = onScreen(*title), right = onScreen(settings);
    // The bar itself, between the power button and the title.
    const auto bar = shot.pixel(static_cast<int>(left.maxX() + middle.x()), static_cast<int>(middle.midY() * 2));
    EXPECT_GT(standingOut(shot, middle, bar), 40) << "the title";
    EXPECT_GT(standingOut(shot, right, bar), 40) << "the settings button";
    EXPECT_GT(standingOut(shot, left, bar), 40) << "the Wi-Fi power button";
}

TEST_F(LiveViewEventsTest, AStalledSnapshotFailsWithTheTip) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    platform::HttpClient::setTimeoutScale(0.05);  // the loader's 15 s made short
    camera.setStall("2021", std::chrono::milliseconds(4000));
    tapSnapshot();
    ASSERT_TRUE(pumpUntil([&] { return listed(liveToasts(), text("sanpshot_failed_tip")); }, 30));
    EXPECT_TRUE(saved->empty());
    EXPECT_TRUE(live->controlPanelView().snapshotButton().isEnabled()) << "user control comes back";
    EXPECT_EQ(live->hud(), nullptr);

    // From full screen: the overlay returns to its look and shows the failure tip.
    advance(5);
    live->actionButtonClick(&live->transitionButton());
    advance(0.6);
    live->cameraStreamFullView(live->fullView(), live->fullView().recordButton());
    EXPECT_TRUE(live->fullView().snapshotting() || !live->fullView().recordButton().isEnabled());
    ASSERT_TRUE(pumpUntil([&] {
        return live->fullView().tipLabel() && live->fullView().tipLabel()->text() == text("sanpshot_failed_tip");
    }, 30));
    EXPECT_TRUE(live->fullView().recordButton().isEnabled());
}

TEST_F(LiveViewEventsTest, ASnapshotThatIsNoPictureFails) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    camera.setRawAnswer("2021", std::string("<?xml version=\"1.0\"?><Function><Status>-22</Status></Function>"));
    tapSnapshot();
    ASSERT_TRUE(pumpUntil([&] { return listed(liveToasts(), text("sanpshot_failed_tip")); }, 30));
    EXPECT_TRUE(saved->empty());
}

TEST_F(LiveViewEventsTest, SnapshotRefusals) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    // No memory card.
    KSUserDefaultsUtils::saveBoolValue(false, "user_default_SDCard_inserted");
    tapSnapshot();
    EXPECT_TRUE(listed(liveToasts(), text("app_check_sd_card")));
    // No sequence in this run: the socket is cut as well.
    advance(5);
    KSUserDefaultsUtils::saveBoolValue(false, "user_default_start_camera_success");
    tapSnapshot();
    EXPECT_TRUE(listed(liveToasts(), text("camera_disconnect_reconnect_recorder")));
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }));
    EXPECT_EQ(countCode("2021"), 0u);
}

TEST_F(LiveViewEventsTest, TheFirmwarePromptOpensTheFirmwareScreen) {
    saveDownloadedFirmware("V-0.09.000");
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return listed(alerts(), text("camera_new_frimware_ready")); }));
    EXPECT_EQ(panelState(), -1);
    ASSERT_TRUE(tapAlertButton(text("camera_update_at_once")));
    advance(1);
    auto* screen = dynamic_cast<KSSettingFirmwareDetailViewController*>(topOfLiveTab());
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->canUpload());
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());
}

TEST_F(LiveViewEventsTest, TheFirmwarePromptNeedsANewerFirmwareAndACard) {
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(false);
    struct Row {
        const char* name;
        const char* saved;
        bool card;
        Image image = Image::Sound;
    };
    const Row rows[] = {{"same version", "V-0.08.002", true},
                        {"no memory card", "V-0.09.000", false},
                        {"image gone from the folder", "V-0.09.000", true, Image::Gone},
                        {"image changed since its check", "V-0.09.000", true, Image::Spoiled}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        selectTab(0);
        advance(5);
        camera.clearFaults();
        if (!row.card) camera.setCommandStatus("3001", -13);
        saveDownloadedFirmware(row.saved, row.image);
        live->setEarlierNetworkMac(std::nullopt);
        KSSocketServer::sharedSocketServer().cutOffSocket();
        showLive();
        ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && !alerts().empty(); }));
        EXPECT_FALSE(listed(alerts(), text("camera_new_frimware_ready")));
        EXPECT_TRUE(listed(alerts(), text("camera_message_changewifipassword"))) << "the password prompt instead";
        ASSERT_TRUE(tapAlertButton(text("app_cancel")));
        DDUserData::sharedAPPConfig().setIsChangeWifiPassword(false);
    }
}

TEST_F(LiveViewEventsTest, TheWiFiPasswordPromptOpensTheWiFiScreenOnce) {
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(false);
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return listed(alerts(), text("camera_message_changewifipassword")); }));
    ASSERT_TRUE(tapAlertButton(text("app_button_setting")));
    advance(1);
    auto* wifi = dynamic_cast<KSWiFiSettingViewController*>(topOfLiveTab());
    ASSERT_NE(wifi, nullptr);
    // Opening the Wi-Fi screen is no answer yet: only a changed passphrase is.
    EXPECT_FALSE(DDUserData::sharedAPPConfig().isChangeWifiPassword());
    ASSERT_TRUE(pumpUntil([&] { return wifi->password() == camera.state().passphrase; }));
    wifi->textFieldPassword().setText("new_pass_1");
    wifi->clickSubmitButton(*std::make_shared<platform::Button>());
    ASSERT_TRUE(tapAlertButton(text("app_confirm")));
    ASSERT_TRUE(pumpUntil([&] { return camera.state().passphrase == "new_pass_1" && countCode("3018") == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !alerts().empty(); }));
    EXPECT_TRUE(DDUserData::sharedAPPConfig().isChangeWifiPassword());
    DDUserData::resetShared();
    EXPECT_TRUE(DDUserData::sharedAPPConfig().isChangeWifiPassword()) << "saved";
    ASSERT_TRUE(tapAlertButton(text("app_confirm")));  // back to the live view
    advance(1);
    EXPECT_EQ(topOfLiveTab(), live.get());

    // Answered: never again.
    navs[2]->popToRootViewController(false);
    selectTab(0);
    live->setEarlierNetworkMac(std::nullopt);
    KSSocketServer::sharedSocketServer().cutOffSocket();
    camera.clearRequests();
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1 && panelState() == -1; }));
    settleReal();
    EXPECT_TRUE(alerts().empty());
}

TEST_F(LiveViewEventsTest, ThePasswordPromptWaitsForTheLiveTab) {
    DDUserData::sharedAPPConfig().setIsChangeWifiPassword(false);
    camera.setStall("3014", std::chrono::hours(1));
    showLive();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3014") == 1; }));
    selectTab(0);  // the user moves on before the settings answer
    camera.releaseStalls();
    ASSERT_TRUE(pumpUntil([&] { return countCode("3034") == 1; }));
    settleReal();
    EXPECT_TRUE(alerts().empty());
}

// Screenshots of the connection panel's five states and of the playing picture.
TEST_F(LiveViewEventsTest, Screenshots) {
    const char* textKeys[] = {"camera_connect_switch_wifi_remind", "camera_connect_connecting",
                              "camera_connect_check_wifi_link", "camera_connect_cut_off",
                              "camera_recorder_emergency_recording"};
    auto check = [&](int state, const std::string& name) {
        SCOPED_TRACE(name);
        EXPECT_EQ(panelState(), state);
        TestDriver::settle();
        auto texts = TestDriver::visibleTexts();
        EXPECT_TRUE(listed(texts, text("camera_connect_title"))) << TestDriver::dump();
        EXPECT_TRUE(listed(texts, text(textKeys[state]))) << TestDriver::dump();
        auto image = screenshotWindow(name);
        ASSERT_EQ(image.pixelWidth(), 750);
        ASSERT_EQ(image.pixelHeight(), 1334);
        // The header in the state's red, across the top of the screen.
        const bool dark = state >= 2;
        const auto px = image.pixel(375, 60);
        EXPECT_NEAR(px.r, dark ? 151 : 230, 12);
        EXPECT_NEAR(px.g, dark ? 13 : 20, 12);
    };

    // 1: connecting, while the camera is slow to answer.
    camera.setStall("8001", std::chrono::hours(1));
    showLive();
    check(1, "live_state1_connecting");
    camera.releaseStalls();
    // The picture plays once connected.
    ASSERT_TRUE(pumpUntil([&] { return panelState() == -1 && KSSocketServer::sharedSocketServer().isConnect(); }));
    advance(0.5);
    ASSERT_TRUE(pumpUntil([&] { return live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying(); }, 40));
    ASSERT_TRUE(untilPictureShows()) << pictureState();
    auto picture = screenshotWindow("live_playing");
    const platform::Rect r = live->playerView().convertRectTo(live->playerView().bounds(), window.get());
    std::set<std::uint32_t> colours;
    int dark = 0, total = 0;
    for (int y = static_cast<int>(r.y() * 2) + 4; y < static_cast<int>((r.y() + r.height()) * 2) - 4; y += 3) {
        for (int x = static_cast<int>(r.x() * 2) + 4; x < static_cast<int>((r.x() + r.width()) * 2) - 4; x += 3) {
            auto p = picture.pixel(x, y);
            colours.insert((std::uint32_t(p.r) << 16) | (std::uint32_t(p.g) << 8) | p.b);
            if (p.r < 16 && p.g < 16 && p.b < 16) ++dark;
            ++total;
        }
    }
    EXPECT_GT(colours.size(), 50u) << "a picture, not a flat colour; " << pictureState();
    EXPECT_LT(dark, total / 2) << "not a black picture; " << pictureState();

    // 3: the link lost.
    camera.events().dropConnections();
    ASSERT_TRUE(pumpUntil([&] { return panelState() == KSConnectView::CutOff; }));
    check(3, "live_state3_cut_off");
    // 0: the phone left the camera's Wi-Fi.
    onCameraWiFi(false);
    platform::NotificationCenter::defaultCenter().post("network changed 124");
    check(0, "live_state0_switch_wifi");
    // 2: the camera refuses the connection.
    onCameraWiFi(true);
    camera.clearFaults();
    camera.setCommandStatus("8001", -1);
    live->switchWiFiLink(&live->errorView().connectBtn());
    ASSERT_TRUE(pumpUntil([&] { return !live->isConnecting() && panelState() == KSConnectView::ConnectFailed; }));
    check(2, "live_state2_failed");
    // 4: the camera is busy with an emergency recording.
    camera.setCommandStatus("8001", -254);
    live->switchWiFiLink(&live->errorView().connectBtn());
    ASSERT_TRUE(pumpUntil([&] { return !live->isConnecting() && panelState() == KSConnectView::UrgentRecording; }));
    check(4, "live_state4_emergency");
}

TEST_F(LiveViewEventsTest, TheScreensItOpens) {
    ASSERT_NO_FATAL_FAILURE(connectAndPlay());
    // The settings button: the camera settings, without the tab bar.
    auto* settings = TestDriver::find("live_settings");
    ASSERT_NE(settings, nullptr);
    advance(2);
    ASSERT_TRUE(TestDriver::tap(*settings));
    advance(1);
    ASSERT_NE(dynamic_cast<KSCarCameraSettingController*>(topOfLiveTab()), nullptr);
    EXPECT_TRUE(topOfLiveTab()->hidesBottomBarWhenPushed());
    navs[2]->popToRootViewController(false);
    advance(1);
    ASSERT_TRUE(pumpUntil([&] { return live->currentMediaPlayer() && live->currentMediaPlayer()->isPlaying(); }, 40));
    ASSERT_TRUE(playerThreadsDone());

    // The snapshot's tip bar opens the photo, which follows the camera.
    tapSnapshot();
    ASSERT_TRUE(pumpUntil([&] { return saved->size() == 1; }));
    TestDriver::settle();
    live->playerView().onShowImageDetailButton(live->playerView().detailButton());
    advance(1);
    auto* photo = dynamic_cast<KSMediaDetailImageViewController*>(topOfLiveTab());
    ASSERT_NE(photo, nullptr);
    EXPECT_TRUE(photo->canPopWithBase());
    ASSERT_TRUE(photo->alAsset());
    EXPECT_EQ(photo->alAsset()->url, saved->front().asset->url);
    navs[2]->popToRootViewController(false);
    advance(1);

    // The guide link opens the connection guide (guide type 1), hiding the tab bar.
    live->carCameraConnectError(std::nullopt, KSConnectView::ConnectFailed);
    live->clickOnGuidingHelpButton(&live->errorView().guideBtn());
    advance(1);
    auto* guide = dynamic_cast<KSGuidingViewController*>(topOfLiveTab());
    ASSERT_NE(guide, nullptr);
    EXPECT_EQ(guide->guideType(), 1);
    EXPECT_TRUE(guide->hidesBottomBarWhenPushed());
    navs[2]->popToRootViewController(false);
    advance(1);
}

