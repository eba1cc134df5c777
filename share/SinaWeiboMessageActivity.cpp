/*
 * Looks up the named icon and the localized title; preparing and sending stay with the base class.
 */
#include "share/SinaWeiboMessageActivity.h"

#include "platform/Bundle.h"

platform::PicturePtr SinaWeiboMessageActivity::activityImage() const { return platform::Picture::named("weibo_icon"); }

std::string SinaWeiboMessageActivity::activityTitle() const { return platform::Localization::string("微博"); }
