#pragma once
#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/ui/IndexPath.h"

namespace platform {
class TableViewCell;
}

// The grouped-list look on table cells: round backgrounds for the normal and selected looks
// whose corners follow the row's place in its section.
namespace UITableViewCellYYAdditions {

void customAddRoundStyleBackgroundViewWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle,
                                                       platform::EdgeInsets insets, const platform::Color& borderColor,
                                                       const platform::Color& fillColor,
                                                       const platform::Color& fillHighlightedColor, float radius);
void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath indexPath,
                                                     int sectionCount);
void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath indexPath,
                                                     int sectionCount, const platform::EdgeInsets& separatorInset);
void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath indexPath,
                                                     int sectionCount, bool showTopAndBottomSepLine);
void customChangeRoundStyleBackgroundViewAtIndexPath(platform::TableViewCell& cell, platform::IndexPath indexPath,
                                                     int sectionCount, const platform::EdgeInsets& separatorInset,
                                                     bool showTopAndBottomSepLine);
// Round style: wraps the content 9 points in from left and right and answers those insets;
// otherwise zero insets and no change.
platform::EdgeInsets customAddRoundAutoPaddingWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle);
// The default look: "cacaca" border, "f7f7f7" fill, "d9d9d9" when pressed, radius 8.
void customFormatDefaultWithIsRoundStyle(platform::TableViewCell& cell, bool isRoundStyle);

namespace detail {
// Sets the position, the outer-lines flag and the separator insets on the cell's round
// background views (normal and selected), each only when it is one.
void changeRoundStyleBackgroundViewWithPosition(platform::TableViewCell& cell, int position,
                                                const platform::EdgeInsets& separatorInset,
                                                bool showTopAndBottomSepLine);
}  // namespace detail

}  // namespace UITableViewCellYYAdditions
