#include "platform/ui/WebEngine.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/Home.h"
#include "platform/Log.h"
#include "platform/NeverDestroyed.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Threads.h"
#include "platform/net/WebProxy.h"

namespace platform {

struct WebEngine::Impl {
    std::mutex exitMutex;
    bool exiting = false;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    std::thread::id threadId;
    std::thread thread;
};

namespace {

gboolean runInvoked(gpointer data) {
    auto* fn = static_cast<std::function<void()>*>(data);
    (*fn)();
    return G_SOURCE_REMOVE;
}

void freeInvoked(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

WebEngine& WebEngine::shared() {
    // Lives to the end of the process: its thread and helper processes outlast every view.
    // At the process's orderly end its thread stops reaching into the main loop, leaves its
    // loop and is joined; the pages it holds go with the process. A process without that end
    // (a test) still stops the posts to the main loop when it exits.
    static WebEngine& engine = neverDestroyed([] {
        auto* e = new WebEngine();
        Shutdown::atShutdown("web engine", [e] {
            {
                std::lock_guard lock(e->impl_->exitMutex);
                e->impl_->exiting = true;
            }
            // Quit from within the loop, so a quit cannot come before the loop runs.
            e->invoke([loop = e->impl_->loop] { g_main_loop_quit(loop); });
            if (e->impl_->thread.joinable()) e->impl_->thread.join();
        });
        // What WebKit and GLib start in our process and keep for its life, by the names they give
        // them: GLib's worker and bus thread, WebKit's work queues, memory monitor and message
        // receiver (and what those start unnamed, which carries their names).
        Shutdown::libraryKeepsThreads(
            {"gmain", "gdbus", "PressureMonitor", "HashSaltStorage", "ebsiteDataStore", "ReceiveQueue"});
        std::atexit([] {
            std::lock_guard lock(WebEngine::shared().impl_->exitMutex);
            WebEngine::shared().impl_->exiting = true;
        });
        return e;
    });
    return engine;
}

void WebEngine::toMain(std::function<void()> fn) {
    std::lock_guard lock(impl_->exitMutex);
    if (!impl_->exiting) RunLoop::main().post(std::move(fn));
}

std::string WebEngine::caFile() {
    const char* f = std::getenv("DASHCAM_CA_FILE");
    return f ? f : "";
}

WebEngine::WebEngine() : impl_(std::make_shared<Impl>()) {
    std::mutex m;
    std::condition_variable cv;
    bool started = false;
    int proxyPort = WebProxy::shared().port();
    std::string proxy = WebProxy::shared().url();
    std::string cacheDir = Home::caches() + "WebKit";
    impl_->thread = std::thread([this, &m, &cv, &started, proxyPort, proxy, cacheDir] {
        nameThisThread("web engine");
        // WebKit's allocator starts its scavenger, unnamed, on whichever thread needs one (this
        // one too) and lets it end after some idle seconds; our code here starts no thread.
        Shutdown::librariesStartThreadsHere();
        impl_->context = g_main_context_new();
        g_main_context_push_thread_default(impl_->context);
        impl_->loop = g_main_loop_new(impl_->context, FALSE);
        impl_->threadId = std::this_thread::get_id();
        std::string error;
        if (proxyPort == 0) {
            error = "the web engine's loopback proxy could not listen";
        } else if (!wpe_loader_init("libWPEBackend-fdo-1.0.so.1")) {
            error = "the web engine's view backend (WPEBackend-fdo) could not be loaded";
        } else if (!wpe_fdo_initialize_shm()) {
            error = "the web engine's shared-memory renderer could not start";
        } else {
            auto* data = webkit_website_data_manager_new("base-cache-directory", cacheDir.c_str(), nullptr);
            // Every page goes through our proxy; nothing bypasses it, loopback included.
            const char* const noBypass[] = {nullptr};
            auto* settings = webkit_network_proxy_settings_new(proxy.c_str(), noBypass);
            webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, settings);
            webkit_network_proxy_settings_free(settings);
            webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(data),
                                                    WEBKIT_COOKIE_POLICY_ACCEPT_ALWAYS);
            context_ = webkit_web_context_new_with_website_data_manager(data);
            g_object_unref(data);
            // No memory cache in the page processes: what is cached lives in the network cache, which
            // the app empties and fills through the data manager.
            webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        }
        if (!error.empty()) Log::write("Web engine: " + error);
        {
            // Told under the lock: the waiting constructor owns the mutex and the condition.
            std::lock_guard lock(m);
            available_ = error.empty();
            error_ = error;
            started = true;
            cv.notify_all();
        }
        g_main_loop_run(impl_->loop);
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started; });
}

void WebEngine::invoke(std::function<void()> fn) {
    if (!impl_->context) return;
    g_main_context_invoke_full(impl_->context, G_PRIORITY_DEFAULT, runInvoked, new std::function<void()>(std::move(fn)),
                               freeInvoked);
}

bool WebEngine::isEngineThread() const { return std::this_thread::get_id() == impl_->threadId; }

}  // namespace platform
