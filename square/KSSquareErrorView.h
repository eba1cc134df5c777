#pragma once
#include "platform/ui/View.h"

// The square's no-network view: the "no_wifi_error" picture and the "square_network_unable_check"
// text in the middle of the screen. It lays itself out by the screen's size, not by its frame,
// and has no background, so the page shows through.
class KSSquareErrorView : public platform::View {
public:
    explicit KSSquareErrorView(const platform::Rect& frame = {});
};
