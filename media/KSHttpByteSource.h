#pragma once
#include <memory>

#include "media/KSByteSource.h"

namespace platform {
class HttpStreamReader;
}

// A network file's reader (platform::HttpStreamReader: the app's libcurl, network map and
// loopback guard, a bounded cache) as the decoder's byte source. Thread-safe as the reader is.
class KSHttpByteSource : public KSByteSource {
public:
    explicit KSHttpByteSource(std::shared_ptr<platform::HttpStreamReader> reader);
    int read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait) override;
    bool seek(std::int64_t offset) override;
    // Known from the first answer's head, which comes before any byte; waits for it.
    std::int64_t size() override;
    std::string failure() const override;
    void progressed() override;
    bool holdsAhead(std::int64_t bytes) override;
    void playingFrom(std::int64_t offset) override;
    // The first answer was the whole file (its server may send nothing else) and the file is
    // larger than the reader's cache, or of no known length.
    bool farBytesMayBeOutOfReach() override;

private:
    std::shared_ptr<platform::HttpStreamReader> reader_;
};
