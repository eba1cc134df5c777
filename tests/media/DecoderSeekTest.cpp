#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "media/KSAudioFrame.h"
#include "media/KSDecoderSeek.h"
#include "media/KSFrameQueue.h"
#include "media/KSVideoFrameYUV.h"

// What a seek leaves for the present loop: the frames before its target passed over, the last
// picture among them kept for a seek to the very end, the others given back to the frame
// queue's recycled pictures with the decoder's planes let go.
namespace {

// A 2x2 picture at `position` holding a decoder's planes, kept alive by `owner`.
std::shared_ptr<KSVideoFrameYUV> heldPicture(double position, const std::shared_ptr<const void>& owner) {
    static const std::uint8_t pixels[8] = {};
    const std::uint8_t* planes[3] = {pixels, pixels + 4, pixels + 6};
    const int linesizes[3] = {2, 1, 1};
    auto picture = std::make_shared<KSVideoFrameYUV>();
    picture->setPlanes(owner, planes, linesizes, 2, 2);
    picture->setPosition(position);
    return picture;
}

TEST(DecoderSeekTest, PassesOverWhatLiesBeforeTheTargetAndKeepsItsLastPicture) {
    KSFrameQueue frames;
    KSDecoderSeek seek(frames);
    auto earlierPlanes = std::make_shared<int>(0);
    std::weak_ptr<int> earlierHeld = earlierPlanes;
    const auto earlier = heldPicture(1.0, earlierPlanes);
    const auto last = heldPicture(1.5, std::make_shared<int>(0));
    earlierPlanes.reset();
    EXPECT_FALSE(seek.passOver(earlier)) << "no seek has landed";

    seek.landed(2.0);
    auto sound = std::make_shared<KSAudioFrame>();
    sound->setPosition(1.8);
    EXPECT_TRUE(seek.passOver(earlier));
    EXPECT_TRUE(seek.passOver(last));
    EXPECT_TRUE(seek.passOver(sound));
    EXPECT_FALSE(seek.passOver(heldPicture(2.0, nullptr))) << "the target's own picture";
    EXPECT_FALSE(seek.passOver(heldPicture(1.9995, nullptr))) << "within the seek's slack of it";

    EXPECT_TRUE(earlierHeld.expired()) << "the earlier picture let the decoder's planes go";
    EXPECT_EQ(frames.takeRecycled<KSVideoFrameYUV>(), earlier) << "and went back";
    EXPECT_NE(frames.takeRecycled<KSVideoFrameYUV>(), last) << "the last is kept, not recycled: a new picture comes";
    ASSERT_TRUE(seek.holdsPassedOver());
    EXPECT_EQ(seek.takePassedOver(), last);
    EXPECT_FALSE(seek.holdsPassedOver()) << "taken once";
}

TEST(DecoderSeekTest, TheKeptPictureGoesBackOnceAPictureShowsOrTheNextSeekLands) {
    for (const bool nextSeek : {false, true}) {
        KSFrameQueue frames;
        KSDecoderSeek seek(frames);
        auto planes = std::make_shared<int>(0);
        std::weak_ptr<int> held = planes;
        const auto kept = heldPicture(1.0, planes);
        planes.reset();
        seek.landed(2.0);
        ASSERT_TRUE(seek.passOver(kept));
        ASSERT_FALSE(held.expired()) << "a kept picture holds its planes, to be shown";
        if (nextSeek) {
            seek.landed(0.5);
            EXPECT_FALSE(seek.passOver(heldPicture(1.0, nullptr))) << "frames are judged by the newest target";
        } else {
            seek.pictureShown();
        }
        EXPECT_FALSE(seek.holdsPassedOver()) << (nextSeek ? "a seek landed" : "a picture showed");
        EXPECT_TRUE(held.expired()) << (nextSeek ? "a seek landed" : "a picture showed");
        EXPECT_EQ(frames.takeRecycled<KSVideoFrameYUV>(), kept) << (nextSeek ? "a seek landed" : "a picture showed");
    }
}

TEST(DecoderSeekTest, ARefusedSeekGoesBackPastEachSeekNotYetServedInTurn) {
    // A row of seeks, each leaving from where the one before went: refused, the newest point
    // comes first, then each one before it, down to where playing stood. A packet read (a seek
    // served) forgets them all.
    KSFrameQueue frames;
    KSDecoderSeek seek(frames);
    EXPECT_FALSE(seek.takeReturnPoint()) << "no seek";
    for (const double from : {1.0, 14.0, 18.0}) seek.keepReturnPoint(from);
    EXPECT_EQ(seek.takeReturnPoint(), 18.0);
    EXPECT_EQ(seek.takeReturnPoint(), 14.0);
    seek.keepReturnPoint(14.0);  // a seek meanwhile, from where the refusal went
    EXPECT_EQ(seek.takeReturnPoint(), 14.0);
    EXPECT_EQ(seek.takeReturnPoint(), 1.0);
    EXPECT_FALSE(seek.takeReturnPoint()) << "refused down to where playing stood";
    seek.keepReturnPoint(3.0);
    seek.keepReturnPoint(9.0);
    seek.served();
    EXPECT_FALSE(seek.takeReturnPoint()) << "served: nothing to go back to";
}

}  // namespace
