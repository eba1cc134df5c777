/*
 * Answers a picture request from the cheapest source that has it: pictures in memory, then files
 * on disk, then a replaceable transport. Fetched pictures feed both caches unless the request
 * ignores them, and URLs that gave no picture are remembered so that later requests end early.
 * Results are posted to the main loop, cache hits included. View requests sit on top of this and
 * record the URL each view waits for, so an answer that comes after the view asked for something
 * else is dropped.
 */
#include "platform/ui/ImageLoader.h"

#include <filesystem>
#include <list>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "platform/services/SharedSlot.h"
#include "platform/ui/ImageView.h"

namespace platform {

namespace {

// Held outside the loader, so a replaced transport stays in force when the shared loader is reset.
ImageLoader::Transport& customTransport() {
    static ImageLoader::Transport t;
    return t;
}

// File and unsupported URLs call done before this returns, so callers must be ready for an
// immediate answer.
void defaultTransport(const std::string& url, std::chrono::milliseconds timeout,
                      std::function<void(std::optional<Data>, std::optional<Error>)> done) {
    if (url.rfind("file://", 0) == 0) {
        auto data = readFile(url.substr(7));
        if (data)
            done(std::move(data), std::nullopt);
        else
            done(std::nullopt, Error{"ImageLoader", -1100, "No file at " + url});
        return;
    }
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) {
        done(std::nullopt, Error{"ImageLoader", -1002, "Unsupported URL: " + url});
        return;
    }
    HttpRequest req;
    req.url = url;
    req.timeout = timeout;
    HttpClient::shared().start(std::move(req), [done, url](const HttpResponse& r, const std::optional<Error>& e) {
        if (e) {
            done(std::nullopt, e);
        } else if (!r.isSuccess()) {
            // The HTTP status doubles as the error code, so a missing page gives 404.
            done(std::nullopt, Error{"ImageLoader", static_cast<int>(r.status), "HTTP status " + std::to_string(r.status) + " for " + url});
        } else {
            done(dataFromString(r.body), std::nullopt);
        }
    });
}

// Hashing gives a usable file name for URLs with slashes or queries, and the same one on later
// runs.
std::string diskPath(const std::string& url) { return Home::caches() + "/ImageCache/" + md5Hex(url); }

}  // namespace

struct ImageLoader::Impl {
    // Memory cache: most recently used first, bounded by the pictures' bytes.
    std::list<std::pair<std::string, PicturePtr>> lru;
    // List iterators survive changes to other nodes, so they can be kept here; index and lru must
    // change together.
    std::unordered_map<std::string, std::list<std::pair<std::string, PicturePtr>>::iterator> index;
    std::size_t bytes = 0;
    std::size_t limit = 64u << 20;
    // An entry leaves only when a later fetch yields a picture; clearing the memory cache keeps
    // it.
    std::set<std::string> failed;
    // What each image view waits for.
    std::map<const ImageView*, std::string> wanted;

    void remember(const std::string& url, PicturePtr p) {
        if (!p) return;
        auto it = index.find(url);
        if (it != index.end()) {
            // An old entry for the same URL is uncounted before it is erased, or its size would
            // stay in bytes for good.
            bytes -= it->second->second->bitmap().stride() * static_cast<std::size_t>(it->second->second->bitmap().pixelHeight());
            lru.erase(it->second);
        }
        lru.emplace_front(url, p);
        index[url] = lru.begin();
        bytes += p->bitmap().stride() * static_cast<std::size_t>(p->bitmap().pixelHeight());
        // The limit is 67,108,864 bytes. Two pictures of stride 16,000 and 4,000 rows count
        // 128,000,000, so the older goes. The newest always stays, even when it alone exceeds the
        // limit.
        while (bytes > limit && lru.size() > 1) {
            auto& last = lru.back();
            bytes -= last.second->bitmap().stride() * static_cast<std::size_t>(last.second->bitmap().pixelHeight());
            // last refers into the list node, so its key must be used before pop_back destroys it.
            index.erase(last.first);
            lru.pop_back();
        }
    }

    PicturePtr lookup(const std::string& url) {
        auto it = index.find(url);
        if (it == index.end()) return nullptr;
        // Splicing moves the node to the front without copying, and the stored iterator stays
        // valid.
        lru.splice(lru.begin(), lru, it->second);
        return it->second->second;
    }
};

ImageLoader::ImageLoader() : impl_(std::make_unique<Impl>()) {}
ImageLoader::~ImageLoader() = default;

ImageLoader& ImageLoader::shared() {
    return *sharedSlot<ImageLoader>().get([] { return std::make_shared<ImageLoader>(); });
}

void ImageLoader::resetShared() { sharedSlot<ImageLoader>().reset(); }

void ImageLoader::setTransport(Transport t) { customTransport() = std::move(t); }

PicturePtr ImageLoader::cachedImage(const std::string& url) { return impl_->lookup(url); }

bool ImageLoader::hasFailed(const std::string& url) const { return impl_->failed.count(url) > 0; }

void ImageLoader::clearMemory() {
    impl_->lru.clear();
    impl_->index.clear();
    impl_->bytes = 0;
}

void ImageLoader::clearDisk() {
    std::error_code ec;
    std::filesystem::remove_all(Home::caches() + "/ImageCache", ec);
}

void ImageLoader::load(const std::string& url, Options options, Completion completion) {
    auto post = [completion](PicturePtr p, Data d, std::optional<Error> e, bool finished) {
        RunLoop::main().post([completion, p, d = std::move(d), e, finished] {
            if (completion) completion(p, d, e, finished);
        });
    };
    if (url.empty()) {
        post(nullptr, {}, Error{"ImageLoader", -1000, "Empty URL"}, true);
        return;
    }
    // The caches come before the failed check, so a cached picture is served even for a URL marked
    // as failed.
    if (!options.ignoreCache) {
        if (auto p = impl_->lookup(url)) {
            post(p, {}, std::nullopt, true);
            return;
        }
        if (auto data = readFile(diskPath(url))) {
            // A disk file that does not decode falls through to a fetch.
            if (auto p = Picture::fromData(*data)) {
                impl_->remember(url, p);
                post(p, std::move(*data), std::nullopt, true);
                return;
            }
        }
    }
    if (!options.retryFailed && impl_->failed.count(url)) {
        post(nullptr, {}, Error{"ImageLoader", -1100, "The URL failed before: " + url}, true);
        return;
    }
    Transport transport = customTransport() ? customTransport() : Transport(defaultTransport);
    ImageLoader* self = this;
    std::weak_ptr<ImageLoader> owner = sharedSlot<ImageLoader>().peek();
    transport(url, options.timeout, [self, owner, url, options, post](std::optional<Data> data, std::optional<Error> err) {
        // The loader may have been replaced (tests) before the bytes came.
        auto current = sharedSlot<ImageLoader>().peek();
        // Two empty pointers compare equal, hence the separate test of current. When this is
        // false, self is left untouched but the completion is still posted.
        bool alive = current && current == owner.lock();
        PicturePtr p = data ? Picture::fromData(*data) : nullptr;
        if (alive) {
            if (p) {
                self->impl_->failed.erase(url);
                if (!options.ignoreCache) {
                    self->impl_->remember(url, p);
                    std::filesystem::create_directories(Home::caches() + "/ImageCache");
                    // The fetched bytes are stored as they came, so a disk hit decodes them again.
                    writeFileAtomically(diskPath(url), *data);
                }
            } else {
                // Bytes that are not a picture count as a failure too, just like a transport
                // error.
                self->impl_->failed.insert(url);
            }
        }
        if (!err && data && !p) err = Error{"ImageLoader", -1101, "Not a picture: " + url};
        // Moving from *data leaves the optional engaged, so the last argument still tells whether
        // bytes arrived.
        post(p, data ? std::move(*data) : Data{}, err, static_cast<bool>(data));
    });
}

void ImageLoader::setImage(ImageView& view, const std::string& url, PicturePtr placeholder, Options options,
                           ViewCompletion completed) {
    view.setImage(std::move(placeholder));
    // Asking for A and then B leaves B here, so A's late answer does not match and B's entry
    // stays.
    impl_->wanted[&view] = url;
    // The request does not keep the view alive. The view must be owned by a shared_ptr, or the
    // lock below yields nothing and the picture is dropped. key is only compared, never
    // dereferenced.
    std::weak_ptr<View> weak = view.weak_from_this();
    const ImageView* key = &view;
    // Only the shared loader's own requests report; a replaced loader's answers are dropped.
    std::weak_ptr<ImageLoader> ownerRef;
    if (auto shared = sharedSlot<ImageLoader>().peek(); shared.get() == this) ownerRef = shared;
    load(url, options, [weak, key, url, completed, ownerRef](PicturePtr p, const Data&, std::optional<Error> e, bool) {
        auto v = weak.lock();
        auto loader = sharedSlot<ImageLoader>().peek();
        if (!loader || loader != ownerRef.lock()) return;
        auto& wanted = loader->impl_->wanted;
        auto it = wanted.find(key);
        bool current = v && it != wanted.end() && it->second == url;
        // The wait ends on failure as well, which leaves the placeholder showing.
        if (current) wanted.erase(it);
        if (!current || !p) return;
        static_cast<ImageView*>(v.get())->setImage(p);
        if (completed) completed(p, e, url);
    });
}

}  // namespace platform
