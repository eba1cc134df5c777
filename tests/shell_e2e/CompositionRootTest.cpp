// The composition root: every hook slot by which a lower folder reaches a higher one is filled
// when the app starts, emptied when the harness stops, and no folder's install fills another's.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "album/KSSegmentedViewController.h"
#include "app/KSAppShellHooks.h"
#include "app/live/KSCarCameraViewHooks.h"
#include "firmware/KSFirmwareScreenHooks.h"
#include "foundation/screens/DDBaseScreenHooks.h"
#include "link/KSRequestManagerHooks.h"
#include "platform/AssetImageGenerator.h"
#include "platform/services/SystemPrompt.h"
#include "root/AppRoot.h"
#include "support/AppHarness.h"
#include "support/TestHome.h"

namespace {

// Each slot by name, and whether it is filled now.
std::vector<std::pair<std::string, bool>> slots() {
    const auto& shell = KSAppShellHooks::shared();
    const auto& live = KSCarCameraViewHooks::shared();
    const auto& base = DDBaseScreenHooks::shared();
    // The flags are read during this call and returned by value, so the list is a snapshot: call
    // it again after each start, stop or install. The last two entries have no hook member to test
    // and are probed by a call instead. A hook missing from this list is checked by neither test.
    return {
        {"KSRequestManagerHooks.analyticsSwitch", bool(KSRequestManagerHooks::shared().analyticsSwitch)},
        {"KSRequestManagerHooks.isChinaSerialNumber", bool(KSRequestManagerHooks::shared().isChinaSerialNumber)},
        {"DDBaseScreenHooks.cameraWiFiCheck", bool(base.cameraWiFiCheck)},
        {"DDBaseScreenHooks.cameraDisconnect", bool(base.cameraDisconnect)},
        {"DDBaseScreenHooks.albumAccessCheck", bool(base.albumAccessCheck)},
        {"DDBaseScreenHooks.makeCameraSettingScreen", bool(base.makeCameraSettingScreen)},
        {"KSAppShellHooks.square", bool(shell.square)},
        {"KSAppShellHooks.album", bool(shell.album)},
        {"KSAppShellHooks.setting", bool(shell.setting)},
        {"KSAppShellHooks.mall", bool(shell.mall)},
        {"KSAppShellHooks.albumSelected", bool(shell.albumSelected)},
        {"KSAppShellHooks.albumDeselected", bool(shell.albumDeselected)},
        {"KSAppShellHooks.resetDownloadedMedia", bool(shell.resetDownloadedMedia)},
        {"KSCarCameraViewHooks.makeGuidingScreen", bool(live.makeGuidingScreen)},
        {"KSCarCameraViewHooks.makeWiFiSettingScreen", bool(live.makeWiFiSettingScreen)},
        {"KSCarCameraViewHooks.makeFirmwareDetailScreen", bool(live.makeFirmwareDetailScreen)},
        {"KSCarCameraViewHooks.makeImageDetailScreen", bool(live.makeImageDetailScreen)},
        {"KSCarCameraViewHooks.checkedFirmwareKey", bool(live.checkedFirmwareKey)},
        {"KSCarCameraViewHooks.saveImage", bool(live.saveImage)},
        {"KSFirmwareScreenHooks.makeHelpPage", bool(KSFirmwareScreenHooks::shared().makeHelpPage)},
        {"AssetImageGenerator factory", platform::AssetImageGenerator::create("/nothing.mp4") != nullptr},
        {"SystemPrompt presenter", platform::SystemPrompt::canAsk()},
    };
}

class CompositionRootTest : public testing_support::TestHome {
protected:
    void TearDown() override {
        // Runs even when a test has already stopped the harness, never started it, or left early
        // on a failed ASSERT, so stopping has to be harmless in all three cases.
        harness.stop();
        // The hook objects are shared by the whole process and outlast the fixture. The album test
        // fills slots without starting the harness, so teardown must not let installs carry over:
        // the start test expects each slot empty at its beginning.
        AppRoot::resetInstalls();
        TestHome::TearDown();
    }
    testing_support::AppHarness harness;
};

TEST_F(CompositionRootTest, StartingTheAppFillsEverySlotAndStoppingEmptiesThem) {
    // Without this pass, a slot left filled by an earlier test would look as if the start had
    // filled it. EXPECT goes on after a failure, so one run names each wrong slot.
    for (const auto& [name, filled] : slots()) EXPECT_FALSE(filled) << name << " before start";
    ASSERT_TRUE(harness.start());
    for (const auto& [name, filled] : slots()) EXPECT_TRUE(filled) << name;
    harness.stop();
    for (const auto& [name, filled] : slots()) EXPECT_FALSE(filled) << name << " after stop";
}

// The album tab's root fills the tab bar's album slots and no other folder's.
TEST_F(CompositionRootTest, TheAlbumRootInstallsOnlyItsOwnSlots) {
    // Called with the harness not started, so a slot found filled below comes from this install
    // alone.
    KSSegmentedViewController::installRootHooks();
    for (const auto& [name, filled] : slots()) {
        // These names must match the strings in slots() exactly: four of its 22 entries are
        // expected filled, the other 18 empty.
        const bool albumSlot = name == "KSAppShellHooks.album" || name == "KSAppShellHooks.albumSelected" ||
                               name == "KSAppShellHooks.albumDeselected" ||
                               name == "KSAppShellHooks.resetDownloadedMedia";
        // Comparing for equality catches both mistakes: "KSAppShellHooks.album" left empty fails,
        // and so does "KSAppShellHooks.square" filled.
        EXPECT_EQ(filled, albumSlot) << name;
    }
}

}  // namespace
