/*
 * Runs the app inside an SDL window on a single thread. Each turn of the pump takes SDL's events,
 * polls the main run loop, presents a frame if one is due and then lets the run loop work for a
 * short slice. Mouse and key events become touches and text edits, while frames travel from the
 * composed screen image through a streaming texture to the window. The window must be opened
 * successfully before it is pumped, and once the closed flag is set it stays set.
 */
#include "host/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/Bundle.h"
#include "platform/Device.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrameInterval = std::chrono::milliseconds(33);
// Caps the time spent in the run loop between two polls of SDL, so input waits about 10 ms at most
// for an idle loop.
constexpr auto kLongestSlice = std::chrono::milliseconds(10);

// Null when there is no key window or nothing in it has the focus; the dynamic_casts in the
// callers then give null too and the input is dropped.
platform::Responder* editedResponder() {
    platform::Window* w = platform::Application::shared().keyWindow();
    return w ? w->firstResponder() : nullptr;
}

}  // namespace

struct DesktopWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    std::uint64_t textureFrame = 0;  // the screen frame the texture shows
    bool sdlStarted = false;
    bool closed = false;
    bool minimized = false;
    bool fingerDown = false;
    Clock::time_point nextFrame{};

    // Releases in reverse order of creation, since the texture belongs to the renderer and the
    // renderer to the window. The null checks let it clean up after an opening that failed
    // half-way.
    ~Impl() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        if (sdlStarted) SDL_Quit();
    }

    // The screen in the window's pixels (more than its points on a high-density display).
    double pixelScale() const {
        int w = 0, h = 0;
        // Falls back to one pixel per point when the size cannot be read. Otherwise an output 750
        // pixels wide for a screen of 400 points gives 1.875.
        if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0 || w <= 0) return 1;
        return w / platform::Screen::bounds().width;
    }

    // Renders the view tree into the window's back buffer; false when it cannot. Only the
    // parts of the screen that changed since the last frame go to the texture.
    bool draw() {
        platform::ScreenFrame frame = platform::Renderer::composeScreen(pixelScale());
        if (!frame.image || frame.image->isEmpty()) return false;
        const platform::Image& image = *frame.image;
        // Damage only describes the step from the frame just before. If the texture holds frame 7
        // and frame 9 arrives, the changes of frame 8 would be lost, so everything is uploaded.
        bool whole = frame.number != textureFrame + 1;
        textureFrame = frame.number;
        // A texture cannot be resized, so a change in the image's size needs a new one. That
        // starts without usable content, hence the full upload.
        if (!texture || textureWidth != image.pixelWidth() || textureHeight != image.pixelHeight()) {
            if (texture) SDL_DestroyTexture(texture);
            texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING,
                                        image.pixelWidth(), image.pixelHeight());
            if (!texture) return false;
            textureWidth = image.pixelWidth();
            textureHeight = image.pixelHeight();
            whole = true;
        }
        if (whole) {
            SDL_UpdateTexture(texture, nullptr, image.bytes(), static_cast<int>(image.stride()));
        } else {
            for (const platform::Rect& r : frame.damage) {
                SDL_Rect part{static_cast<int>(r.x()), static_cast<int>(r.y()), static_cast<int>(r.width()),
                              static_cast<int>(r.height())};
                // SDL expects a pointer to the part's first pixel, with the stride of the full
                // image. At 4 bytes a pixel, x = 10 and y = 2 with a stride of 1600 start at byte
                // 3240.
                const std::uint8_t* first = image.bytes() + static_cast<std::size_t>(part.y) * image.stride() +
                                            static_cast<std::size_t>(part.x) * 4;
                SDL_UpdateTexture(texture, &part, first, static_cast<int>(image.stride()));
            }
        }
        // Leaves the finished picture in the back buffer without presenting it, so that a capture
        // can read it first.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        return true;
    }

    void frame() {
        // Nothing is composed while minimised; the damage check in the drawing copes with any
        // frame numbers missed meanwhile.
        if (minimized) return;
        if (draw()) SDL_RenderPresent(renderer);
    }

    void touch(platform::TouchPhase phase, int x, int y) {
        auto size = platform::Screen::bounds();
        // A drag can leave the window, so the point is held to the screen's edges: x = -15 becomes
        // 0.
        platform::Point p{std::clamp<double>(x, 0, size.width), std::clamp<double>(y, 0, size.height)};
        platform::Application::shared().sendTouch(phase, p, 0);
    }

    // Handles the editing keys that do not arrive as text input. Repeats are not filtered out, so
    // holding backspace goes on deleting.
    void key(const SDL_KeyboardEvent& e) {
        platform::Responder* r = editedResponder();
        auto* field = dynamic_cast<platform::TextField*>(r);
        auto* text = dynamic_cast<platform::TextView*>(r);
        auto* web = dynamic_cast<platform::WebView*>(r);
        switch (e.keysym.sym) {
            case SDLK_BACKSPACE:
                if (field) field->deleteBackward();
                if (text) text->deleteBackward();
                if (web) web->deleteBackward();
                break;
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                if (field) field->pressReturn();
                if (text) text->insertText("\n");
                if (web) web->insertNewline();
                break;
            case SDLK_F2: turnPhone(); break;
            default: break;
        }
    }

    // F2 turns the phone a quarter turn: portrait, landscape left, landscape right, portrait.
    static void turnPhone() {
        using platform::DeviceOrientation;
        // An orientation outside this cycle also goes to portrait.
        const auto now = platform::Device::orientation();
        platform::Device::setOrientation(now == DeviceOrientation::Portrait        ? DeviceOrientation::LandscapeLeft
                                         : now == DeviceOrientation::LandscapeLeft ? DeviceOrientation::LandscapeRight
                                                                                   : DeviceOrientation::Portrait);
    }

    // SDL delivers finished characters here, with the keyboard layout and shift already applied,
    // which is why letters are not taken from key events.
    void typed(const char* utf8) {
        platform::Responder* r = editedResponder();
        if (auto* field = dynamic_cast<platform::TextField*>(r)) field->insertText(utf8);
        else if (auto* text = dynamic_cast<platform::TextView*>(r)) text->insertText(utf8);
        else if (auto* web = dynamic_cast<platform::WebView*>(r)) web->insertText(utf8);
    }

    void handle(const SDL_Event& e) {
        auto& app = platform::Application::shared();
        switch (e.type) {
            case SDL_QUIT: closed = true; break;
            case SDL_WINDOWEVENT:
                // The flag keeps the background and active calls in pairs. The shown event of a
                // window that was not minimised therefore does not activate the app again.
                if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized) {
                    minimized = true;
                    app.enterBackground();
                } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED || e.window.event == SDL_WINDOWEVENT_SHOWN) &&
                           minimized) {
                    minimized = false;
                    app.becomeActive();
                    // Makes a frame due at once, so the restored window is not left with stale
                    // content.
                    nextFrame = Clock::now();
                } else if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    closed = true;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                // One finger is down at a time: a touch begins only when none is in progress, and
                // moves and the end are sent only for one that began.
                if (e.button.button == SDL_BUTTON_LEFT && !fingerDown) {
                    fingerDown = true;
                    touch(platform::TouchPhase::Began, e.button.x, e.button.y);
                }
                break;
            case SDL_MOUSEMOTION:
                if (fingerDown) touch(platform::TouchPhase::Moved, e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONUP:
                if (e.button.button == SDL_BUTTON_LEFT && fingerDown) {
                    fingerDown = false;
                    touch(platform::TouchPhase::Ended, e.button.x, e.button.y);
                }
                break;
            case SDL_TEXTINPUT: typed(e.text.text); break;
            case SDL_KEYDOWN: key(e.key); break;
            default: break;
        }
    }

    // SDL's events, the main loop and the frames, until `until` or the window closes.
    void pump(Clock::time_point until) {
        auto& loop = platform::RunLoop::main();
        // The body runs before the time is tested, so even a span of zero handles the waiting
        // events and draws a frame if one is due.
        do {
            SDL_Event e;
            while (SDL_PollEvent(&e)) handle(e);
            // Leaves before the run loop or a frame gets another turn once the window is closed.
            if (closed) return;
            loop.poll();
            auto now = Clock::now();
            if (now >= nextFrame) {
                frame();
                // Keeps the rhythm when slightly late but drops missed frames after a stall. For a
                // frame due at 0 ms, drawing at 10 gives 33 as the next time, while drawing at 100
                // gives 100 instead of a burst to catch up.
                nextFrame = std::max(nextFrame + kFrameInterval, now);
                // Drawing takes time, so the clock is read again before the slice is worked out.
                now = Clock::now();
            }
            auto slice = std::min({until - now, nextFrame - now, Clock::duration(kLongestSlice)});
            // Converting to milliseconds truncates, so a remainder of 0.4 ms would become 0 and
            // the loop would spin; it is raised to 1 ms instead.
            if (slice > Clock::duration::zero())
                loop.runFor(std::max(std::chrono::duration_cast<std::chrono::milliseconds>(slice),
                                     std::chrono::milliseconds(1)));
        } while (Clock::now() < until);
    }
};

DesktopWindow::DesktopWindow() : impl_(std::make_unique<Impl>()) {}
// Defined here because the unique_ptr needs the complete Impl to destroy it.
DesktopWindow::~DesktopWindow() = default;

// Goes through display check, SDL, window and renderer in that order, and stops at the first
// failure with a reason. Whatever was already created stays in the Impl and is released by its
// destructor.
bool DesktopWindow::open(std::string& error) {
    // Without a desktop SDL would try the console's graphics device; the app wants a desktop.
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        // A variable that is set but empty counts as not set.
        return v && *v;
    };
    // Naming an SDL video driver explicitly passes the check even without a display variable.
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("SDL_VIDEODRIVER")) {
        error = "no display for the window (neither DISPLAY nor WAYLAND_DISPLAY is set)";
        return false;
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display for the window: ") + SDL_GetError();
        return false;
    }
    impl_->sdlStarted = true;
    const auto size = platform::Screen::bounds();
    // The window is created in the screen's points, so mouse positions need no scaling, while high
    // density allows its output to have more pixels.
    impl_->window = SDL_CreateWindow(platform::Bundle::displayName().c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, static_cast<int>(size.width),
                                     static_cast<int>(size.height), SDL_WINDOW_ALLOW_HIGHDPI);
    if (!impl_->window) {
        error = std::string("cannot open the window: ") + SDL_GetError();
        return false;
    }
    // The picture is drawn by cairo; the window only shows it, so SDL's own software renderer will
    // do. Its window surface must not come from an OpenGL renderer: SDL's EGL context on this
    // thread would keep the live picture's OpenGL ES contexts from being made current.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    impl_->renderer = SDL_CreateRenderer(impl_->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl_->renderer) {
        error = std::string("cannot draw into the window: ") + SDL_GetError();
        return false;
    }
    SDL_StartTextInput();
    // The first pump then draws immediately instead of waiting for an interval.
    impl_->nextFrame = Clock::now();
    return true;
}

bool DesktopWindow::isClosed() const { return impl_->closed; }

void DesktopWindow::run() {
    while (!impl_->closed) impl_->pump(Clock::now() + std::chrono::milliseconds(250));
}

// Pumps for the given time, or less if the window closes meanwhile, and tells whether it is still
// open afterwards.
bool DesktopWindow::pass(double seconds) {
    const auto span = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    if (impl_->closed) {
        // Closing: the app still finishes its work, with nothing shown.
        platform::RunLoop::main().runFor(std::chrono::duration_cast<std::chrono::milliseconds>(span));
        return false;
    }
    impl_->pump(Clock::now() + span);
    return !impl_->closed;
}

std::optional<platform::Image> DesktopWindow::capture() {
    // The renderer is null until the window has been opened. Drawing afresh makes the capture show
    // the current view tree rather than the last frame presented.
    if (!impl_->renderer || !impl_->draw()) return std::nullopt;
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(impl_->renderer, &w, &h) != 0 || w <= 0 || h <= 0) return std::nullopt;
    platform::Image image(w, h, impl_->pixelScale());
    // Must read before presenting, because SDL treats the back buffer's content as invalid
    // afterwards.
    const bool read = SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGBA32, image.bytes(),
                                           static_cast<int>(image.stride())) == 0;
    // Presents even when the read failed, so the frame just drawn still reaches the window.
    SDL_RenderPresent(impl_->renderer);
    if (!read) return std::nullopt;
    // The window is opaque: read-back alpha may be left at 0 by some renderers.
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = image.bytes() + static_cast<std::size_t>(y) * image.stride();
        for (int x = 0; x < w; ++x) row[x * 4 + 3] = 255;
    }
    return image;
}
