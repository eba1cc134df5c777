// The event socket's splitter: bytes arriving in any pieces give the same messages as the
// same bytes in one piece, and the kept tail stays bounded.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "link/KSSocketServer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::size_t step = 1 + data[0] % 64;  // the piece size
    const std::uint8_t* bytes = data + 1;
    std::size_t n = size - 1;

    std::optional<platform::Data> whole = platform::Data(bytes, bytes + n);
    auto expected = KSSocketServer::paserData(whole);

    std::optional<platform::Data> buffer;
    std::vector<nlohmann::json> got;
    for (std::size_t off = 0; off < n; off += step) {
        if (!buffer) buffer.emplace();
        buffer->insert(buffer->end(), bytes + off, bytes + std::min(n, off + step));
        for (auto& m : KSSocketServer::paserData(buffer)) got.push_back(std::move(m));
        if (buffer && buffer->size() > KSSocketServer::kMaxBuffer) __builtin_trap();
    }
    if (n <= KSSocketServer::kMaxBuffer && got != expected) __builtin_trap();
    if (n <= KSSocketServer::kMaxBuffer && buffer != whole) __builtin_trap();
    return 0;
}
