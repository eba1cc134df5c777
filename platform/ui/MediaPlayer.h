#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Image.h"
#include "platform/ui/Layer.h"

namespace platform {

// A media player as the UI sees it: play, pause, seek, its status and the picture it shows
// now. The media engine provides the real one through the factory; without it, players
// are stand-ins that fail at once with a clear error. Observers run on the main loop.
class MediaPlayer {
public:
    enum class Status { Unknown, ReadyToPlay, Failed };
    using Factory = std::function<std::shared_ptr<MediaPlayer>(const std::string& url)>;

    virtual ~MediaPlayer() = default;

    static std::shared_ptr<MediaPlayer> create(const std::string& url);
    static void setFactory(Factory factory);

    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(double seconds) = 0;
    virtual double currentTime() const = 0;
    virtual double duration() const = 0;
    virtual bool isPlaying() const = 0;
    virtual Status status() const = 0;
    virtual std::optional<Error> error() const { return std::nullopt; }
    virtual std::string url() const = 0;
    // The picture to show now (nothing before the first frame).
    virtual std::shared_ptr<const Image> currentFrame() const = 0;

    float volume = 1.0f;

    using Token = std::uint64_t;
    Token addStatusObserver(std::function<void(Status)> fn);
    Token addEndObserver(std::function<void()> fn);
    void removeObserver(Token token);

protected:
    // For implementations: tell the observers (call on the main loop).
    void notifyStatus(Status s);
    void notifyEnd();

private:
    struct Observer {
        Token token;
        std::function<void(Status)> status;
        std::function<void()> end;
    };
    std::vector<Observer> observers_;
    Token next_ = 1;
};

enum class VideoGravity { ResizeAspect, ResizeAspectFill, Resize };

// A layer that shows a player's current picture.
class PlayerLayer : public Layer {
public:
    std::shared_ptr<MediaPlayer> player;
    VideoGravity videoGravity = VideoGravity::ResizeAspect;
    void drawContent(GraphicsContext& ctx, const LayerState& state) const override;
};

}  // namespace platform
