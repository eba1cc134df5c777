#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/screens/KSBaseNavigationController.h"
#include "platform/ui/MediaPlayer.h"
#include "share/ShareFixture.h"

// A player that plays nothing: its time, duration and status are set by the test, and it
// records what the screen asked of it.
class FakeMediaPlayer : public platform::MediaPlayer {
public:
    explicit FakeMediaPlayer(std::string url) : url_(std::move(url)) {}
    void play() override {
        playing = true;
        ++plays;
    }
    void pause() override {
        playing = false;
        ++pauses;
    }
    void seek(double seconds) override {
        seeks.push_back(seconds);
        time = seconds;
    }
    double currentTime() const override { return time; }
    double duration() const override { return length; }
    bool isPlaying() const override { return playing; }
    Status status() const override { return status_; }
    std::string url() const override { return url_; }
    std::shared_ptr<const platform::Image> currentFrame() const override { return nullptr; }

    void report(Status s) {
        status_ = s;
        notifyStatus(s);
    }
    void finish() {
        playing = false;
        notifyEnd();
    }

    double time = 0, length = 0;
    bool playing = false;
    int plays = 0, pauses = 0;
    std::vector<double> seeks;

private:
    std::string url_;
    Status status_ = Status::Unknown;
};

// The share fixture with a navigation controller as the window's root and the players made by
// the platform replaced by fakes (the last one made is kept).
class PlayerScreenFixture : public ShareFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Pushes without animation and lets the screens settle.
    void push(const std::shared_ptr<platform::ViewController>& vc);
    // The rotation angle of a view's transform, in [0, 2 pi).
    static double angleOf(const platform::View& view);
    // The longest animation running on a view's layer (0 when none).
    static double longestAnimation(const platform::View& view);

    std::shared_ptr<KSBaseNavigationController> nav;
    std::shared_ptr<FakeMediaPlayer> fake;
    std::vector<std::string> urls;
    bool fakes = true;
};
