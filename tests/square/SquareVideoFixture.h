#pragma once
// A square video played end to end: the app started as the executable starts it, the video
// opened from the latest page and played by the platform player from server-sim, each picture's
// number burnt in. The main loop runs in real time, as the engine's pictures do; the reader's
// clock can be the test's (readerOnTestClock), so that its time-outs come when the test says.
#include "SquareFixture.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>

#include "media/KSPlatformMediaPlayer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Picture.h"
#include "support/DragPath.h"
#include "support/NumberedPictures.h"

namespace square_tests {

using StreamScreen = KSCarCameraNetworkVideoDetailViewController;
inline constexpr int kPicturesASecond = 25;
// The limit of a wait for the clip to play some seconds of itself: a busy machine plays it
// slower than the clock, in real time (the waits end as soon as it has).
inline constexpr auto kPlaying = std::chrono::seconds(60);

// "mm:ss" in seconds.
inline int textSeconds(const std::string& text) {
    return std::stoi(text.substr(0, text.size() - 3)) * 60 + std::stoi(text.substr(text.size() - 2));
}

class SquareVideoFixture : public SquareFixture {
protected:
    void SetUp() override {
        SquareFixture::SetUp();
        KSPlatformMediaPlayer::install();
        platform::RunLoop::main().setVirtualTime(false);
    }
    void TearDown() override {
        item.reset();
        server.releaseStalls();
        platform::MediaPlayer::setFactory(nullptr);
        SquareFixture::TearDown();
    }
    // A clip of `seconds` with its picture numbers, served as static/clip.mp4; its bytes.
    std::int64_t serveNumberedClip(double seconds) {
        const std::string clip = (std::filesystem::path(home()) / "numbered.mp4").string();
        EXPECT_TRUE(sim::SampleMedia::writeFile(clip, testing_support::numberedClipOptions(seconds)));
        EXPECT_TRUE(server.setClipFile(clip));
        return std::int64_t(std::filesystem::file_size(clip));
    }
    // The reader's time-outs come only when the test says: its clock is the wall clock, so that
    // it measures the link's rate as it is, plus the jumps the test makes, and no silence is cut
    // before a jump passes it (however busy the machine); its tries (three) come at once.
    // `change` sets what else the test needs (a smaller cache); the options set are answered.
    platform::HttpStreamReader::Options readerOnTestClock(
        const std::function<void(platform::HttpStreamReader::Options&)>& change = nullptr) {
        platform::HttpStreamReader::Options options;
        options.idleTimeout = options.readSilence = options.answerTimeout = kReaderTimeOut;
        options.retryWaits = {std::chrono::milliseconds(0), std::chrono::milliseconds(0), std::chrono::milliseconds(0)};
        auto offset = readerClockOffset;
        options.clock = [offset] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(offset->load()); };
        if (change) change(options);
        KSPlatformMediaPlayer::setReaderOptions(options);
        return options;
    }
    // Past the reader's time-outs: the transfer that waits for bytes is cut and tried again.
    void passIdleTimeOut() { *readerClockOffset += (kReaderTimeOut + std::chrono::minutes(1)).count(); }
    static constexpr std::chrono::milliseconds kReaderTimeOut = std::chrono::minutes(10);
    std::size_t clipRequests() const { return requestsTo("/static/clip.mp4"); }
    // The ranges the clip's requests asked for, in order ("-" for none), for a failure's message.
    std::string clipRanges() const {
        std::string text;
        for (const auto& r : server.requests())
            if (r.path == "/static/clip.mp4") text += (text.empty() ? "" : ", ") + (r.range.empty() ? "-" : r.range);
        return text;
    }

    StreamScreen* openClip() {
        screen = openLatestVideo(server.baseUrl() + "static/clip.mp4");
        item = screen ? std::dynamic_pointer_cast<KSPlatformMediaPlayer>(screen->playerItem()) : nullptr;
        EXPECT_TRUE(item);
        return item ? screen : nullptr;
    }
    int number() const {
        const auto frame = item->currentFrame();
        return frame ? testing_support::pictureNumber(*frame) : -1;
    }
    bool spinning() const { return screen->waitingActivityView()->isAnimating(); }
    // Waits until `done` while the clip plays, however slowly a busy machine plays it: false
    // once no other picture has shown for kPlaying (or the item failed) before it.
    bool untilPlayed(const std::function<bool()>& done) {
        for (;;) {
            const int at = number();
            bool finished = false;
            const bool moved = pumpUntil(
                [&] {
                    finished = done();
                    return finished || number() != at || item->status() == platform::MediaPlayer::Status::Failed;
                },
                kPlaying);
            if (finished) return true;
            if (!moved || item->status() == platform::MediaPlayer::Status::Failed) return false;
        }
    }
    // The point of the slider where its value is `fraction`, in the window (past its ends for a
    // fraction outside 0 ... 1).
    platform::Point sliderPoint(double fraction) const {
        const auto& slider = *screen->barProgressSlider();
        const platform::Point centre = TestDriver::centerOf(slider);
        const double width = slider.bounds().width();
        return {centre.x - width / 2 + 14 + fraction * (width - 28), centre.y};
    }
    double sliderFraction() const { return screen->barProgressSlider()->value(); }
    // The play button tapped twice while the video plays: the first pause holds the picture
    // (saved as `shot` when named), play goes on from it, the button showing the pause image.
    void expectPauseAndPlayToAnswer(const std::string& shot = {}) {
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        item->waitForEngine();
        const int paused = number();
        advance(1);
        EXPECT_EQ(number(), paused) << "pause holds the picture";
        if (!shot.empty()) screenshot(shot);
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
        ASSERT_TRUE(pumpUntil([&] { return number() > paused + kPicturesASecond / 2; }, kPlaying)) << "plays on";
        EXPECT_EQ(screen->playButton()->imageForState(platform::StateNormal), platform::Picture::named("icon_stop"));
    }

    std::shared_ptr<std::atomic<std::int64_t>> readerClockOffset = std::make_shared<std::atomic<std::int64_t>>(0);
    StreamScreen* screen = nullptr;
    std::shared_ptr<KSPlatformMediaPlayer> item;
};

}  // namespace square_tests
