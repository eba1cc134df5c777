#pragma once
#include <chrono>
#include <cstdint>
#include <string>

// Bytes of a file that arrive while it plays (a network file read by the app's own HTTP
// client), which the decoder's input reads through the library's custom I/O instead of
// opening the address itself. One reader at a time: a probe closes before the playback opens.
//
// Threads: read, seek and size are called by whichever thread reads the input (the opener, then
// the read thread); an implementation must be safe to call from another thread while a read waits.
class KSByteSource {
public:
    static constexpr int kEnd = -1;     // no byte after the reading position
    static constexpr int kFailed = -2;  // the bytes will not come (failure() says why)
    static constexpr int kStopped = -3; // the source was stopped

    virtual ~KSByteSource() = default;
    // Up to `size` bytes at the reading position (which moves past them); 0 when none came
    // within `wait`.
    virtual int read(std::uint8_t* buffer, int size, std::chrono::milliseconds wait) = 0;
    virtual bool seek(std::int64_t offset) = 0;
    // The file's length; -1 when not known.
    virtual std::int64_t size() = 0;
    virtual std::string failure() const = 0;
    // What was read came out as something to play (a packet of a played stream): a source may
    // bound what it hands out without this.
    virtual void progressed() {}
    // Whether `bytes` are held ahead of the reading position, ready to read without waiting (or
    // all that will come is: the end is held, the source failed, or the bytes after those held
    // lie out of its reach). A source without that notion answers true.
    virtual bool holdsAhead(std::int64_t bytes) {
        (void)bytes;
        return true;
    }
    // The bytes from `offset` on hold what plays now, from where a seek back to the key frame it
    // was decoded from begins reading: a source with a bounded cache keeps them, so that playing
    // can go back there (a refused seek) without asking for them again.
    virtual void playingFrom(std::int64_t offset) { (void)offset; }
    // Whether bytes far from the file's start may lie out of the source's reach for good (a
    // server that sends only whole files, the file larger than what the source keeps): a reader
    // of the file should then read it in order, not look ahead into it. Waits, as size does, for
    // what the source needs to tell.
    virtual bool farBytesMayBeOutOfReach() { return false; }
};
