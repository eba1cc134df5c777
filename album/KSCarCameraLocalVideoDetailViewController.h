#pragma once
#include <memory>

#include "platform/ui/MediaPlayer.h"
#include "player/KSCarCameraBaseVideoDetailViewController.h"

class KSLocalAlbumMedia;

// One video of the local album page played in the base player screen: a video of the app's
// album in the photo library (played from its library URL) or a file of the app's folder
// Documents/"videoFile" (played from its file URL). It starts playing once the player is
// ready; deletes the video (the library asks the user; a folder file after an action sheet)
// and pops; shares it through the system's activity sheet (with QZone, without Weibo),
// pausing while the sheet is up. A video the player cannot open shows "video_background.jpg"
// and an alert, and keeps share and full screen off. Main thread only.
class KSCarCameraLocalVideoDetailViewController : public KSCarCameraBaseVideoDetailViewController {
public:
    // The play button of a video that cannot be played.
    static constexpr int kFailedPlayButtonTag = 291;

    explicit KSCarCameraLocalVideoDetailViewController(std::shared_ptr<KSLocalAlbumMedia> media);
    ~KSCarCameraLocalVideoDetailViewController() override;

    void viewDidLoad() override;
    // The share sheet's "more": the activity sheet with the video alone, Weibo excluded.
    void shareViewMoreButtonClicked(KSShareView& sheet) override;
    void clickTrashItem();
    void clickPlayButton(platform::Button& sender) override;
    void clickShareButton(platform::Button& sender) override;
    void addObserverToPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item) override;
    void removeObserverFromPlayerItem(const std::shared_ptr<platform::MediaPlayer>& item) override;
    void observeValueForKeyPath(const std::string& keyPath, platform::MediaPlayer* object,
                                const nlohmann::json& change) override;

    const std::shared_ptr<KSLocalAlbumMedia>& mediaInfo() const { return mediaInfo_; }

private:
    void showCannotPlayAlert();
    void resumeIfNeeded();

    std::shared_ptr<KSLocalAlbumMedia> mediaInfo_;
    platform::MediaPlayer::Token statusObserver_ = 0;
};
