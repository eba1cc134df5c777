#pragma once
// Private to platform_ui: the web engine (WPE WebKit) that every WebView shares.
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace platform {

// One engine for the process, started on first use on a thread of its own with its own GLib
// main context: pages render headless into shared-memory buffers (no display needed), and the
// engine's helper processes are its own, outside our address space. Every page loads through
// WebProxy, so the network map and the loopback guard apply to it as to the app's own
// requests. When the engine cannot start, available() is false and error() says why; the app
// goes on without pages.
class WebEngine {
public:
    static WebEngine& shared();

    bool available() const { return available_; }
    const std::string& error() const { return error_; }

    // Runs fn on the engine's thread (in order). Thread-safe.
    void invoke(std::function<void()> fn);
    bool isEngineThread() const;
    // Posts fn to the main loop, unless the process is ending. Thread-safe.
    void toMain(std::function<void()> fn);

    // Runs fn on the engine's thread and waits for its answer, up to timeout; nothing when
    // the engine is not available or does not answer in time. fn gets a callback to answer with,
    // so it may answer later from an engine callback. Never call from the engine's thread.
    template <class T>
    std::optional<T> call(std::function<void(std::function<void(T)>)> fn,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        if (!available_) return std::nullopt;
        auto promise = std::make_shared<std::promise<T>>();
        auto answered = std::make_shared<bool>(false);
        auto future = promise->get_future();
        invoke([fn, promise, answered] {
            fn([promise, answered](T value) {
                if (*answered) return;
                *answered = true;
                promise->set_value(std::move(value));
            });
        });
        if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
        return future.get();
    }

    // Engine thread only.
    WebKitWebContext* context() const { return context_; }
    // The extra certificate authority the environment names (DASHCAM_CA_FILE); empty when none.
    static std::string caFile();

private:
    WebEngine();
    void run();
    struct Impl;
    std::shared_ptr<Impl> impl_;
    bool available_ = false;
    std::string error_;
    WebKitWebContext* context_ = nullptr;
};

}  // namespace platform
