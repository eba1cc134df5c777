#pragma once
#include "share/KSShareBase.h"

// A share to Weibo: the title as the message's text with the page (type 2, its preview as PNG)
// or the picture (type 0, JPEG); the redirect address and the token of the last Weibo answer go
// with it. Type 1 is not sent.
class KSShareToSinaWeibo : public KSShareBase {
public:
    static bool isAvailable();  // the Weibo app is installed
    void doShare() override;
};
