#pragma once
#include <memory>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform {

// A short notice of the phone's system over the app: a dark rounded box just below the status
// bar with a title and one line of detail (long details lose their middle), shown for about two
// seconds, then faded. Touches pass through it to the screen below. A new notice replaces the
// one on screen; with no key window there is nothing to show it in. The desktop stand-ins show
// with it what would happen outside the app (the address handed to the browser). Main thread only.
class SystemBanner : public View {
public:
    static constexpr double ShowSeconds = 2.5;
    static constexpr double FadeSeconds = 0.3;

    static void show(const std::string& title, const std::string& detail);
    // The notice on screen now, or none.
    static std::shared_ptr<SystemBanner> current();

    SystemBanner(const std::string& title, const std::string& detail);
    ~SystemBanner() override;

    const Label& titleLabel() const { return *title_; }
    const Label& detailLabel() const { return *detail_; }
    void layoutSubviews() override;

private:
    void fadeOut();

    std::shared_ptr<Label> title_, detail_;
};

}  // namespace platform
