/*
 * Loads bitmaps from the bundle, from files or from bytes, wraps them as shared read-only
 * pictures, and derives changed copies from them. Lookups by name share one map for the whole
 * process, guarded by a mutex that also guards the drawing cache of each picture. That lock is
 * held just for the map or pointer access, so reading and decoding run outside it.
 */
#include "platform/ui/Picture.h"

#include <cmath>
#include <map>
#include <mutex>

#include "platform/Bundle.h"
#include "platform/Device.h"

namespace platform {

Picture::Picture(Image bitmap) : bitmap_(std::move(bitmap)) {}

namespace {

std::mutex& cacheMutex() {
    static std::mutex m;
    return m;
}

std::map<std::pair<std::string, int>, PicturePtr>& cache() {
    static std::map<std::pair<std::string, int>, PicturePtr> c;
    return c;
}

// Splits "name.png" into ("name", "png"); a name without a known extension keeps it whole.
std::pair<std::string, std::string> splitExtension(const std::string& name) {
    // The last dot counts, so "photo.v2.png" gives ("photo.v2", "png"). The comparison is
    // case-sensitive: "photo.PNG" is kept whole and later tried with the lower-case types.
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string ext = name.substr(dot + 1);
        if (ext == "png" || ext == "jpg" || ext == "jpeg") return {name.substr(0, dot), ext};
    }
    return {name, ""};
}

}  // namespace

PicturePtr Picture::named(const std::string& name) {
    if (name.empty()) return nullptr;
    // Rounds to a whole scale of at least 1, as the value goes into both the cache key and the
    // "@Nx" suffix.
    int screenScale = std::max(1, static_cast<int>(std::lround(Screen::scale())));
    // The key holds the name as given, so "icon" and "icon.png" are cached as separate entries.
    auto key = std::make_pair(name, screenScale);
    {
        std::lock_guard lock(cacheMutex());
        auto it = cache().find(key);
        if (it != cache().end()) return it->second;
    }
    auto [base, ext] = splitExtension(name);
    std::vector<std::string> types = ext.empty() ? std::vector<std::string>{"png", "jpg", "jpeg"}
                                                 : std::vector<std::string>{ext};
    // The screen's own scale first, then the others from the largest down, then the plain name.
    std::vector<int> scales = {screenScale};
    // A screen scale of 2 gives the order 2, 3; a scale of 3 gives 3, 2; a scale of 1 gives 1, 3,
    // 2, where 1 means the plain name.
    for (int s : {3, 2}) if (s != screenScale) scales.push_back(s);
    PicturePtr found;
    for (int s : scales) {
        for (const auto& type : types) {
            std::string suffix;
            if (s > 1) suffix.append("@").append(std::to_string(s)).append("x");
            if (auto path = Bundle::pathForResource(base + suffix, type)) {
                if (auto data = readFile(*path)) {
                    if (auto img = Image::decode(*data, s)) {
                        found = make(std::move(*img));
                        break;
                    }
                }
            }
        }
        // The break above leaves just the loop over types, so this one is needed to stop at the
        // first scale that decodes.
        if (found) break;
    }
    if (!found) {
        for (const auto& type : types) {
            if (auto path = Bundle::pathForResource(base, type)) {
                if (auto data = readFile(*path)) {
                    if (auto img = Image::decode(*data, 1.0)) {
                        found = make(std::move(*img));
                        break;
                    }
                }
            }
        }
    }
    // A miss is not remembered, so the next call searches again. Two threads that miss together
    // both decode, and the later one replaces the entry; the earlier picture lives on with its
    // holder.
    if (found) {
        std::lock_guard lock(cacheMutex());
        cache()[key] = found;
    }
    return found;
}

void Picture::clearCache() {
    std::lock_guard lock(cacheMutex());
    cache().clear();
}

std::shared_ptr<void> Picture::drawingCache() const {
    std::lock_guard lock(cacheMutex());
    return drawingCache_;
}

void Picture::setDrawingCache(std::shared_ptr<void> c) const {
    std::lock_guard lock(cacheMutex());
    drawingCache_ = std::move(c);
}

PicturePtr Picture::fromFile(const std::string& path) {
    auto img = Image::decodeFile(path);
    return img ? make(std::move(*img)) : nullptr;
}

PicturePtr Picture::fromData(const Data& bytes, double scale) {
    auto img = Image::decode(bytes, scale);
    return img ? make(std::move(*img)) : nullptr;
}

PicturePtr Picture::stretchable(int leftCapWidth, int topCapHeight) const {
    Size s = size();
    EdgeInsets caps;
    caps.left = std::max(0, leftCapWidth);
    caps.top = std::max(0, topCapHeight);
    // One point is left to stretch: a width of 21 with a left cap of 10 gives a right cap of 21 -
    // 10 - 1 = 10. A cap of 0 or less leaves both sides of that axis at 0.
    caps.right = leftCapWidth > 0 ? std::max(0.0, s.width - caps.left - 1) : 0;
    caps.bottom = topCapHeight > 0 ? std::max(0.0, s.height - caps.top - 1) : 0;
    return resizable(caps);
}

PicturePtr Picture::resizable(EdgeInsets caps) const {
    auto p = std::make_shared<Picture>(*this);
    p->caps_ = caps;
    return p;
}

PicturePtr Picture::withRenderingMode(RenderingMode mode) const {
    auto p = std::make_shared<Picture>(*this);
    p->mode_ = mode;
    return p;
}

PicturePtr Picture::withScale(double scale) const {
    auto p = std::make_shared<Picture>(*this);
    p->bitmap_.setScale(scale);
    return p;
}

}  // namespace platform
