/*
 * Decides from an answer's status and length headers whether its body can serve a reader that
 * wants the bytes from a given offset. A partial answer must start exactly at that offset, and a
 * whole file is accepted only if the offset is within reach. Both then go through the same check
 * against the known file length. Refusals carry an error that explains them.
 */
#include "platform/net/StreamAnswer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/net/NetworkMap.h"

namespace platform {

namespace {

std::string byteCount(std::int64_t n) { return std::to_string(n) + " bytes"; }

// "bytes A-B/TOTAL" (TOTAL may be "*").
bool parseContentRange(const std::string& text, std::int64_t& first, std::int64_t& last, std::int64_t& total) {
    long long a = 0, b = 0;
    char rest[32] = {};
    // "bytes 100-199/1000" gives 100, 199 and the text "1000". All three parts must be present,
    // and the range may not run backwards.
    if (std::sscanf(text.c_str(), "bytes %lld-%lld/%31s", &a, &b, rest) != 3 || a < 0 || b < a) return false;
    first = a;
    last = b;
    if (std::strcmp(rest, "*") == 0) {
        total = -1;
        return true;
    }
    char* end = nullptr;
    long long t = std::strtoll(rest, &end, 10);
    // Positions count from 0, so the total must be greater than the last one: "bytes 100-199/199"
    // is refused.
    if (!end || *end != '\0' || t <= b) return false;
    total = t;
    return true;
}

StreamAnswer dropped(Error why) {
    StreamAnswer a;
    a.why = std::move(why);
    return a;
}

}  // namespace

Error StreamAnswer::reachError(std::int64_t offset, std::int64_t reach) {
    return netError(kNetErrorTransport, "The server sends the video only from its start: reaching byte " +
                                            std::to_string(offset) + " would mean throwing away more than the " +
                                            byteCount(reach) + " the player skips.");
}

StreamAnswer StreamAnswer::judge(long status, const std::string& contentRange, std::int64_t contentLength,
                                 std::int64_t asked, std::int64_t reach, std::int64_t knownLength) {
    StreamAnswer a;
    if (status == 206) {
        std::int64_t first = 0, last = 0;
        if (contentRange.empty() && asked == 0) {
            // A stream without a length: the body from the start.
            a.expected = a.length = contentLength;
        } else if (!parseContentRange(contentRange, first, last, a.length) || first != asked) {
            return dropped(netError(kNetErrorTransport, "The server sent another range of the video: \"" +
                                                            contentRange + "\" for bytes from " +
                                                            std::to_string(asked) + "."));
        } else {
            // Both ends are included: 100-199 is 100 bytes. An announced body length must agree
            // with that.
            a.expected = last - first + 1;
            if (contentLength >= 0 && contentLength != a.expected)
                return dropped(netError(kNetErrorTransport, "The server's answer does not match its length: " +
                                                                byteCount(contentLength) + " for the range \"" +
                                                                contentRange + "\"."));
        }
        a.verdict = Verdict::TakesOver;
    } else if (status == 200) {
        // An offset equal to the reach is still accepted: with a reach of 400, byte 400 is read
        // through to and byte 401 is dropped.
        if (asked > reach) {
            a = dropped(reachError(asked, reach));
            a.wholeFiles = true;
            return a;
        }
        a.expected = a.length = contentLength;
        a.verdict = asked == 0 ? Verdict::TakesOver : Verdict::ReadsFromStart;
    } else {
        return dropped(netError(kNetErrorBadStatus, "The server answered " + std::to_string(status) + " for the video."));
    }
    // Compared only when both lengths are known, so a total of "*" passes.
    if (a.length >= 0 && knownLength >= 0 && a.length != knownLength)
        return dropped(netError(kNetErrorTransport, "The video's length changed from " + byteCount(knownLength) +
                                                        " to " + byteCount(a.length) + "."));
    return a;
}

}  // namespace platform
