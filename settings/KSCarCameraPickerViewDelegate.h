#pragma once
#include <memory>

class KSCarCameraPickerView;
class KSCarCameraSetting;

// Told when the user confirms another option on the picker sheet; the row's valueToSet holds it.
class KSCarCameraPickerViewDelegate {
public:
    virtual ~KSCarCameraPickerViewDelegate() = default;
    virtual void showPickerView(KSCarCameraPickerView& sheet, const std::shared_ptr<KSCarCameraSetting>& setting) = 0;
};
