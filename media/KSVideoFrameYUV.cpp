#include "media/KSVideoFrameYUV.h"

#include <new>

std::uint8_t* KSVideoFrameYUV::Buffer::resize(std::int64_t n) {
    if (n <= 0) {
        bytes.reset();
        length = 0;
        return nullptr;
    }
    if (n != length || !bytes) {
        bytes.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(n)]);
        length = bytes ? n : 0;
    }
    return bytes.get();
}
