#pragma once
#include <functional>
#include <string_view>

namespace platform {

// The platform layer's own diagnostics (a corrupt defaults file set aside, a refused
// connect). They go to standard error until the app installs its log file as the sink.
class Log {
public:
    using Sink = std::function<void(std::string_view line)>;
    static void write(std::string_view line);
    // An empty sink restores standard error.
    static void setSink(Sink sink);
};

}  // namespace platform
