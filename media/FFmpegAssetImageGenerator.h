#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/AssetImageGenerator.h"

// The platform's image generator on FFmpeg: opens the address (camera addresses through the
// network map and its loopback guard), seeks to the key frame before each time and decodes
// forward to it, scales with swscale. One generator holds one open input, guarded by its own
// lock; the asynchronous requests run on one worker thread, in time order. A cancel sets a
// flag the input's interrupt callback reads, so a blocked open or read ends at once.
class FFmpegAssetImageGenerator : public platform::AssetImageGenerator {
public:
    // Makes every platform::AssetImageGenerator::create() answer one of these (start-up).
    static void install();

    explicit FFmpegAssetImageGenerator(std::string url);
    ~FFmpegAssetImageGenerator() override;

    void setMaximumSize(platform::Size pixels) override;
    double duration() override;
    std::optional<platform::Image> copyFrameAtTime(double seconds, double* actual = nullptr) override;
    void generateFramesAsynchronously(std::vector<double> times, Handler handler) override;
    void cancelAllFrameGeneration() override;

    struct Input;

private:
    // Opens the input once (under inputMutex_); false when it cannot.
    bool ensureOpen(std::uint64_t generation);
    std::optional<platform::Image> frameAt(double seconds, double* actual, std::uint64_t generation);
    void work();

    const std::string url_;
    std::mutex sizeMutex_;
    platform::Size maxSize_{};

    std::mutex inputMutex_;       // the open input and its decoder
    std::unique_ptr<Input> input_;
    bool openFailed_ = false;

    // Cancels: every request made before the latest cancel is abandoned.
    std::atomic<std::uint64_t> cancelGeneration_{0};

    struct Batch {
        std::vector<double> times;
        Handler handler;
        std::uint64_t generation = 0;
    };
    std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<Batch> batches_;
    bool stopping_ = false;
    std::thread worker_;
    bool* releasing_ = nullptr;  // worker only: its flag for "destroyed from a handler"
};
