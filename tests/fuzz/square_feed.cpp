// The square's feed answers (JSON) through their records and offline copies: no crash, and a
// stored copy always reads back (after a fresh load of the user defaults from disk) to the same
// records as the answer it was stored from.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/UserDefaults.h"
#include "square/KSCarouselObject.h"
#include "square/KSLatestObject.h"
#include "square/KSRecommendObject.h"
#include "square/KSSquareFeed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto answer = nlohmann::json::parse(data, data + size, nullptr, false);
    if (answer.is_discarded()) return 0;
    auto banners = KSSquareFeed::carousels(answer);
    auto types = KSSquareFeed::recommends(answer);
    auto videos = KSSquareFeed::latests(answer);
    for (const auto& v : videos) {
        (void)v.updatedTime();
        (void)v.createdTime();
    }
    for (const auto& b : banners) (void)b.typeValue();

    KSSquareFeed::storeAnswer(KSSquareFeed::kRecommendDataKey, answer);
    platform::UserDefaults::resetShared();
    auto stored = KSSquareFeed::storedAnswer(KSSquareFeed::kRecommendDataKey);
    if (!stored) __builtin_trap();
    if (KSSquareFeed::carousels(*stored) != banners) __builtin_trap();
    if (KSSquareFeed::recommends(*stored) != types) __builtin_trap();
    if (KSSquareFeed::latests(*stored) != videos) __builtin_trap();
    return 0;
}
