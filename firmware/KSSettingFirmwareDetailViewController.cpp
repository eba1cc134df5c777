#include "firmware/KSSettingFirmwareDetailViewController.h"

KSSettingFirmwareDetailViewController::KSSettingFirmwareDetailViewController(bool canUploadFirmware)
    : canUpload_(canUploadFirmware) {}
