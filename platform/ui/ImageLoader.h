#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Data.h"
#include "platform/Error.h"
#include "platform/ui/Picture.h"

namespace platform {

class ImageView;

// Loads pictures by URL for image views and buttons: a memory cache, a disk cache under the
// app's caches folder, then the transport (HTTP through the network map for http and https,
// the disk for file URLs). A URL that failed is not tried again unless asked. Completions
// run on the main loop.
class ImageLoader {
public:
    struct Options {
        bool retryFailed = false;  // try again a URL that failed before
        bool ignoreCache = false;  // neither read nor write the caches
        std::chrono::milliseconds timeout{15000};
    };
    // The picture (none when the data is not a picture), its bytes, the error, and whether
    // the load ran to its end.
    using Completion = std::function<void(PicturePtr, const Data&, std::optional<Error>, bool finished)>;
    using Transport = std::function<void(const std::string& url, std::chrono::milliseconds timeout,
                                         std::function<void(std::optional<Data>, std::optional<Error>)> done)>;

    static ImageLoader& shared();
    // Tests: a fresh loader (memory cache and failed URLs dropped).
    static void resetShared();
    // Replaces how bytes are fetched (tests); an empty one restores the default.
    static void setTransport(Transport transport);

    void load(const std::string& url, Options options, Completion completion);

    // Shows the placeholder in the view at once, then the loaded picture. The completion runs
    // only when a picture arrived (and the view still wants this URL).
    using ViewCompletion = std::function<void(PicturePtr, std::optional<Error>, const std::string& url)>;
    void setImage(ImageView& view, const std::string& url, PicturePtr placeholder, Options options,
                  ViewCompletion completed);

    PicturePtr cachedImage(const std::string& url);
    bool hasFailed(const std::string& url) const;
    void clearMemory();
    void clearDisk();

    ImageLoader();
    ~ImageLoader();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
