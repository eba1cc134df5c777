// An answer to a request for a file's bytes, judged at its head alone: a 206 with the range asked
// takes over, a 200 takes over from byte 0 and reads through from the start within the reach,
// and anything else is dropped with the player's words; each answer for itself.
#include <gtest/gtest.h>

#include <string>

#include "platform/net/NetworkMap.h"
#include "platform/net/StreamAnswer.h"

namespace {

using platform::StreamAnswer;
using Verdict = StreamAnswer::Verdict;

// Small enough for the table to test both sides of the limit: a range at byte 1000 is still read
// from the start, one at 1001 is dropped.
constexpr std::int64_t kReach = 1000;

// One answer and the judgement it must get: status to knownLength go into judge(), the rest is
// compared with what it returns. The numbers in expected and length count only for answers that
// are kept, and why only for dropped ones, so the -1s in dropped rows are never compared.
struct Case {
    const char* name;
    long status;
    const char* contentRange;
    // -1 stands for an answer that gives no length.
    std::int64_t contentLength;
    std::int64_t asked;
    // The file's length as learned before this answer, or -1 when there is none to compare with.
    std::int64_t knownLength;
    Verdict verdict;
    std::int64_t expected;  // the body's bytes (taken over or read through)
    // The whole file's length, not the body's: "bytes 500-999/1000" has 500 bytes to come but a
    // length of 1000. It is -1 when the total is "*" or the answer has no length.
    std::int64_t length;
    // True only where a 200 came for a range beyond the reach; a 200 within the reach and a 503
    // for a far range both leave it false.
    bool wholeFiles;
    const char* why;  // a part of the text of a dropped answer
};

TEST(StreamAnswerTest, EachAnswerIsJudgedByItsStatusItsRangeTheRangeAskedAndTheReach) {
    // Ranges count their last byte, so 500-999 is 999 - 500 + 1 = 500 bytes and a body of 400 is
    // dropped. For the same reason 0-999 needs a total of at least 1000, and "0-999/999" can't be
    // read as a range. A known length must agree with the new one even when the range itself is
    // right.
    const Case cases[] = {
        {"a range served", 206, "bytes 500-999/1000", 500, 500, -1, Verdict::TakesOver, 500, 1000, false, ""},
        {"a range served, its length known", 206, "bytes 5000-9999/10000", 5000, 5000, 10000, Verdict::TakesOver,
         5000, 10000, false, ""},
        {"a range of a file of no known length", 206, "bytes 500-999/*", 500, 500, -1, Verdict::TakesOver, 500, -1,
         false, ""},
        {"a 206 without a range, from byte 0", 206, "", 700, 0, -1, Verdict::TakesOver, 700, 700, false, ""},
        {"the whole file for bytes from 0", 200, "", 5000, 0, -1, Verdict::TakesOver, 5000, 5000, false, ""},
        {"the whole file for a near range", 200, "", 5000, 800, -1, Verdict::ReadsFromStart, 5000, 5000, false, ""},
        {"the whole file for a range at the reach", 200, "", 5000, kReach, 5000, Verdict::ReadsFromStart, 5000, 5000,
         false, ""},
        {"the whole file without a length, near", 200, "", -1, 10, -1, Verdict::ReadsFromStart, -1, -1, false, ""},
        {"the whole file for a far range", 200, "", 5000, kReach + 1, 5000, Verdict::Dropped, -1, -1, true,
         "sends the video only from its start"},
        {"the whole file without a length, far", 200, "", -1, 4000, -1, Verdict::Dropped, -1, -1, true,
         "sends the video only from its start"},
        {"another range", 206, "bytes 0-999/1000", 1000, 500, -1, Verdict::Dropped, -1, -1, false,
         "another range of the video"},
        {"a 206 without a range, not from 0", 206, "", 500, 500, -1, Verdict::Dropped, -1, -1, false,
         "another range of the video"},
        {"a range that cannot be read", 206, "bytes x-y/z", 10, 0, -1, Verdict::Dropped, -1, -1, false,
         "another range of the video"},
        {"a total not past the range", 206, "bytes 0-999/999", 1000, 0, -1, Verdict::Dropped, -1, -1, false,
         "another range of the video"},
        {"a body other than its range", 206, "bytes 500-999/1000", 400, 500, -1, Verdict::Dropped, -1, -1, false,
         "does not match its length"},
        {"a length that changed", 206, "bytes 500-999/1000", 500, 500, 2000, Verdict::Dropped, -1, -1, false,
         "length changed from 2000 bytes to 1000 bytes"},
        {"a whole file of another length", 200, "", 3000, 0, 2000, Verdict::Dropped, -1, -1, false,
         "length changed"},
        {"not found", 404, "", 20, 0, -1, Verdict::Dropped, -1, -1, false, "answered 404"},
        {"a range not satisfiable", 416, "bytes */1000", 0, 5000, -1, Verdict::Dropped, -1, -1, false,
         "answered 416"},
        {"a server error, for a far range", 503, "", 0, 4000, 5000, Verdict::Dropped, -1, -1, false, "answered 503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // judge() is static and gets all it needs as arguments, so no row depends on the one
        // before it.
        const StreamAnswer a = StreamAnswer::judge(c.status, c.contentRange, c.contentLength, c.asked, kReach,
                                                   c.knownLength);
        EXPECT_EQ(a.verdict, c.verdict);
        EXPECT_EQ(a.wholeFiles, c.wholeFiles);
        if (c.verdict == Verdict::Dropped) {
            // An assertion that ends the test, since the lines below read through a.why.
            ASSERT_TRUE(a.why);
            EXPECT_EQ(a.why->domain, platform::kNetErrorDomain);
            EXPECT_NE(a.why->description.find(c.why), std::string::npos) << a.why->description;
        } else {
            EXPECT_FALSE(a.why);
            EXPECT_EQ(a.expected, c.expected);
            EXPECT_EQ(a.length, c.length);
        }
    }
}

TEST(StreamAnswerTest, TheReachTextNamesTheByteAndTheBytesThePlayerSkips) {
    // The whole text is compared here, as the table looks only for a part of it; the reach is
    // printed as the number passed in, not as kReach.
    const platform::Error e = StreamAnswer::reachError(123456, 32);
    EXPECT_EQ(e.description,
              "The server sends the video only from its start: reaching byte 123456 would mean throwing away more "
              "than the 32 bytes the player skips.");
}

}  // namespace
