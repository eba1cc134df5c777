/*
 * Forwards the substring test to NSStringYYAdditions, so an empty part answers false here too.
 */
#include "foundation/NSStringKSMothedExpand.h"

#include "foundation/NSStringYYAdditions.h"

namespace NSStringKSMothedExpand {

bool containsString(std::string_view text, std::optional<std::string_view> part) {
    return NSStringYYAdditions::containWithString(text, part);
}

}  // namespace NSStringKSMothedExpand
