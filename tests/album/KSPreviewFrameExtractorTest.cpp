// The preview frames' extraction on its own, with a generator the test answers for: what a
// cancelled extraction still reports (nothing), which the screens cannot show.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include "album/KSPreviewFrameExtractor.h"
#include "platform/AssetImageGenerator.h"
#include "platform/RunLoop.h"
#include "support/TestHome.h"

namespace {

using platform::AssetImageGenerator;

// Keeps the request; the test plays the generator's worker by calling the handler itself.
class HeldGenerator : public AssetImageGenerator {
public:
    explicit HeldGenerator(double duration) : duration_(duration) {}
    void setMaximumSize(platform::Size) override {}
    double duration() override { return duration_; }
    std::optional<platform::Image> copyFrameAtTime(double, double*) override { return std::nullopt; }
    void generateFramesAsynchronously(std::vector<double> times, Handler handler) override {
        this->times = std::move(times);
        this->handler = std::move(handler);
    }
    void cancelAllFrameGeneration() override { cancelled = true; }

    std::vector<double> times;
    Handler handler;
    std::atomic<bool> cancelled{false};

private:
    double duration_;
};

class KSPreviewFrameExtractorTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        AssetImageGenerator::setFactory([this](const std::string& url) -> std::shared_ptr<AssetImageGenerator> {
            auto generator = std::make_shared<HeldGenerator>(url == "nan" ? std::nan("") : 8.0);
            made[url] = generator;
            return generator;
        });
    }
    void TearDown() override {
        AssetImageGenerator::setFactory(nullptr);
        TestHome::TearDown();
    }

    // Opens the address and asks for the frames once its duration is known.
    void openAndGenerate(KSPreviewFrameExtractor& extractor, const std::string& url) {
        bool asked = false;
        extractor.open(url, [&](double seconds) {
            extractor.generate(
                seconds, [this](double requested, platform::PicturePtr frame, platform::PicturePtr thumb) {
                    arrived.push_back(requested);
                    if (frame && thumb) sizes.push_back({frame->bitmap().pixelWidth(), thumb->bitmap().pixelWidth()});
                },
                [this] { ++failed; });
            asked = true;
        });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return asked; }, std::chrono::seconds(10)));
    }

    static std::optional<platform::Image> picture() {
        platform::Image image(64, 36, 1.0);
        image.fill({200, 20, 20, 255});
        return image;
    }

    std::map<std::string, std::shared_ptr<HeldGenerator>> made;
    std::vector<double> arrived;
    std::vector<std::pair<int, int>> sizes;
    int failed = 0;
};

// Frames answered before the cancel arrive; answers the generator still gives after it (a
// frame, the ninth failure) reach nobody, and the generator is told to stop.
TEST_F(KSPreviewFrameExtractorTest, ACancelledExtractionReportsNothingMore) {
    KSPreviewFrameExtractor extractor;
    openAndGenerate(extractor, "clip");
    auto generator = made.at("clip");
    ASSERT_EQ(generator->times.size(), 9u);
    EXPECT_EQ(generator->times.back(), 8.0);
    using Result = AssetImageGenerator::Result;
    generator->handler(0, picture(), 0, Result::Succeeded);
    for (int i = 1; i < 8; ++i) generator->handler(i, std::nullopt, i, Result::Failed);
    platform::RunLoop::main().poll();
    EXPECT_EQ(arrived, std::vector<double>{0});
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{64, 48}}));  // the thumbnail is the middle 4:3

    extractor.cancel();
    EXPECT_TRUE(generator->cancelled);
    generator->handler(7, picture(), 7, Result::Succeeded);
    generator->handler(8, std::nullopt, 8, Result::Failed);
    for (int i = 0; i < 9; ++i) generator->handler(i, std::nullopt, i, Result::Failed);
    platform::RunLoop::main().poll();
    EXPECT_EQ(arrived.size(), 1u);
    EXPECT_EQ(failed, 0);
}

// A new extraction stops the one before: its late frames are not mixed into the new one.
TEST_F(KSPreviewFrameExtractorTest, OpeningAgainStopsTheExtractionBefore) {
    KSPreviewFrameExtractor extractor;
    openAndGenerate(extractor, "first");
    openAndGenerate(extractor, "second");
    auto first = made.at("first");
    EXPECT_TRUE(first->cancelled);
    EXPECT_FALSE(made.at("second")->cancelled);
    first->handler(0, picture(), 0, AssetImageGenerator::Result::Succeeded);
    made.at("second")->handler(4, picture(), 4, AssetImageGenerator::Result::Succeeded);
    platform::RunLoop::main().poll();
    EXPECT_EQ(arrived, std::vector<double>{4});
}

// No duration to sample: the failure is reported at once, as if all nine had failed.
TEST_F(KSPreviewFrameExtractorTest, NoDurationIsOneFailureAtOnce) {
    KSPreviewFrameExtractor extractor;
    openAndGenerate(extractor, "nan");
    EXPECT_EQ(failed, 1);
    EXPECT_FALSE(made.at("nan")->handler);
}

}  // namespace
