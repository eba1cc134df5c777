#pragma once
#include <cstdint>
#include <memory>

// A pixel buffer a frame owns. Resizing to the length it already has keeps it (and its bytes),
// so a recycled frame of an unchanged picture size makes no new allocation.
class KSFrameBuffer {
public:
    std::uint8_t* bytes() const { return bytes_.get(); }
    std::int64_t length() const { return length_; }
    // Makes the buffer `n` bytes long and answers it; 0 or less releases it. A buffer of
    // another length is released and a new, uninitialised one allocated (null if that fails).
    std::uint8_t* resize(std::int64_t n);

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::int64_t length_ = 0;
};
