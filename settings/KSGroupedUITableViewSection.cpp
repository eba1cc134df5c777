/*
 * Takes over the title and picture it is given and appends each record in the order of the calls.
 */
#include "settings/KSGroupedUITableViewSection.h"

#include "settings/KSCarCameraSetting.h"

KSGroupedUITableViewSection::KSGroupedUITableViewSection(std::optional<std::string> title, platform::PicturePtr image)
    : title(std::move(title)), image(std::move(image)) {}

void KSGroupedUITableViewSection::addRecord(std::shared_ptr<KSCarCameraSetting> record) {
    records.push_back(std::move(record));
}
