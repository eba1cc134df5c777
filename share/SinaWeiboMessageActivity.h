#pragma once
#include "share/SinaWeiboActivityBase.h"

// The Weibo activity as the sheet shows it: its icon and title.
class SinaWeiboMessageActivity : public SinaWeiboActivityBase {
public:
    std::string activityType() const override { return "SinaWeiboMessageActivity"; }
    platform::PicturePtr activityImage() const override;
    std::string activityTitle() const override;
};
