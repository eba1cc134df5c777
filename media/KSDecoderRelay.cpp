/*
 * Keeps the decoder's delegate and owner references under one lock and sends log lines out through
 * tell.
 */
#include "media/KSDecoderRelay.h"

void KSDecoderRelay::bindOwner(const std::weak_ptr<KSDecoderModule>& owner) {
    std::lock_guard lock(mutex_);
    // An owner still alive is not replaced; once it is gone, expired() holds again and a later
    // call binds anew.
    if (owner_.expired()) {
        owner_ = owner;
    }
}

void KSDecoderRelay::setDelegate(std::weak_ptr<KSDecoderModuleDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<KSDecoderModuleDelegate> KSDecoderRelay::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_.lock();
}

void KSDecoderRelay::log(const std::string& text) {
    const std::string line = "[Player log]=>" + text;
    tell([&](KSDecoderModuleDelegate& d, KSDecoderModule& m) { d.decoderModuleLogMessage(m, line); });
}
