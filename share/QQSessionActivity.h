#pragma once
#include "share/QQActivityBase.h"

// Shares to a QQ chat: a picture as an image, else a web address as news, else a local file's
// bytes as a data object.
class QQSessionActivity : public QQActivityBase {
public:
    QQSessionActivity();
    std::string activityType() const override { return "QQSessionActivity"; }
    platform::PicturePtr activityImage() const override;
    std::string activityTitle() const override;
    void performActivity() override;
};
