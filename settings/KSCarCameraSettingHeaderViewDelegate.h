#pragma once
#include <cstdint>

// Told when the collapse switch of a section header flips: the state before the flip and the
// header's type.
class KSCarCameraSettingHeaderViewDelegate {
public:
    virtual ~KSCarCameraSettingHeaderViewDelegate() = default;
    virtual void headerViewSwitchButtonValueChanged(bool value, std::int64_t headerViewType) = 0;
};
