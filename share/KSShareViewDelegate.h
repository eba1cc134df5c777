#pragma once

class KSShareView;

// What the share sheet tells the screen that showed it; both optional (no-ops by default).
class KSShareViewDelegate {
public:
    virtual ~KSShareViewDelegate() = default;
    // The "more" button was tapped: the screen offers the system activity sheet.
    virtual void shareViewMoreButtonClicked(KSShareView& /*sheet*/) {}
    // The dimmed area was tapped.
    virtual void shareViewCancelShare(KSShareView& /*sheet*/) {}
};
