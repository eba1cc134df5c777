/*
 * Takes still frames from a video in two steps, first its duration and then the frames. Both steps
 * share one Extraction, which every background task and handler captures, so a result that arrives
 * late looks at its own extraction and not at whatever current_ holds by then. Work done off the
 * main thread comes back through posts to the main loop, where the cancelled flag is read once
 * more before a callback runs. generate needs the generator stored by open, so it belongs in or
 * after the opened callback.
 */
#include "album/KSPreviewFrameExtractor.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "platform/AssetImageGenerator.h"
#include "platform/Device.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"

using namespace platform;

// One extraction: the generator (once made) and the failures counted by the generator's
// handlers, shared with the cancel of the main thread.
struct KSPreviewFrameExtractor::Extraction {
    // Guards the three fields below, which the main thread, the background task of open and the
    // generator's handlers all reach.
    std::mutex mutex;
    std::shared_ptr<AssetImageGenerator> generator;
    bool cancelled = false;
    int failures = 0;

    bool isCancelled() {
        std::lock_guard lock(mutex);
        return cancelled;
    }
};

KSPreviewFrameExtractor::~KSPreviewFrameExtractor() { cancel(); }

std::optional<std::vector<double>> KSPreviewFrameExtractor::frameTimes(double seconds) {
    // A duration of 0 or one nobody knows would ask nine times for the same (or no) picture.
    if (!std::isfinite(seconds) || seconds <= 0) return std::nullopt;
    std::vector<double> times;
    // For 80 s the step is 80 / 8 = 10, giving 0, 10 and so on up to 80: the last time is the
    // duration itself.
    for (int i = 0; i < kFrameCount; ++i) times.push_back(static_cast<float>(i * seconds / (kFrameCount - 1)));
    return times;
}

Rect KSPreviewFrameExtractor::thumbnailCropRect(Size frame) {
    // A 1920 x 1080 frame gives min(1440, 1920) = 1440, starting at x = 240; a 1080 x 1920 one
    // keeps its full 1080 from x = 0.
    const double width = std::min(frame.height * 4 / 3, frame.width);
    return Rect((frame.width - width) / 2, 0, width, frame.height);
}

void KSPreviewFrameExtractor::open(const std::string& url, Opened opened) {
    cancel();
    auto state = std::make_shared<Extraction>();
    current_ = state;
    BackgroundQueue::global().async([state, url, opened = std::move(opened)] {
        auto generator = AssetImageGenerator::create(url);
        {
            std::lock_guard lock(state->mutex);
            // A cancel during create found no generator to stop, so this one is dropped here
            // instead of being stored.
            if (state->cancelled) return;
            state->generator = generator;
        }
        const double seconds = generator ? generator->duration() : std::nan("");
        RunLoop::main().post([state, seconds, opened] {
            if (!state->isCancelled() && opened) opened(seconds);
        });
    });
}

void KSPreviewFrameExtractor::generate(double seconds, Arrived arrived, Failed failed) {
    auto state = current_;
    if (!state) return;
    std::shared_ptr<AssetImageGenerator> generator;
    {
        std::lock_guard lock(state->mutex);
        generator = state->generator;
    }
    auto times = frameTimes(seconds);
    if (!generator || !times) {
        // Nothing to ask: as if all nine had failed.
        if (failed) failed();
        return;
    }
    const Size screen = Screen::bounds();
    generator->setMaximumSize({screen.width * Screen::scale(), screen.height * Screen::scale()});
    generator->generateFramesAsynchronously(
        *times, [state, arrived, failed](double requested, const std::optional<Image>& image, double,
                                         AssetImageGenerator::Result result) {
            if (result == AssetImageGenerator::Result::Cancelled) return;
            if (result == AssetImageGenerator::Result::Failed || !image || image->isEmpty()) {
                int failures;
                {
                    std::lock_guard lock(state->mutex);
                    failures = ++state->failures;
                }
                // Equality, not >=, posts the failure once; a single delivered frame keeps the
                // count below nine.
                if (failures == kFrameCount)
                    RunLoop::main().post([state, failed] {
                        if (!state->isCancelled() && failed) failed();
                    });
                return;
            }
            Image frame = *image;
            // The crop rectangle is worked out in pixels, so the image is set to one pixel per
            // point first.
            frame.setScale(1);
            auto crop = frame.cropped(thumbnailCropRect({double(frame.pixelWidth()), double(frame.pixelHeight())}));
            auto framePicture = Picture::make(frame);
            // When the crop yields nothing, the whole frame serves as its own thumbnail.
            PicturePtr thumb = crop ? Picture::make(std::move(*crop)) : framePicture;
            RunLoop::main().post([state, arrived, requested, framePicture, thumb] {
                if (!state->isCancelled() && arrived) arrived(requested, framePicture, thumb);
            });
        });
}

void KSPreviewFrameExtractor::cancel() {
    auto state = std::exchange(current_, nullptr);
    if (!state) return;
    // Frames not delivered yet stay missing; the ones shown stay. The state lets its generator go:
    // a generator that keeps its handler (and with it this state) would otherwise keep both.
    std::shared_ptr<AssetImageGenerator> generator;
    {
        std::lock_guard lock(state->mutex);
        state->cancelled = true;
        // Taken out under the lock but stopped after it is released, so a handler run by the stop
        // could still lock the mutex.
        generator = std::exchange(state->generator, nullptr);
    }
    if (generator) generator->cancelAllFrameGeneration();
}
