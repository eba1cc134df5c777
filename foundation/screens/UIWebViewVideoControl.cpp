/*
 * Reads and controls a page's video by evaluating small scripts through one function that takes
 * care of the thread. Number reads and playback commands first ask for the count of video
 * elements, and their own script runs only if there is one.
 */
#include "foundation/screens/UIWebViewVideoControl.h"

#include <future>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/TextValue.h"
#include "platform/ui/WebView.h"

namespace UIWebViewVideoControl {

namespace {

// Runs the script on the main thread and answers its text.
std::string run(platform::WebView& web, const char* script) {
    auto& loop = platform::RunLoop::main();
    // A caller already on the main thread must run the script directly: posting it and then
    // waiting would block the very thread that has to run it.
    if (loop.isMainThread()) return web.stringByEvaluatingJavaScript(script);
    auto promise = std::make_shared<std::promise<std::string>>();
    auto answer = promise->get_future();
    // The posted task uses a plain pointer, so the web view must stay alive while the caller
    // waits.
    platform::WebView* target = &web;
    loop.post([promise, target, script] { promise->set_value(target->stringByEvaluatingJavaScript(script)); });
    try {
        return answer.get();
    } catch (const std::future_error&) {
        // The main loop went away without running it: no text.
        return {};
    }
}

double numberIfVideo(platform::WebView& web, const char* script) {
    // The scripts index element [0], which is undefined on a page without a video.
    if (!hasVideo(web)) return 0.0;
    return platform::TextValue::doubleValue(run(web, script));
}

int runIfVideo(platform::WebView& web, const char* script) {
    if (hasVideo(web)) run(web, script);
    return 0;
}

}  // namespace

bool hasVideo(platform::WebView& web) { return platform::TextValue::intValue(run(web, kCountScript)) > 0; }

std::string getVideoTitle(platform::WebView& web) { return run(web, kTitleScript); }

double getVideoDuration(platform::WebView& web) { return numberIfVideo(web, kDurationScript); }

double getVideoCurrentTime(platform::WebView& web) { return numberIfVideo(web, kTimeScript); }

int play(platform::WebView& web) { return runIfVideo(web, kPlayScript); }

int pause(platform::WebView& web) { return runIfVideo(web, kPauseScript); }

int resume(platform::WebView& web) { return runIfVideo(web, kPlayScript); }

int stop(platform::WebView& web) { return runIfVideo(web, kPauseScript); }

}  // namespace UIWebViewVideoControl
