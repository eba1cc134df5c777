/*
 * Reallocates only when the length changes; a failed allocation leaves length 0, so the next call
 * tries again.
 */
#include "media/KSFrameBuffer.h"

#include <new>

std::uint8_t* KSFrameBuffer::resize(std::int64_t n) {
    if (n <= 0) {
        bytes_.reset();
        length_ = 0;
        return nullptr;
    }
    if (n != length_ || !bytes_) {
        bytes_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n)]);
        length_ = bytes_ ? n : 0;
    }
    return bytes_.get();
}
