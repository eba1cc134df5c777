#pragma once

class KSCarCameraHighlightVideoTableViewCell;

// Told when the picture of an emergency-video row is tapped.
class KSCarCameraHighlightVideoTableViewCellDelegate {
public:
    virtual ~KSCarCameraHighlightVideoTableViewCellDelegate() = default;
    virtual void tapOnSubViewInCell(KSCarCameraHighlightVideoTableViewCell& cell) = 0;
};
