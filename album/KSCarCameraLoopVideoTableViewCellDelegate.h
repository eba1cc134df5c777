#pragma once
#include <memory>

class KSCarCameraVideo;

// Told which record of a row of loop videos was tapped.
class KSCarCameraLoopVideoTableViewCellDelegate {
public:
    virtual ~KSCarCameraLoopVideoTableViewCellDelegate() = default;
    virtual void tapOnSubViewInCell(const std::shared_ptr<KSCarCameraVideo>& video) = 0;
};
