#pragma once
#include <functional>

#include "foundation/screens/KSTabBaseViewController.h"
#include "link/KSHTTPCommandServerDataSource.h"

// The album tab's root screen (root of tab 1). The base's lost-link toast is not shown on it:
// the album shows the lost link in its own pages.
//
// The tab bar tells it when the tab is entered (the camera goes into playback mode and its
// file list is asked for) and left (the camera goes back into recording mode while the tab
// bar waits). It receives the camera's file list as the command client's data source.
class KSSegmentedViewController : public KSTabBaseViewController, public KSHTTPCommandServerDataSource {
public:

    // Makes this screen the root of the tab bar's album tab, lets the tab bar tell it when the
    // tab is entered and left, and lets the application delegate empty the downloader's list
    // of this run's downloads. The app calls it once at start-up.
    static void installRootHooks();

    bool showsLostLinkToast() const override { return false; }

    // The album tab was entered: fetch the file list.
    void tabBarControllerSelectSegment();
    // The album tab was left: with a known camera the tab bar stops taking touches until the
    // camera answers the switch back to recording mode; the block runs exactly once, at once
    // without a known camera.
    void tabBarControllerDeselectSegmentWithEndBlock(std::function<void()> endBlock);
    // Playback mode (3001 "2"), then the file list (3015); without a known camera the list
    // fails at once.
    void sendCommand();
    void carCameraHaveNoSDCard();

    void httpSeverGetFileSuccessed(KSHTTPCommandSever& server, const nlohmann::json& result) override;
    void httpSeverGetFileFaild(KSHTTPCommandSever& server) override;
};
