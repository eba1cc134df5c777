#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One video category of the recommend grid, read from an element of "typeInfoData". `typeId`
// is sent as the per-type list's request parameter.
class KSRecommendObject {
public:
    using Text = std::optional<std::string>;
    static KSRecommendObject modelWithDictionary(const nlohmann::json& element);

    const Text& typePic() const { return typePic_; }
    const Text& typeName() const { return typeName_; }
    const Text& videoAuthor() const { return videoAuthor_; }
    std::int64_t typeId() const { return typeId_; }
    const Text& shareUrl() const { return shareUrl_; }
    const Text& videoName() const { return videoName_; }

    bool operator==(const KSRecommendObject&) const = default;

private:
    Text typePic_, typeName_, videoAuthor_;
    std::int64_t typeId_ = 0;
    Text shareUrl_, videoName_;
};
