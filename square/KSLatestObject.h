#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Locale.h"

// One video of the latest page and of the per-type list, read from an element of
// "videoInfoData". Its dates are seconds since 1970-01-01 00:00:00 UTC (fractions count); a
// missing date counts as 0, that is 1970-01-01.
class KSLatestObject {
public:
    using Text = std::optional<std::string>;
    static KSLatestObject modelWithDictionary(const nlohmann::json& element);

    const Text& videoUrl() const { return videoUrl_; }
    const Text& videoName() const { return videoName_; }
    const Text& videoAuthor() const { return videoAuthor_; }
    std::int64_t videoId() const { return videoId_; }
    const Text& shareUrl() const { return shareUrl_; }
    const Text& videoMemo() const { return videoMemo_; }
    const Text& thumbnailUrl() const { return thumbnailUrl_; }
    // Seconds since 1970, and the same as a date.
    double updatedSeconds() const { return updatedTime_; }
    double createdSeconds() const { return createdTime_; }
    platform::SystemTime updatedTime() const { return dateOf(updatedTime_); }
    platform::SystemTime createdTime() const { return dateOf(createdTime_); }

    bool operator==(const KSLatestObject&) const = default;

private:
    // Dates beyond what the clock can hold are held at its ends.
    static platform::SystemTime dateOf(double seconds);

    Text videoUrl_, videoName_, videoAuthor_;
    std::int64_t videoId_ = 0;
    Text shareUrl_, videoMemo_, thumbnailUrl_;
    double updatedTime_ = 0, createdTime_ = 0;
};
