#pragma once
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ui/View.h"

namespace platform {
class Button;
}

// A white bar for the bottom of a media detail screen: download on the left, play in the
// middle and delete on the right, each reporting through the block given at creation. The
// play button follows the media state: 0 no playable media (hidden), 1 playing (selected),
// 2 paused (not selected). No screen shows it today. Main thread only.
class KSMediaDetailToolBar : public platform::View {
public:
    using Block = std::function<void()>;
    using PlayBlock = std::function<void(std::int64_t mediaState)>;

    // `animated` is not used. A missing block leaves its button without effect.
    KSMediaDetailToolBar(bool animated, Block downloadBlock, PlayBlock playBlock, Block deleteBlock);

    std::int64_t mediaState() const { return mediaState_; }
    // Stores the state; 0, 1 and 2 also set the play button's look, others only store.
    void setMediaState(std::int64_t state);

    void onDownloadButtonTapped();
    void onPlayButtonTapped();
    void onDeleteButtonTapped();

    const std::shared_ptr<platform::Button>& downLoadButton() const { return downLoadButton_; }
    const std::shared_ptr<platform::Button>& playButton() const { return playButton_; }
    const std::shared_ptr<platform::Button>& deleteButton() const { return deleteButton_; }
    const Block& downloadBlock() const { return downloadBlock_; }
    const PlayBlock& playBlock() const { return playBlock_; }
    const Block& deleteBlock() const { return deleteBlock_; }

    void layoutSubviews() override;

private:
    std::int64_t mediaState_ = 0;
    std::shared_ptr<platform::Button> downLoadButton_, playButton_, deleteButton_;
    Block downloadBlock_;
    PlayBlock playBlock_;
    Block deleteBlock_;
};
