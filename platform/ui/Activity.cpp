#include "platform/ui/Activity.h"

namespace platform {

void Activity::activityDidFinish(bool completed) {
    // Moved out first: the handler may release the sheet that holds this activity.
    auto finish = std::move(finish_);
    finish_ = nullptr;
    if (finish) finish(completed);
}

}  // namespace platform
