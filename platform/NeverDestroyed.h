#pragma once

namespace platform {

// The one shape of a service that is deliberately never destroyed (the HTTP client, the web
// proxy and engine, the background queue, the main loop's slot, the font and text caches): it
// may be used by threads still running while the process's statics go (a worker finishing a
// transfer, the web engine's thread, pango's helpers, a static's destructor cancelling a timer),
// so it outlives them all. Its threads are stopped by platform::Shutdown, not by a destructor.
// Tests never reset it. The initializer of the service's function-local static:
//     static HttpClient& client = platform::neverDestroyed([] { return new HttpClient(); });
// `make` runs once, whatever the thread, and may do the service's one-time set-up (register its
// stop with Shutdown) before it answers the new instance; nothing deletes it.
template <typename Make>
auto& neverDestroyed(Make make) {
    auto* instance = make();
    return *instance;
}

}  // namespace platform
