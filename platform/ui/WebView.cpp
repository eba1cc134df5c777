#include "platform/ui/WebView.h"

#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>
#include <wayland-server.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/net/WebProxy.h"
#include "platform/text/TextLayout.h"
#include "platform/ui/CairoSupport.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/WebEngine.h"

namespace platform {

namespace {

Error webError(int code, std::string description) { return Error{kWebErrorDomain, code, std::move(description)}; }


std::string hostOf(const std::string& url) {
    std::size_t start = url.find("://");
    if (start == std::string::npos) return "";
    start += 3;
    std::size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

Error errorFromEngine(const GError* e) {
    std::string message = e && e->message ? e->message : "The page could not be loaded";
    if (!e) return webError(kWebErrorCannotConnect, message);
    if (e->domain == WEBKIT_NETWORK_ERROR) {
        switch (e->code) {
            case WEBKIT_NETWORK_ERROR_CANCELLED: return webError(kWebErrorCancelled, message);
            case WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL: return webError(kWebErrorUnsupportedURL, message);
            case WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST: return webError(kWebErrorBadURL, message);
            default: return webError(kWebErrorCannotConnect, message);
        }
    }
    if (e->domain == WEBKIT_POLICY_ERROR) return webError(kWebErrorCancelled, message);
    if (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_TIMED_OUT) return webError(kWebErrorTimedOut, message);
    if (e->domain == G_IO_ERROR && e->code == G_IO_ERROR_CANCELLED) return webError(kWebErrorCancelled, message);
    return webError(kWebErrorCannotConnect, message);
}

// Runs a script in the page (engine thread) and answers with its result as text: empty when it
// yields undefined or null, nothing when it fails. With a world's name the script runs apart
// from the page's own scripts, which cannot reach into it. An async function body (world only)
// answers once the promise it returns settles.
void evaluateScript(WebKitWebView* view, const std::string& script, std::function<void(std::optional<std::string>)> done,
                    const char* world = nullptr, bool asyncFunction = false) {
    struct Job {
        bool inWorld;
        std::function<void(std::optional<std::string>)> done;
    };
    auto* job = new Job{world != nullptr, std::move(done)};
    GAsyncReadyCallback callback = [](GObject* object, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        GError* error = nullptr;
        WebKitJavascriptResult* js =
            job->inWorld ? webkit_web_view_run_javascript_in_world_finish(WEBKIT_WEB_VIEW(object), result, &error)
                         : webkit_web_view_run_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error);
        if (!js) {
            if (error) g_error_free(error);
            return job->done(std::nullopt);
        }
        JSCValue* value = webkit_javascript_result_get_js_value(js);
        std::string out;
        if (value && !jsc_value_is_undefined(value) && !jsc_value_is_null(value)) {
            char* text = jsc_value_to_string(value);
            out = text ? text : "";
            g_free(text);
        }
        webkit_javascript_result_unref(js);
        job->done(out);
    };
    if (world && asyncFunction)
        webkit_web_view_run_async_javascript_function_in_world(view, script.c_str(), nullptr, world, nullptr, callback, job);
    else if (world)
        webkit_web_view_run_javascript_in_world(view, script.c_str(), world, nullptr, callback, job);
    else
        webkit_web_view_run_javascript(view, script.c_str(), nullptr, callback, job);
}

// The script world of the view's own measuring, apart from the page's scripts.
const char* const kFitWorld = "dashcam-fit";

// What fitting a page to the view's width needs to know of it, measured at zoom 1: the width
// its content is laid out to, the width of the window it is laid out in (both in CSS pixels),
// and whether the page sets its own viewport to the device's width.
const char* const kMeasureScript =
    "(function(){var d=document.documentElement,b=document.body;"
    "var w=Math.max(d?d.scrollWidth:0,b?b.scrollWidth:0);"
    "var m=document.querySelector('meta[name=viewport]');"
    "var own=m&&/width\\s*=\\s*device-width/i.test(m.getAttribute('content')||'');"
    "return w+' '+window.innerWidth+' '+(own?1:0);})()";

// Answers once the page has rendered twice after it runs: the page renders a frame only after
// the one before it reached the view, so by then the rendering of everything the page held when
// the script ran has arrived here.
const char* const kRenderedScript =
    "await new Promise(function(r){requestAnimationFrame(function(){requestAnimationFrame(r);});});return 1;";
// How many rounds of it a page that keeps changing gets.
constexpr int kRenderedRounds = 4;

// The numbers of a text, separated by blanks, whatever the process's locale; none at the first
// word that is not one.
std::vector<double> parseNumbers(const std::string& text) {
    std::vector<double> out;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        double value = 0;
        auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || (next < end && *next != ' ')) return {};
        out.push_back(value);
        p = next;
    }
    return out;
}

// How far a page is zoomed out at most: a page of 7,500 CSS pixels fills a phone's width.
constexpr double kMinimumZoom = 0.05;

}  // namespace

// The engine's side of one view. Created, used and destroyed on the engine's thread, except
// for the painted frame, which the main thread reads under the mutex.
struct WebView::Page : std::enable_shared_from_this<WebView::Page> {
    std::weak_ptr<View> owner;
    WebKitWebView* view = nullptr;
    wpe_view_backend_exportable_fdo* exportable = nullptr;
    wpe_view_backend* backend = nullptr;
    bool failed = false;            // the current load failed; its "finished" is not a finish
    std::optional<Error> proxyError;  // a failed connect the proxy reported for the current load
    // A page whose certificate was checked here is loaded again: the failed load's own end
    // and the new load's start are not news to the delegate.
    bool tlsRetryPending = false;   // waiting for the new load to start
    bool tlsRetrying = false;       // the new load runs
    // Scaling to fit: the view's width in points, whether a document has finished loading since
    // the last commit, the fit under way (a newer one supersedes it) and what waits for its end.
    bool fit = false;
    int width = 1;
    bool documentLoaded = false;
    std::uint64_t fitGeneration = 0;
    double shownZoom = 1.0;  // the zoom every frame since the last commit or fit shows
    std::vector<std::function<void()>> afterFit;
    // The current document counts as painted once the rendering of it as loaded and fitted has
    // arrived (the first frames after a commit may show only the page's background): the
    // rendering marker of this generation has answered.
    std::uint64_t shownGeneration = 0;
    bool markerPending = false;
    std::atomic<bool> shown{false};
    // The size of the last frame, in pixels: the first frame of a new size may show only the
    // background, the page's tiles following in later frames.
    int frameWidth = 0, frameHeight = 0;

    mutable std::mutex mutex;
    std::shared_ptr<const Image> frame;
    std::atomic<std::uint64_t> frames{0};
    // Frames painted before the page's document came, or before its fitted zoom took hold.
    std::atomic<std::uint64_t> framesAtCommit{0};
    std::atomic<bool> redrawPending{false};

    // Runs fn with the view on the main loop, if the view still exists; nothing once the
    // process is ending (the main loop may be gone).
    void post(std::function<void(WebView&)> fn) {
        std::weak_ptr<View> o = owner;
        WebEngine::shared().toMain([o, fn = std::move(fn)] {
            if (auto v = o.lock()) fn(static_cast<WebView&>(*v));
        });
    }

    // Fits the document to the view's width: with scaling on, a document laid out wider than
    // the view is zoomed out until its whole width shows; a page that sets its viewport to the
    // device's width, one no wider than the view, and every page with scaling off stay at 1:1.
    // The page is measured at 1:1, as laid out at the view's width. `then` runs once the zoom
    // is in place, or when the document gives way to another.
    void fitDocument(std::function<void()> then = nullptr) {
        if (then) afterFit.push_back(std::move(then));
        std::uint64_t generation = ++fitGeneration;
        notShown();
        if (!view) return endFit(generation);
        if (!fit) return setZoom(1.0, generation);
        // The engine hands the page its size, its zoom and this script in order: the page
        // answers as laid out at the view's width.
        if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
        auto self = shared_from_this();
        evaluateScript(view, kMeasureScript, [self, generation](std::optional<std::string> answer) {
            if (self->fitGeneration != generation || !self->view) return;
            auto numbers = answer ? parseNumbers(*answer) : std::vector<double>{};
            if (numbers.size() != 3) {
                // A page that cannot be measured (its process ended) keeps 1:1.
                return self->setZoom(1.0, generation);
            }
            double content = numbers[0], window = numbers[1];
            bool own = numbers[2] != 0;
            double zoom = 1.0;
            if (!own && std::isfinite(content) && content > window + 0.5)
                zoom = std::clamp(self->width / content, kMinimumZoom, 1.0);
            self->setZoom(zoom, generation);
        }, kFitWorld);
    }

    void setZoom(double zoom, std::uint64_t generation) {
        if (webkit_web_view_get_zoom_level(view) == zoom && shownZoom == zoom) return endFit(generation);
        if (webkit_web_view_get_zoom_level(view) != zoom) webkit_web_view_set_zoom_level(view, zoom);
        // The page process takes the zoom before it runs the next script: once that answers,
        // every frame that follows shows the page zoomed, and only such a frame counts as the
        // document painted.
        auto self = shared_from_this();
        evaluateScript(view, "0", [self, zoom, generation](std::optional<std::string>) {
            if (self->fitGeneration != generation) return;
            self->shownZoom = zoom;
            self->framesAtCommit = self->frames.load();
            self->post([zoom](WebView& w) { w.pageZoom_ = zoom; });
            self->endFit(generation);
        }, kFitWorld);
    }

    void endFit(std::uint64_t generation) {
        if (generation != fitGeneration) return;
        awaitShown();
        flushAfterFit();
    }

    // The document is being replaced or refitted: what shows is not yet it.
    void notShown() {
        ++shownGeneration;
        markerPending = false;
        shown = false;
    }

    // Marks the document painted once the page's rendering as it is now has arrived and has
    // settled: a round of the marker (which also brings a frame) left the picture as it was. A
    // frame's rendering can leave work for the next one (an image drawn a frame after its load).
    // A page that never stops changing (an animation) counts as painted after a few rounds.
    void awaitShown() {
        notShown();
        if (!view) return;
        markerPending = true;
        markRendered(shownGeneration, 1);
    }

    void markRendered(std::uint64_t generation, int round) {
        auto self = shared_from_this();
        auto before = latestFrame();
        // Also when the script fails (the page's process ended): nothing more is coming.
        evaluateScript(view, kRenderedScript, [self, generation, round, before](std::optional<std::string> answer) {
            if (self->shownGeneration != generation) return;
            if (answer && self->view && round < kRenderedRounds && !self->showsSame(before))
                return self->markRendered(generation, round + 1);
            self->markerPending = false;
            self->shown = true;
        }, kFitWorld, true);
    }

    // Whether the frame at hand shows what `earlier` showed.
    bool showsSame(const std::shared_ptr<const Image>& earlier) const {
        const auto now = latestFrame();
        if (now == earlier) return true;
        if (!now || !earlier || now->pixelWidth() != earlier->pixelWidth() || now->pixelHeight() != earlier->pixelHeight())
            return false;
        return std::memcmp(now->bytes(), earlier->bytes(), now->stride() * std::size_t(now->pixelHeight())) == 0;
    }

    std::shared_ptr<const Image> latestFrame() const {
        std::lock_guard lock(mutex);
        return frame;
    }

    void flushAfterFit() {
        auto waiting = std::move(afterFit);
        afterFit.clear();
        for (auto& fn : waiting) fn();
    }

    void state() {
        std::string uri = webkit_web_view_get_uri(view) ? webkit_web_view_get_uri(view) : "";
        std::string title = webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "";
        bool back = webkit_web_view_can_go_back(view), forward = webkit_web_view_can_go_forward(view);
        post([uri, title, back, forward](WebView& w) { w.onState(uri, title, back, forward); });
    }

    // Where the engine's buffers arrive: lives as long as the view's backend, which may outlast
    // the page (a script still running holds the engine's view after destroy()).
    struct Surface {
        std::weak_ptr<Page> page;
        wpe_view_backend_exportable_fdo* exportable = nullptr;
    };

    static void onShm(void* data, wpe_fdo_shm_exported_buffer* buffer) {
        auto* surface = static_cast<Surface*>(data);
        auto self = surface->page.lock();
        if (!self || !self->view) {
            wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(surface->exportable, buffer);
            wpe_view_backend_exportable_fdo_dispatch_frame_complete(surface->exportable);
            return;
        }
        wl_shm_buffer* shm = wpe_fdo_shm_exported_buffer_get_shm_buffer(buffer);
        wl_shm_buffer_begin_access(shm);
        int w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm), stride = wl_shm_buffer_get_stride(shm);
        const auto* src = static_cast<const std::uint8_t*>(wl_shm_buffer_get_data(shm));
        auto image = std::make_shared<Image>(w, h);
        std::uint8_t* dst = image->bytes();
        // ARGB8888 in memory order B, G, R, A, premultiplied; the picture wants plain RGBA.
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* s = src + static_cast<std::size_t>(y) * stride;
            std::uint8_t* d = dst + image->stride() * y;
            for (int x = 0; x < w; ++x, s += 4, d += 4) {
                const std::uint8_t a = s[3];
                d[0] = static_cast<std::uint8_t>(cairo_support::unpremultiply(s[2], a));
                d[1] = static_cast<std::uint8_t>(cairo_support::unpremultiply(s[1], a));
                d[2] = static_cast<std::uint8_t>(cairo_support::unpremultiply(s[0], a));
                d[3] = a;
            }
        }
        wl_shm_buffer_end_access(shm);
        wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer(self->exportable, buffer);
        wpe_view_backend_exportable_fdo_dispatch_frame_complete(self->exportable);
        {
            std::lock_guard lock(self->mutex);
            self->frame = std::move(image);
        }
        ++self->frames;
        // A document shown (or about to be) at another size is shown again once the rendering
        // at this size has arrived.
        if (w != self->frameWidth || h != self->frameHeight) {
            self->frameWidth = w;
            self->frameHeight = h;
            if (self->shown || self->markerPending) self->awaitShown();
        }
        if (!self->redrawPending.exchange(true))
            self->post([](WebView& v) {
                v.page_->redrawPending = false;
                v.setNeedsDisplay();
            });
    }

    static gboolean onDecide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
        auto* self = static_cast<Page*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
            auto* response = webkit_response_policy_decision_get_response(WEBKIT_RESPONSE_POLICY_DECISION(decision));
            SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
            const char* proxyError = headers ? soup_message_headers_get_one(headers, WebProxy::kErrorHeader) : nullptr;
            const char* pageUri = webkit_web_view_get_uri(self->view);
            const char* responseUri = webkit_uri_response_get_uri(response);
            if (proxyError && pageUri && responseUri && std::string(pageUri) == responseUri) {
                self->proxyError = webError(std::atoi(proxyError), "The page could not be loaded: no server answers at " +
                                                                       hostOf(webkit_uri_response_get_uri(response)));
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            return FALSE;
        }
        WebKitNavigationAction* action =
            webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        std::string uri = webkit_uri_request_get_uri(request) ? webkit_uri_request_get_uri(request) : "";
        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // One page at a time: a link meant for a new window opens here.
            webkit_policy_decision_ignore(decision);
            webkit_web_view_load_uri(self->view, uri.c_str());
            return TRUE;
        }
        if (uri.rfind("about:", 0) == 0 || uri.rfind("data:", 0) == 0) return FALSE;
        g_object_ref(decision);
        self->post([uri, decision](WebView& w) { w.onShouldStart(uri, decision); });
        return TRUE;
    }

    static void onLoadChanged(WebKitWebView* v, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Page*>(data);
        std::string uri = webkit_web_view_get_uri(v) ? webkit_web_view_get_uri(v) : "";
        if (event == WEBKIT_LOAD_STARTED) {
            // A fit still under way belongs to the document now giving way: what waited for it
            // (its finish) is told first.
            ++self->fitGeneration;
            self->flushAfterFit();
            self->failed = false;
            self->proxyError.reset();
            if (self->tlsRetryPending) {
                self->tlsRetryPending = false;
                self->tlsRetrying = true;
                return;
            }
            self->post([uri](WebView& w) { w.onStarted(uri); });
        } else if (event == WEBKIT_LOAD_FINISHED) {
            if (self->tlsRetryPending) return;
            self->tlsRetrying = false;
            self->state();
            if (self->failed) {
                // What the failed load left on screen (the old document, or the start of a new one).
                if (!self->shown) self->awaitShown();
                return;
            }
            // The load is finished for the delegate once the document is fitted to the view.
            self->documentLoaded = true;
            std::weak_ptr<Page> weak = self->weak_from_this();
            self->fitDocument([weak, uri] {
                if (auto page = weak.lock(); page && page->view) page->finished(uri);
            });
        } else {
            if (event == WEBKIT_LOAD_COMMITTED) {
                // A new document is laid out at 1:1 until it is measured.
                self->documentLoaded = false;
                if (webkit_web_view_get_zoom_level(v) != 1.0) webkit_web_view_set_zoom_level(v, 1.0);
                if (self->shownZoom != 1.0) self->post([](WebView& w) { w.pageZoom_ = 1.0; });
                self->shownZoom = 1.0;
                self->framesAtCommit = self->frames.load();
                self->notShown();
            }
            self->state();
        }
    }

    // Tells the delegate the load of uri finished, with the page's title.
    void finished(const std::string& uri) {
        if (webkit_web_view_get_title(view) && *webkit_web_view_get_title(view)) {
            std::string title = webkit_web_view_get_title(view);
            post([uri, title](WebView& w) { w.onFinished(uri, title); });
            return;
        }
        // The engine may name the title only after it says the load finished: ask the page.
        auto self = shared_from_this();
        evaluateScript(view, "document.title", [self, uri](std::optional<std::string> title) {
            self->post([uri, title = title.value_or("")](WebView& w) { w.onFinished(uri, title); });
        });
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
        auto* self = static_cast<Page*>(data);
        if (self->tlsRetryPending) return TRUE;
        self->failed = true;
        self->tlsRetrying = false;
        Error e = self->proxyError ? *self->proxyError : errorFromEngine(error);
        self->proxyError.reset();
        std::string u = uri ? uri : "";
        self->post([u, e](WebView& w) { w.onFailed(u, e); });
        return TRUE;  // the view keeps what it showed
    }

    // A certificate no system authority vouches for is accepted only when the authority the
    // environment names (DASHCAM_CA_FILE) signed it for the host.
    static gboolean onTlsErrors(WebKitWebView* v, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                gpointer data) {
        auto* self = static_cast<Page*>(data);
        std::string host = hostOf(uri ? uri : "");
        std::string ca = WebEngine::caFile();
        std::string reason = "The certificate of " + host + " is not trusted";
        if (!ca.empty() && !self->tlsRetrying) {
            GError* err = nullptr;
            GTlsCertificate* authority = g_tls_certificate_new_from_file(ca.c_str(), &err);
            if (authority) {
                GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
                GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, authority);
                g_object_unref(identity);
                g_object_unref(authority);
                if (flags == 0) {
                    webkit_web_context_allow_tls_certificate_for_host(WebEngine::shared().context(), certificate,
                                                                      host.c_str());
                    self->tlsRetryPending = true;
                    webkit_web_view_load_uri(v, uri);
                    return TRUE;
                }
                reason += " (it does not verify against " + ca + ")";
            } else {
                reason += " (" + ca + " cannot be read: " + (err ? err->message : "") + ")";
                if (err) g_error_free(err);
            }
        }
        self->failed = true;
        self->tlsRetrying = false;
        std::string u = uri ? uri : "";
        Error e = webError(kWebErrorSecureConnection, reason);
        self->post([u, e](WebView& w) { w.onFailed(u, e); });
        return TRUE;
    }

    static void onTitle(WebKitWebView*, GParamSpec*, gpointer data) { static_cast<Page*>(data)->state(); }

    static void onTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
        auto* self = static_cast<Page*>(data);
        Log::write("Web engine: the page's process ended");
        self->post([](WebView& w) {
            w.onFailed(w.url(), webError(kWebErrorEngine, "The web page's process ended"));
        });
    }

    void create(int width, int height, double scale) {
        static const wpe_view_backend_exportable_fdo_client client = {nullptr, nullptr, &Page::onShm, nullptr, nullptr};
        auto* surface = new Surface{weak_from_this()};
        exportable = wpe_view_backend_exportable_fdo_create(&client, surface, width, height);
        surface->exportable = exportable;
        backend = wpe_view_backend_exportable_fdo_get_view_backend(exportable);
        auto* viewBackend = webkit_web_view_backend_new(
            backend,
            [](void* data) {
                auto* surface = static_cast<Surface*>(data);
                wpe_view_backend_exportable_fdo_destroy(surface->exportable);
                delete surface;
            },
            surface);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "backend", viewBackend, "web-context",
                                            WebEngine::shared().context(), nullptr));
        WebKitSettings* settings = webkit_web_view_get_settings(view);
        webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
        webkit_settings_set_enable_developer_extras(settings, FALSE);
        wpe_view_backend_dispatch_set_device_scale_factor(backend, static_cast<float>(scale));
        wpe_view_backend_add_activity_state(backend, wpe_view_activity_state_visible | wpe_view_activity_state_focused |
                                                         wpe_view_activity_state_in_window);
        g_signal_connect(view, "decide-policy", G_CALLBACK(&Page::onDecide), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(&Page::onLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(&Page::onLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(&Page::onTlsErrors), this);
        g_signal_connect(view, "notify::title", G_CALLBACK(&Page::onTitle), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(&Page::onTerminated), this);
    }

    void destroy() {
        if (!view) return;
        g_signal_handlers_disconnect_by_data(view, this);
        ++fitGeneration;
        afterFit.clear();
        webkit_web_view_stop_loading(view);
        g_object_unref(view);  // frees the backend and with it the exportable, once no script holds the view
        view = nullptr;
        exportable = nullptr;
    }
};

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

WebView::~WebView() {
    if (page_) {
        auto page = page_;
        WebEngine::shared().invoke([page] { page->destroy(); });
    }
}

bool WebView::engineAvailable() { return WebEngine::shared().available(); }

std::string WebView::engineError() { return WebEngine::shared().error(); }

void WebView::ensurePage() {
    if (page_ || !WebEngine::shared().available()) return;
    page_ = std::make_shared<Page>();
    page_->owner = weak_from_this();
    auto page = page_;
    int w = std::max(1, static_cast<int>(std::lround(bounds().size.width)));
    int h = std::max(1, static_cast<int>(std::lround(bounds().size.height - topInset_)));
    double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    bool fit = scalesPageToFit_;
    WebEngine::shared().invoke([page, w, h, scale, fit] {
        page->create(w, h, scale);
        // Zooming scales the whole page, its layout included, not only its text.
        webkit_settings_set_zoom_text_only(webkit_web_view_get_settings(page->view), FALSE);
        page->fit = fit;
        page->width = w;
    });
}

void WebView::resizePage() {
    if (!page_) return;
    auto page = page_;
    int w = std::max(1, static_cast<int>(std::lround(bounds().size.width)));
    int h = std::max(1, static_cast<int>(std::lround(bounds().size.height - topInset_)));
    WebEngine::shared().invoke([page, w, h] {
        if (!page->view) return;
        wpe_view_backend_dispatch_set_size(page->backend, w, h);
        // A loaded document is fitted to the new width; one still loading is fitted when it ends.
        bool widthChanged = w != page->width;
        page->width = w;
        if (widthChanged && page->fit && page->documentLoaded) page->fitDocument();
    });
}

void WebView::setFrame(const Rect& frame) {
    bool resized = frame.size.width != this->frame().size.width || frame.size.height != this->frame().size.height;
    View::setFrame(frame);
    if (resized) resizePage();
}

void WebView::setBounds(const Rect& b) {
    bool resized = b.size.width != bounds().size.width || b.size.height != bounds().size.height;
    View::setBounds(b);
    if (resized) resizePage();
}

void WebView::setScalesPageToFit(bool on) {
    if (on == scalesPageToFit_) return;
    scalesPageToFit_ = on;
    if (!page_) return;
    auto page = page_;
    WebEngine::shared().invoke([page, on] {
        page->fit = on;
        if (page->view && page->documentLoaded) page->fitDocument();
    });
}

void WebView::setTopContentInset(double inset) {
    inset = std::max(0.0, inset);
    if (inset == topInset_) return;
    topInset_ = inset;
    resizePage();
    setNeedsDisplay();
}

void WebView::failWithoutEngine(const std::string& url) {
    url_ = url;
    loading_ = true;
    if (auto d = delegate.lock()) d->didStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    // Reported on a later turn, as the engine would.
    RunLoop::main().post([weak, url] {
        auto self = weak.lock();
        if (!self) return;
        static_cast<WebView*>(self.get())
            ->onFailed(url, webError(kWebErrorEngine, "The web engine is not available: " + engineError()));
    });
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    std::string base = baseURL.empty() ? "about:blank" : baseURL;
    ensurePage();
    if (!page_) return failWithoutEngine(base);
    url_ = base;
    auto page = page_;
    WebEngine::shared().invoke([page, html, baseURL] {
        if (page->view) webkit_web_view_load_html(page->view, html.c_str(), baseURL.empty() ? nullptr : baseURL.c_str());
    });
}

void WebView::loadRequest(const std::string& url) {
    ensurePage();
    if (!page_) {
        if (auto d = delegate.lock())
            if (!d->shouldStartLoad(*this, url)) return;
        return failWithoutEngine(url);
    }
    url_ = url;
    auto page = page_;
    WebEngine::shared().invoke([page, url] {
        if (page->view) webkit_web_view_load_uri(page->view, url.c_str());
    });
}

void WebView::reload() {
    if (!page_) return loadRequest(url_);
    auto page = page_;
    WebEngine::shared().invoke([page] {
        if (page->view) webkit_web_view_reload(page->view);
    });
}

void WebView::stopLoading() {
    if (!page_) return;
    auto page = page_;
    WebEngine::shared().invoke([page] {
        if (page->view) webkit_web_view_stop_loading(page->view);
    });
}

void WebView::goBack() {
    if (!page_ || !canGoBack_) return;
    canGoBack_ = false;  // until the engine says again
    auto page = page_;
    WebEngine::shared().invoke([page] {
        if (page->view && webkit_web_view_can_go_back(page->view)) webkit_web_view_go_back(page->view);
    });
}

void WebView::goForward() {
    if (!page_ || !canGoForward_) return;
    canGoForward_ = false;
    auto page = page_;
    WebEngine::shared().invoke([page] {
        if (page->view && webkit_web_view_can_go_forward(page->view)) webkit_web_view_go_forward(page->view);
    });
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
    if (!page_) return "";
    auto page = page_;
    auto text = WebEngine::shared().call<std::string>([page, script](std::function<void(std::string)> answer) {
        if (!page->view) return answer("");
        evaluateScript(page->view, script, [answer](std::optional<std::string> out) { answer(out.value_or("")); });
    });
    return text.value_or("");
}

void WebView::insertText(const std::string& text) {
    if (!page_) return;
    auto page = page_;
    WebEngine::shared().invoke([page, text] {
        if (!page->view) return;
        // One key press and release per character (UTF-8 decoded).
        gunichar c;
        for (const char* p = text.c_str(); *p && (c = g_utf8_get_char_validated(p, -1)) != static_cast<gunichar>(-1) &&
                                           c != static_cast<gunichar>(-2);
             p = g_utf8_next_char(p)) {
            wpe_input_keyboard_event e{0, wpe_unicode_to_key_code(c), 0, true, 0};
            wpe_view_backend_dispatch_keyboard_event(page->backend, &e);
            e.pressed = false;
            wpe_view_backend_dispatch_keyboard_event(page->backend, &e);
        }
    });
}

namespace {
void pressKey(const std::shared_ptr<WebView::Page>& page, std::uint32_t key);
}

void WebView::deleteBackward() {
    if (page_) pressKey(page_, WPE_KEY_BackSpace);
}

void WebView::insertNewline() {
    if (page_) pressKey(page_, WPE_KEY_Return);
}

namespace {
void pressKey(const std::shared_ptr<WebView::Page>& page, std::uint32_t key) {
    WebEngine::shared().invoke([page, key] {
        if (!page->view) return;
        wpe_input_keyboard_event e{0, key, 0, true, 0};
        wpe_view_backend_dispatch_keyboard_event(page->backend, &e);
        e.pressed = false;
        wpe_view_backend_dispatch_keyboard_event(page->backend, &e);
    });
}
}  // namespace

void WebView::pointer(const Touch& t, int type, int state) {
    if (!page_) return;
    Point p = t.locationIn(this);
    p.y -= topInset_;
    auto page = page_;
    double scale = Screen::scale() > 0 ? Screen::scale() : 1;
    int x = static_cast<int>(std::lround(p.x * scale)), y = static_cast<int>(std::lround(p.y * scale));
    auto time = static_cast<std::uint32_t>(t.timestamp * 1000);
    WebEngine::shared().invoke([page, x, y, type, state, time] {
        if (!page->view) return;
        wpe_input_pointer_event motion{wpe_input_pointer_event_type_motion, time, x, y, 0, 0, 0};
        wpe_view_backend_dispatch_pointer_event(page->backend, &motion);
        if (type == wpe_input_pointer_event_type_button) {
            wpe_input_pointer_event e{wpe_input_pointer_event_type_button, time, x, y, 1, static_cast<std::uint32_t>(state),
                                      state ? static_cast<std::uint32_t>(wpe_input_pointer_modifier_button1) : 0u};
            wpe_view_backend_dispatch_pointer_event(page->backend, &e);
        }
    });
}

void WebView::touchesBegan(const Touches& touches) {
    becomeFirstResponder();
    if (!touches.empty()) pointer(touches.front(), wpe_input_pointer_event_type_button, 1);
}

void WebView::touchesMoved(const Touches& touches) {
    if (!touches.empty()) pointer(touches.front(), wpe_input_pointer_event_type_motion, 0);
}

void WebView::touchesEnded(const Touches& touches) {
    if (!touches.empty()) pointer(touches.front(), wpe_input_pointer_event_type_button, 0);
}

void WebView::touchesCancelled(const Touches& touches) { touchesEnded(touches); }

std::uint64_t WebView::paintedFrameCount() const { return page_ ? page_->frames.load() : 0; }

std::string WebView::displayedText() const { return !loading_ && hasPaintedCurrentPage() ? title_ : ""; }

bool WebView::hasPaintedCurrentPage() const {
    return page_ && page_->shown.load() && page_->frames.load() > page_->framesAtCommit.load();
}

std::shared_ptr<const Image> WebView::currentFrame() const {
    if (!page_) return nullptr;
    return page_->latestFrame();
}

void WebView::draw(GraphicsContext& ctx, const Rect&) {
    if (auto frame = currentFrame()) {
        Image copy = *frame;
        copy.setScale(static_cast<double>(frame->pixelWidth()) / std::max(1.0, bounds().size.width));
        ctx.drawImage(copy, Rect(0, topInset_, copy.size().width, copy.size().height));
        return;
    }
    if (!engineAvailable()) {
        TextStyle style;
        style.font = Font::systemFont(15);
        style.color = Color::rgb255(120, 120, 120);
        style.alignment = TextAlignment::Center;
        ctx.drawText("The web page cannot be shown: " + engineError() + ".", style,
                     Rect(16, 0, std::max(0.0, bounds().size.width - 32), bounds().size.height), true);
    }
}

void WebView::onShouldStart(const std::string& url, void* decision) {
    auto* d = static_cast<WebKitPolicyDecision*>(decision);
    bool allow = true;
    if (auto del = delegate.lock()) allow = del->shouldStartLoad(*this, url);
    WebEngine::shared().invoke([d, allow] {
        if (allow)
            webkit_policy_decision_use(d);
        else
            webkit_policy_decision_ignore(d);
        g_object_unref(d);
    });
}

void WebView::onStarted(const std::string& url) {
    auto keep = shared_from_this();
    url_ = url;
    loading_ = true;
    if (auto d = delegate.lock()) d->didStartLoad(*this);
}

void WebView::onFinished(const std::string& url, const std::string& title) {
    auto keep = shared_from_this();
    url_ = url;
    title_ = title;
    loading_ = false;
    if (auto d = delegate.lock()) d->didFinishLoad(*this);
}

void WebView::onFailed(const std::string&, const Error& error) {
    auto keep = shared_from_this();
    loading_ = false;
    Log::write("Web page load failed (" + std::to_string(error.code) + "): " + error.description);
    if (auto d = delegate.lock()) d->didFailLoad(*this, error);
}

void WebView::onState(const std::string& url, const std::string& title, bool back, bool forward) {
    if (!url.empty()) url_ = url;
    title_ = title;
    canGoBack_ = back;
    canGoForward_ = forward;
    setNeedsDisplay();
}

// --- Website data ---

namespace {

WebKitWebsiteDataManager* dataManager() {
    return webkit_web_context_get_website_data_manager(WebEngine::shared().context());
}

}  // namespace

void WebView::removeAllCachedResponses() {
    WebEngine::shared().call<bool>([](std::function<void(bool)> done) {
        auto* box = new std::function<void(bool)>(std::move(done));
        webkit_website_data_manager_clear(
            dataManager(), static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE),
            0, nullptr,
            [](GObject* o, GAsyncResult* r, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> reply(static_cast<std::function<void(bool)>*>(data));
                webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(o), r, nullptr);
                (*reply)(true);
            },
            box);
    });
}

void WebView::removeCachedResponseForURL(const std::string& url) {
    std::string host = hostOf(url);
    if (host.empty()) return;
    WebEngine::shared().call<bool>([host](std::function<void(bool)> done) {
        auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE);
        struct Job {
            std::string host;
            WebKitWebsiteDataTypes types;
            std::function<void(bool)> done;
        };
        auto* job = new Job{host, types, std::move(done)};
        webkit_website_data_manager_fetch(
            dataManager(), types, nullptr,
            [](GObject* o, GAsyncResult* r, gpointer data) {
                std::unique_ptr<Job> job(static_cast<Job*>(data));
                auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(o);
                GList* all = webkit_website_data_manager_fetch_finish(manager, r, nullptr);
                GList* mine = nullptr;
                for (GList* l = all; l; l = l->next) {
                    auto* d = static_cast<WebKitWebsiteData*>(l->data);
                    const char* name = webkit_website_data_get_name(d);
                    if (name && (job->host == name || job->host.ends_with(std::string(".") + name)))
                        mine = g_list_prepend(mine, d);
                }
                if (!mine) {
                    g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
                    return job->done(true);
                }
                auto* j = job.release();
                webkit_website_data_manager_remove(
                    manager, j->types, mine, nullptr,
                    [](GObject* o2, GAsyncResult* r2, gpointer data2) {
                        std::unique_ptr<Job> job2(static_cast<Job*>(data2));
                        webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(o2), r2, nullptr);
                        job2->done(true);
                    },
                    j);
                g_list_free(mine);
                g_list_free_full(all, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            },
            job);
    });
}

std::vector<std::string> WebView::cookiesForURL(const std::string& url) {
    auto answer = WebEngine::shared().call<std::vector<std::string>>([url](std::function<void(std::vector<std::string>)> done) {
        auto* box = new std::function<void(std::vector<std::string>)>(std::move(done));
        webkit_cookie_manager_get_cookies(
            webkit_website_data_manager_get_cookie_manager(dataManager()), url.c_str(), nullptr,
            [](GObject* o, GAsyncResult* r, gpointer data) {
                std::unique_ptr<std::function<void(std::vector<std::string>)>> reply(
                    static_cast<std::function<void(std::vector<std::string>)>*>(data));
                GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(o), r, nullptr);
                std::vector<std::string> out;
                for (GList* l = list; l; l = l->next) {
                    auto* c = static_cast<SoupCookie*>(l->data);
                    out.push_back(std::string(soup_cookie_get_name(c)) + "=" + soup_cookie_get_value(c));
                }
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                (*reply)(out);
            },
            box);
    });
    return answer.value_or(std::vector<std::string>{});
}

void WebView::deleteCookiesForURL(const std::string& url) {
    WebEngine::shared().call<bool>([url](std::function<void(bool)> done) {
        auto* box = new std::function<void(bool)>(std::move(done));
        auto* manager = webkit_website_data_manager_get_cookie_manager(dataManager());
        webkit_cookie_manager_get_cookies(
            manager, url.c_str(), nullptr,
            [](GObject* o, GAsyncResult* r, gpointer data) {
                std::unique_ptr<std::function<void(bool)>> reply(static_cast<std::function<void(bool)>*>(data));
                auto* m = WEBKIT_COOKIE_MANAGER(o);
                GList* list = webkit_cookie_manager_get_cookies_finish(m, r, nullptr);
                int pending = static_cast<int>(g_list_length(list));
                if (pending == 0) {
                    g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
                    return (*reply)(true);
                }
                struct Count {
                    int left;
                    std::function<void(bool)> done;
                };
                auto* count = new Count{pending, std::move(*reply)};
                for (GList* l = list; l; l = l->next)
                    webkit_cookie_manager_delete_cookie(
                        m, static_cast<SoupCookie*>(l->data), nullptr,
                        [](GObject* o2, GAsyncResult* r2, gpointer data2) {
                            auto* c = static_cast<Count*>(data2);
                            webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(o2), r2, nullptr);
                            if (--c->left == 0) {
                                c->done(true);
                                delete c;
                            }
                        },
                        count);
                g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            },
            box);
    });
}

}  // namespace platform
