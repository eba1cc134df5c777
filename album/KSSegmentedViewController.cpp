#include "album/KSSegmentedViewController.h"

#include <vector>

#include "album/KSAlbumDownloadManger.h"
#include "app/AppDelegate.h"
#include "app/KSCarCameraTabBarController.h"
#include "foundation/KSUserDefaultsUtils.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/ui/Application.h"
#include "platform/ui/ProgressHUD.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "app/live/KSCarCameraViewController.h"

using namespace platform;

namespace {
constexpr int kNoMemoryCard = -13;

std::shared_ptr<Window> appWindow() {
    auto* d = Application::shared().delegate();
    return d ? d->window() : nullptr;
}

bool cameraKnown() { return !KSUserDefaultsUtils::valueWithKey(KSCarCameraViewController::kIsConnectKey).is_null(); }

// Every progress overlay on the window fades out once (a fading one is still on the window, so
// hiding "the topmost until none is left" would never end).
void hideOverlays() {
    auto window = appWindow();
    if (!window) return;
    std::vector<ProgressHUD*> huds;
    for (const auto& v : window->subviews())
        if (auto* hud = dynamic_cast<ProgressHUD*>(v.get())) huds.push_back(hud);
    for (auto* hud : huds) {
        hud->removeFromSuperViewOnHide = true;
        hud->hide(true);
    }
}
}  // namespace

void KSSegmentedViewController::installRootHooks() {
    auto& hooks = KSCarCameraTabBarController::rootHooks();
    hooks.album = [] { return std::make_shared<KSSegmentedViewController>(); };
    hooks.albumSelected = [](ViewController& album) {
        if (auto* root = dynamic_cast<KSSegmentedViewController*>(&album)) root->tabBarControllerSelectSegment();
    };
    hooks.albumDeselected = [](ViewController& album, std::function<void()> end) {
        if (auto* root = dynamic_cast<KSSegmentedViewController*>(&album))
            root->tabBarControllerDeselectSegmentWithEndBlock(std::move(end));
        else if (end)
            end();
    };
    AppDelegate::setDownloadedMediaReset([] { KSAlbumDownloadManger::shareAlbumDownloadManager().removeDownloadedMediaInfo(); });
}

void KSSegmentedViewController::tabBarControllerSelectSegment() { sendCommand(); }

void KSSegmentedViewController::sendCommand() {
    auto& server = KSHTTPCommandSever::shareHttpSever();
    server.setDataSource(std::dynamic_pointer_cast<KSSegmentedViewController>(shared_from_this()));
    if (!cameraKnown()) {
        httpSeverGetFileFaild(server);
        return;
    }
    if (auto window = appWindow()) ProgressHUD::showAddedTo(*window, true);
    auto weak = weakSelf(this);
    KSCarCameraCommand::commandModeChangeWithParm(
        "2", [](const nlohmann::json&) { KSCarCameraCommand::commandGetAllFileList(); },
        [weak](const Error& error) {
            auto self = weak.lock();
            if (!self) return;
            if (error.code == kNoMemoryCard)
                self->carCameraHaveNoSDCard();
            else
                self->httpSeverGetFileFaild(KSHTTPCommandSever::shareHttpSever());
        });
}

void KSSegmentedViewController::tabBarControllerDeselectSegmentWithEndBlock(std::function<void()> endBlock) {
    if (!cameraKnown()) {
        if (endBlock) endBlock();
        return;
    }
    auto* tabs = tabBarController();
    std::weak_ptr<ViewController> weakTabs = tabs ? tabs->weak_from_this() : std::weak_ptr<ViewController>();
    if (tabs) tabs->tabBar().setUserInteractionEnabled(false);
    auto done = [weakTabs, endBlock](auto&&...) {
        if (auto t = std::dynamic_pointer_cast<TabBarController>(weakTabs.lock())) t->tabBar().setUserInteractionEnabled(true);
        if (endBlock) endBlock();
    };
    KSCarCameraCommand::commandModeChangeWithParm("1", done, done);
}

void KSSegmentedViewController::carCameraHaveNoSDCard() { hideOverlays(); }

void KSSegmentedViewController::httpSeverGetFileSuccessed(KSHTTPCommandSever& server, const nlohmann::json&) {
    if (server.command() != "3015") return;
    hideOverlays();
}

void KSSegmentedViewController::httpSeverGetFileFaild(KSHTTPCommandSever&) { hideOverlays(); }
