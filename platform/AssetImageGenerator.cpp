/*
 * Holds one process-wide factory behind a mutex and makes generators through it; the duration
 * query creates a generator just for its one question.
 */
#include "platform/AssetImageGenerator.h"

#include <cmath>

namespace platform {

namespace {
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
AssetImageGenerator::Factory& factorySlot() {
    static AssetImageGenerator::Factory f;
    return f;
}
}  // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::create(const std::string& url) {
    Factory f;
    {
        std::lock_guard lock(factoryMutex());
        // Copied so that the factory runs outside the lock: a slow one holds up nobody, and one
        // that calls back in here cannot deadlock.
        f = factorySlot();
    }
    return f ? f(url) : nullptr;
}

void AssetImageGenerator::setFactory(Factory factory) {
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

std::optional<double> MediaAsset::duration(const std::string& url) {
    auto generator = AssetImageGenerator::create(url);
    if (!generator) return std::nullopt;
    const double d = generator->duration();
    if (!std::isfinite(d)) return std::nullopt;
    return d;
}

}  // namespace platform
