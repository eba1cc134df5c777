#pragma once
#include <string>

namespace platform {
class WebView;
}

// Drives the first video element of the page a web view shows, by running scripts in the
// page. Callable from any thread: the scripts always run on the main thread, and a caller on
// another thread waits until the main thread has run them (it must not hold anything the main
// thread is waiting for). A page without a video reads as no video, 0 s long, at 0 s; a
// script that fails reads as empty text, that is 0.
namespace UIWebViewVideoControl {

inline constexpr const char* kCountScript = "document.documentElement.getElementsByTagName(\"video\").length";
inline constexpr const char* kTitleScript = "document.title";
inline constexpr const char* kDurationScript =
    "document.documentElement.getElementsByTagName(\"video\")[0].duration.toFixed(1)";
inline constexpr const char* kTimeScript =
    "document.documentElement.getElementsByTagName(\"video\")[0].currentTime.toFixed(1)";
inline constexpr const char* kPlayScript = "document.documentElement.getElementsByTagName(\"video\")[0].play()";
inline constexpr const char* kPauseScript = "document.documentElement.getElementsByTagName(\"video\")[0].pause()";

bool hasVideo(platform::WebView& web);
// The page's title, video or not.
std::string getVideoTitle(platform::WebView& web);
// Seconds, to one decimal place as the page gives them; 0 without a video.
double getVideoDuration(platform::WebView& web);
double getVideoCurrentTime(platform::WebView& web);
// Each answers 0. resume plays again where the video stopped; stop only pauses.
int play(platform::WebView& web);
int pause(platform::WebView& web);
int resume(platform::WebView& web);
int stop(platform::WebView& web);

}  // namespace UIWebViewVideoControl
