#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class MediaPlayer;
class PlayerLayer;
}  // namespace platform

class KSPlayerControlView;

// A small video view: it shows a player through its own player layer and lays the 44-point
// control bar along its bottom edge. The bar shows itself when the view is laid out and hides
// 5 s later; a touch toggles it (showing fades it in over 1 s, and the 5 s count from the end
// of the fade).
class KSCustomPlayerView : public platform::View {
public:
    static constexpr double kHideDelay = 5.0;
    static constexpr double kShowDuration = 1.0;

    explicit KSCustomPlayerView(const platform::Rect& frame = {});
    ~KSCustomPlayerView() override;

    platform::PlayerLayer& playerLayer() const;
    std::shared_ptr<platform::MediaPlayer> player() const;
    void setPlayer(std::shared_ptr<platform::MediaPlayer> player);

    void layoutSubviews() override;
    void touchesBegan(const platform::Touches& touches) override;
    // Cancels every delayed call pending on the view, then hides the bar 5 s from now.
    void hideControlViewAfterDelay();
    void hidenControlView();

    // Stored only: the volume is not applied to the player.
    float volume() const { return volume_; }
    void setVolume(float v) { volume_ = v; }
    const platform::Rect& originalFrame() const { return originalFrame_; }
    void setOriginalFrame(const platform::Rect& r) { originalFrame_ = r; }
    const std::shared_ptr<KSPlayerControlView>& playerControl() const { return playerControl_; }
    void setPlayerControl(std::shared_ptr<KSPlayerControlView> c) { playerControl_ = std::move(c); }

private:
    float volume_ = 0;
    platform::Rect originalFrame_;
    std::shared_ptr<KSPlayerControlView> playerControl_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
