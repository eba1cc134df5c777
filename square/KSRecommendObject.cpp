/*
 * Builds a category from one JSON object, its id as an integer and the rest as optional texts; any
 * other element gives id 0 and no texts.
 */
#include "square/KSRecommendObject.h"

#include "square/KSSquareFeed.h"

KSRecommendObject KSRecommendObject::modelWithDictionary(const nlohmann::json& element) {
    KSRecommendObject o;
    if (!element.is_object()) return o;
    o.typePic_ = KSSquareFeed::text(element, "typePic");
    o.typeName_ = KSSquareFeed::text(element, "typeName");
    o.videoAuthor_ = KSSquareFeed::text(element, "videoAuthor");
    o.typeId_ = KSSquareFeed::integer(element, "typeId");
    o.shareUrl_ = KSSquareFeed::text(element, "shareUrl");
    o.videoName_ = KSSquareFeed::text(element, "videoName");
    return o;
}
