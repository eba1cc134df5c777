#pragma once
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// One banner of the square's carousel, read from an element of "indexCarouselData". Its type's
// integer value says what a tap does: 3 opens `url` in the system browser, 2 plays `url` in the
// network video player, anything else nothing. Empty fields are nothing.
class KSCarouselObject {
public:
    using Text = std::optional<std::string>;
    static KSCarouselObject modelWithDictionary(const nlohmann::json& element);

    const Text& author() const { return author_; }
    const Text& type() const { return type_; }
    const Text& url() const { return url_; }
    const Text& thumbnailUrl() const { return thumbnailUrl_; }
    const Text& name() const { return name_; }
    const Text& shareUrl() const { return shareUrl_; }
    // The type's integer value (a missing type is 0).
    int typeValue() const;

    bool operator==(const KSCarouselObject&) const = default;

private:
    Text author_, type_, url_, thumbnailUrl_, name_, shareUrl_;
};
