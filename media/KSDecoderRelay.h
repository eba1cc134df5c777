#pragma once
#include <memory>
#include <mutex>
#include <string>

#include "media/KSDecoderModuleDelegate.h"

class KSDecoderModule;

// The decoder's delegate forwarding: the delegate (held weakly) and the public decoder object the
// delegate is told about, re-read for every call, so a delegate set or dropped meanwhile takes
// effect at the next report. Nothing is called while the lock is held, so a delegate may call
// back into the decoder from any report.
//
// Threads: any thread sets and reads the delegate and reports through it (the read, present and
// record-feed threads, and the library's log and interrupt checks on whatever thread blocks in
// it); one lock guards the two references.
class KSDecoderRelay {
public:
    // The public object, bound once (the first call wins).
    void bindOwner(const std::weak_ptr<KSDecoderModule>& owner);
    void setDelegate(std::weak_ptr<KSDecoderModuleDelegate> delegate);
    std::shared_ptr<KSDecoderModuleDelegate> delegate() const;

    // Calls f(delegate, decoder) when both are still there.
    template <class F>
    void tell(F&& f) {
        std::shared_ptr<KSDecoderModuleDelegate> d;
        std::shared_ptr<KSDecoderModule> me;
        {
            std::lock_guard lock(mutex_);
            d = delegate_.lock();
            if (d) {
                me = owner_.lock();
            }
        }
        if (d && me) {
            f(*d, *me);
        }
    }
    // One log line, "[Player log]=>text".
    void log(const std::string& text);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<KSDecoderModuleDelegate> delegate_;
    std::weak_ptr<KSDecoderModule> owner_;
};
