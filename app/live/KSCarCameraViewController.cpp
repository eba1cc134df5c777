#include "app/live/KSCarCameraViewController.h"

KSCarCameraViewController::KSCarCameraViewController() = default;
KSCarCameraViewController::~KSCarCameraViewController() = default;

std::shared_ptr<KSCarCameraViewController> KSCarCameraViewController::create() {
    return std::make_shared<KSCarCameraViewController>();
}

void KSCarCameraViewController::viewDidLoad() { KSTabBaseViewController::viewDidLoad(); }
void KSCarCameraViewController::viewWillAppear(bool animated) { KSTabBaseViewController::viewWillAppear(animated); }
void KSCarCameraViewController::viewWillDisappear(bool animated) {
    KSTabBaseViewController::viewWillDisappear(animated);
}
