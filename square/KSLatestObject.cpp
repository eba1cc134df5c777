/*
 * Reads one video from a JSON object, and turns its stored seconds into clock dates when a caller
 * asks for them. An element that is not an object gives a video with id 0, both times 0 and no
 * texts.
 */
#include "square/KSLatestObject.h"

#include <chrono>

#include "square/KSSquareFeed.h"

KSLatestObject KSLatestObject::modelWithDictionary(const nlohmann::json& element) {
    KSLatestObject o;
    if (!element.is_object()) return o;
    o.videoUrl_ = KSSquareFeed::text(element, "videoUrl");
    o.videoName_ = KSSquareFeed::text(element, "videoName");
    o.videoAuthor_ = KSSquareFeed::text(element, "videoAuthor");
    o.videoId_ = KSSquareFeed::integer(element, "videoId");
    o.shareUrl_ = KSSquareFeed::text(element, "shareUrl");
    o.videoMemo_ = KSSquareFeed::text(element, "videoMemo");
    o.thumbnailUrl_ = KSSquareFeed::text(element, "thumbnailUrl");
    o.updatedTime_ = KSSquareFeed::seconds(element, "updatedTime");
    o.createdTime_ = KSSquareFeed::seconds(element, "createdTime");
    return o;
}

platform::SystemTime KSLatestObject::dateOf(double seconds) {
    // About ±285 years around 1970 fit in the clock's nanoseconds; beyond that the ends stand in.
    constexpr double kLimit = 9.0e9;
    // Clamping has to come before the conversion: 1e10 seconds becomes 9e9, which is 9e18
    // nanoseconds and still fits 64 bits.
    if (seconds > kLimit) seconds = kLimit;
    if (seconds < -kLimit) seconds = -kLimit;
    // Goes through whole microseconds, so 1.5 seconds becomes 1,500,000 and finer fractions are
    // cut off.
    auto us = std::chrono::microseconds(static_cast<std::int64_t>(seconds * 1e6));
    return platform::SystemTime(std::chrono::duration_cast<platform::SystemTime::duration>(us));
}
