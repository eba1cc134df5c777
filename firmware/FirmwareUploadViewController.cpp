#include "firmware/FirmwareUploadViewController.h"

void FirmwareUploadViewController::cameraNotification(const platform::Notification&) {
    // The update's own follow-up replaces the base's handling.
}
