#pragma once
#include "share/QQActivityBase.h"

// Shares to QZone: a picture as an image array, else a web address as news (with the
// "videoShare" preview), else a local or library video as a QZone video.
class QQZoneActivity : public QQActivityBase {
public:
    QQZoneActivity();
    std::string activityType() const override { return "QQZoneActivity"; }
    platform::PicturePtr activityImage() const override;
    std::string activityTitle() const override;
    void performActivity() override;
};
