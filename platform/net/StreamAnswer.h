#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"

namespace platform {

// What an answer to a request for a file's bytes from `asked` on ("Range: bytes=asked-") is
// worth to a reader, judged at its head alone: each answer for itself, whatever the server
// answered before (a cache in front of the files may answer one request whole and the next by
// range).
// - A 206 with the range asked for takes over: its body is the bytes from `asked` (a 206 without
//   a range, only for bytes from 0: a stream without a length).
// - A 200 is the whole file from its start. For bytes from 0 it takes over as a 206 would; for
//   bytes up to `reach` on it reads through from the start, passing over the bytes before them;
//   farther, reaching them would mean throwing away more than the reader skips: dropped, and
//   `wholeFiles` says the server sent the whole file for a far range.
// - Anything else is dropped: another status, another range, a body that does not match its
//   range, a length other than the one known.
// A pure function of the head: no transport, no state.
struct StreamAnswer {
    enum class Verdict { TakesOver, ReadsFromStart, Dropped };
    Verdict verdict = Verdict::Dropped;
    std::int64_t expected = -1;  // the body's bytes as announced; -1 unknown
    std::int64_t length = -1;    // the file's length it tells; -1 unknown
    bool wholeFiles = false;     // dropped as a whole file sent for a range out of reach
    std::optional<Error> why;    // dropped: why, in the player's words

    // `contentRange` is the header's value ("" when absent), `contentLength` the body's announced
    // length (-1 when absent), `knownLength` the file's length known from earlier answers (-1).
    static StreamAnswer judge(long status, const std::string& contentRange, std::int64_t contentLength,
                              std::int64_t asked, std::int64_t reach, std::int64_t knownLength);
    // The error of a far position out of the reach of an answer from the file's start.
    static Error reachError(std::int64_t offset, std::int64_t reach);
};

}  // namespace platform
