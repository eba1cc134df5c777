/*
 * Builds a banner by reading six members of one JSON object as optional texts through
 * KSSquareFeed; an element that is not an object gives a banner with its fields unset, not an
 * error.
 */
#include "square/KSCarouselObject.h"

#include "platform/TextValue.h"
#include "square/KSSquareFeed.h"

KSCarouselObject KSCarouselObject::modelWithDictionary(const nlohmann::json& element) {
    KSCarouselObject o;
    if (!element.is_object()) return o;
    o.author_ = KSSquareFeed::text(element, "author");
    o.type_ = KSSquareFeed::text(element, "type");
    o.url_ = KSSquareFeed::text(element, "url");
    o.thumbnailUrl_ = KSSquareFeed::text(element, "thumbnailUrl");
    o.name_ = KSSquareFeed::text(element, "name");
    o.shareUrl_ = KSSquareFeed::text(element, "shareUrl");
    return o;
}

int KSCarouselObject::typeValue() const { return type_ ? platform::TextValue::intValue(*type_) : 0; }
