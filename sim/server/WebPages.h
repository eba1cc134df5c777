#pragma once
#include <atomic>
#include <string>

namespace sim {

// The maker's web pages, as server-sim serves them for any request whose Host is one of the
// web hosts: a small HTML page whose title is "<host><path>", with a heading naming the page,
// the query, the cookie the browser sent, links between pages (and one that leaves the
// simulated world) and, on guide pages, a video element. Each answer sets a visit cookie and
// may be cached for ten minutes. Sound clips for the video elements are served under
// "/media/tone-<hundredths of a second>.wav".
class WebPages {
public:
    struct Answer {
        int status = 200;
        std::string contentType;
        std::string body;
        std::string cacheControl;
        std::string setCookie;
    };

    // The web hosts (without port): the maker's site, forum, FAQ hosts, online store, storage.
    static bool isWebHost(const std::string& hostHeader);

    Answer serve(const std::string& host, const std::string& path, const std::string& query, const std::string& cookie);

    // A page's readable name by its path ("Licence (China)", "FAQ video zh-cn", "Shop").
    static std::string pageName(const std::string& path);
    // A silent WAV clip of the given length.
    static std::string silentWav(double seconds);

private:
    std::atomic<int> visits_{0};
};

}  // namespace sim
