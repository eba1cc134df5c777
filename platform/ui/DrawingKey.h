#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/Geometry.h"
#include "platform/text/Color.h"
#include "platform/text/Font.h"

namespace platform {

// A 64-bit digest of what a drawing depends on: views fold in every value their draw()
// reads, and the renderer keeps the drawing while the digest stays the same. Not for
// storage: the values differ between runs (pointers are folded in as they are).
class DrawingKey {
public:
    DrawingKey& add(std::uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001b3ull;
        h_ ^= h_ >> 29;
        return *this;
    }
    DrawingKey& add(double v) { return add(std::bit_cast<std::uint64_t>(v == 0 ? 0.0 : v)); }
    DrawingKey& add(int v) { return add(static_cast<std::uint64_t>(static_cast<std::int64_t>(v))); }
    DrawingKey& add(bool v) { return add(static_cast<std::uint64_t>(v ? 0x9e37 : 0x79b9)); }
    DrawingKey& add(const void* p) { return add(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p))); }
    DrawingKey& add(std::string_view s) {
        add(static_cast<std::uint64_t>(s.size()));
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            add(w);
        }
        std::uint64_t tail = 0;
        std::memcpy(&tail, s.data() + i, s.size() - i);
        return add(tail);
    }
    DrawingKey& add(const Color& c) { return add(c.red).add(c.green).add(c.blue).add(c.alpha); }
    DrawingKey& add(const Font& f) { return add(std::string_view(f.family)).add(f.pointSize).add(f.bold); }
    DrawingKey& add(const Rect& r) { return add(r.x()).add(r.y()).add(r.width()).add(r.height()); }
    template <class T>
    DrawingKey& add(const std::optional<T>& v) {
        add(v.has_value());
        if (v) add(*v);
        return *this;
    }
    std::uint64_t value() const { return h_; }

private:
    std::uint64_t h_ = 0xcbf29ce484222325ull;
};

}  // namespace platform
