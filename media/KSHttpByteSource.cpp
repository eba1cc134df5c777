#include "media/KSHttpByteSource.h"

#include "platform/net/HttpStreamReader.h"

using platform::HttpStreamReader;

KSHttpByteSource::KSHttpByteSource(std::shared_ptr<HttpStreamReader> reader) : reader_(std::move(reader)) {}

int KSHttpByteSource::read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait) {
    const int n = reader_->read(buffer, size, wait);
    switch (n) {
        case HttpStreamReader::kEnd:
            return kEnd;
        case HttpStreamReader::kFailed:
            return kFailed;
        case HttpStreamReader::kStopped:
            return kStopped;
        default:
            return n;
    }
}

bool KSHttpByteSource::seek(std::int64_t offset) { return reader_->seek(offset); }

std::int64_t KSHttpByteSource::size() { return reader_->length(std::chrono::seconds(30)); }

void KSHttpByteSource::progressed() { reader_->noteProgress(); }

void KSHttpByteSource::playingFrom(std::int64_t offset) { reader_->setReplayPosition(offset); }

bool KSHttpByteSource::farBytesMayBeOutOfReach() {
    const std::int64_t length = size();  // after the first answer's head
    return reader_->state().firstAnswerWhole && (length < 0 || length > reader_->options().cacheBytes);
}

bool KSHttpByteSource::holdsAhead(std::int64_t bytes) {
    const auto state = reader_->state();
    if (state.nothingMoreComes) return true;  // all that will come is here
    // A new answer's head is awaited, briefly: until it is judged, nothing is short yet (an
    // answer that does not serve refuses the seek, and playing goes on where it was).
    if (state.asking) return true;
    for (const auto& range : state.loaded) {
        if (range.start <= state.position && state.position < range.end)
            return range.end - state.position >= bytes || (state.length >= 0 && range.end >= state.length);
    }
    return state.length >= 0 && state.position >= state.length;
}

std::string KSHttpByteSource::failure() const {
    const auto state = reader_->state();
    return state.failure() ? state.failure()->description : std::string();
}
