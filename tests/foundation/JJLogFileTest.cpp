/*
 * Follows the log from a single line to its file: how the date is printed, how the macros add
 * function and line, how an overgrown file is cut, and how the file is made again after deletion.
 * Tests that compare dates pin the wall clock first, and the fixture fixes the time zone so that
 * the printed hour is the same on all machines. Most tests read the file back as plain text and
 * compare it byte for byte. The last ones cover the platform's diagnostics and the separate YYLog
 * list.
 */
#include <algorithm>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "FoundationTest.h"
#include "foundation/YYLog.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/Unicode.h"

namespace fs = std::filesystem;

class JJLogFileTest : public FoundationTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so that the test home is ready before anything else is
        // changed.
        FoundationTest::SetUp();
        ASSERT_TRUE(platform::TimeZone::setDefault("Asia/Shanghai"));
    }
    // Pins the clock to a local time of the default zone.
    static void pinClock(int year, int month, int day, int hour, int minute, int second) {
        // The fields are turned into a moment using the default zone, so this relies on SetUp
        // having set it.
        platform::Calendar::Components c;
        c.year = year, c.month = month, c.day = day, c.hour = hour, c.minute = minute, c.second = second;
        auto t = platform::Calendar::date(c);
        ASSERT_TRUE(t.has_value());
        platform::WallClock::set(*t);
    }
    // Also the index of the blank after the date. The message starts one further, at 20.
    static constexpr std::size_t kDateLength = 19;  // "yyyy-MM-dd-hh-mm-ss"
};

TEST_F(JJLogFileTest, LineIsTheDateOnTheTwelveHourClockABlankAndTheMessage) {
    pinClock(2026, 3, 4, 13, 5, 7);
    JJLogFile::log2fileWithLog("camera answered");
    pinClock(2026, 3, 4, 0, 30, 0);  // midnight half past: 12 on the 12-hour clock
    JJLogFile::log2fileWithLog("second");
    pinClock(2026, 3, 4, 1, 5, 7);  // 01:05 and 13:05 print the same
    JJLogFile::log2fileWithLog("third");
    // Lines stand in the order of the calls, not of their dates: the clock moves backwards between
    // the first and the second.
    EXPECT_EQ(readText(JJLogFile::logFilePath()),
              "2026-03-04-01-05-07 camera answered\n"
              "2026-03-04-12-30-00 second\n"
              "2026-03-04-01-05-07 third\n");
    EXPECT_EQ(fs::path(JJLogFile::logFilePath()), fs::path(home()) / "Documents" / "log" / "y_log.txt");
}

TEST_F(JJLogFileTest, MacroWritesFunctionNameAndLine) {
    pinClock(2026, 1, 2, 9, 0, 0);
    // A local type with a named method gives the macro a function name that can be looked for.
    struct Caller {
        static int call() {
            JJLOG("socket closed");
            // Has to stay directly below the macro, since it works out the macro's line by
            // subtracting one.
            return __LINE__ - 1;
        }
    };
    int line = Caller::call();
    JJLOGF("status %d for %s", -13, "3001");
    std::string text = readText(JJLogFile::logFilePath());
    std::string first = text.substr(0, text.find('\n'));
    EXPECT_TRUE(first.starts_with("2026-01-02-09-00-00 ")) << first;
    // Searches instead of comparing the whole line, which leaves open what the compiler puts
    // before "Caller::call()" in the function's name.
    EXPECT_NE(first.find("Caller::call() [Line " + std::to_string(line) + "] socket closed"), std::string::npos)
        << first;
    EXPECT_NE(text.find("] status -13 for 3001\n"), std::string::npos) << text;
    EXPECT_EQ(JJLogFile::messageWithFunction("-[A b]", 7, "m"), "-[A b] [Line 7] m");
}

// A file of exactly 1 MiB takes the next line as it is; one byte more is cut to its second
// half first, mid-line, and then takes the line.
TEST_F(JJLogFileTest, CutsToTheSecondHalfOnlyPastOneMebibyte) {
    pinClock(2026, 3, 4, 13, 5, 7);
    // The clock is pinned, so the appended line is known in full.
    const std::string newLine = "2026-03-04-01-05-07 new\n";
    struct Case {
        std::size_t size;
        bool cut;
    } cases[] = {{JJLogFile::kMaxSize, false}, {JJLogFile::kMaxSize + 1, true}};
    for (const auto& c : cases) {
        std::string old;
        // Numbered lines make the text differ from place to place, so a cut at a wrong offset
        // shows up. The loop may overshoot, and the resize then brings the text to the exact size.
        for (int i = 0; old.size() < c.size; ++i) old += "old line " + std::to_string(i) + "\n";
        old.resize(c.size);
        // Replaces the whole file, so the second case does not build on the first.
        writeText(JJLogFile::logFilePath(), old);
        JJLogFile::log2fileWithLog("new");
        std::string now = readText(JJLogFile::logFilePath());
        if (c.cut) {
            // 1048577 / 2 is 524288, so that many bytes go and 524289 stay. The text is plain
            // ASCII, where bytes and UTF-16 units count the same.
            std::string kept = old.substr(old.size() / 2);
            EXPECT_EQ(now, kept + newLine);
            // Checks the test data rather than the log: if the half fell on a line's start, the
            // test could not tell a cut at the half from one at a line break.
            EXPECT_NE(old[old.size() / 2 - 1], '\n') << "the kept text starts in the middle of a line";
        } else {
            EXPECT_EQ(now, old + newLine);
        }
    }
}

// The half is counted in UTF-16 units; where it falls inside a character the cut moves to the
// next character, so the kept text is whole and valid.
TEST_F(JJLogFileTest, CutNeverSplitsACharacter) {
    const std::string emoji = "\U0001F600";  // 4 bytes, 2 UTF-16 units
    // The file has 1 + 4 x 262144 = 1048577 bytes, one past the limit. It has 524289 units, whose
    // half, 262144, is the second unit of an emoji.
    const std::size_t count = 262144;        // "a" + count emoji: 1 + 2 x count units, half inside an emoji
    std::string old = "a";
    for (std::size_t i = 0; i < count; ++i) old += emoji;
    ASSERT_GT(old.size(), JJLogFile::kMaxSize);
    writeText(JJLogFile::logFilePath(), old);
    JJLogFile::log2fileWithLog("after");
    std::string now = readText(JJLogFile::logFilePath());
    ASSERT_TRUE(platform::Unicode::isValidUtf8(now));
    std::string expectedKept;
    // The cut moves on to unit 262145, which leaves 262144 units, or 131072 emoji: half the count.
    // The leading "a" is gone.
    for (std::size_t i = 0; i < count / 2; ++i) expectedKept += emoji;
    // Takes off the appended line, which is the 19 characters of the date and the 7 of " after\n".
    EXPECT_EQ(now.substr(0, now.size() - (kDateLength + 7)), expectedKept);
    EXPECT_TRUE(now.ends_with(" after\n"));
}

// A log that is not valid UTF-8 is still cut to its second half rather than emptied.
TEST_F(JJLogFileTest, CutKeepsTheSecondHalfOfBytesThatAreNotText) {
    std::string old(JJLogFile::kMaxSize + 100, 'x');
    // The byte 0xff does not occur in valid UTF-8, so the file cannot be read as text and its half
    // is counted in bytes: 524338 of 1048676.
    for (std::size_t i = 0; i < old.size(); i += 1000) old[i] = '\xff';
    writeText(JJLogFile::logFilePath(), old);
    JJLogFile::log2fileWithLog("after");
    std::string now = readText(JJLogFile::logFilePath());
    EXPECT_EQ(now.substr(0, old.size() - old.size() / 2), old.substr(old.size() / 2));
    EXPECT_TRUE(now.ends_with(" after\n"));
}

TEST_F(JJLogFileTest, DeletedFileAndFolderAreMadeAgain) {
    JJLogFile::log2fileWithLog("one");
    // Despite the name, the file is gone after this call. The next append makes it.
    JJLogFile::reCreate();
    EXPECT_FALSE(fs::exists(JJLogFile::logFilePath()));
    JJLogFile::log2fileWithLog("two");
    std::string text = readText(JJLogFile::logFilePath());
    // The exact size shows that nothing of "one" is left: 19 for the date and 5 for the rest.
    EXPECT_EQ(text.size(), kDateLength + std::string(" two\n").size());
    EXPECT_TRUE(text.ends_with(" two\n"));

    fs::remove_all(fs::path(home()) / "Documents" / "log");
    // Asking for the path is enough to make the folder again, before anything is logged.
    std::string path = JJLogFile::logFilePath();
    EXPECT_TRUE(fs::is_directory(fs::path(path).parent_path()));
    JJLogFile::log2fileWithLog("three");
    EXPECT_TRUE(readText(path).ends_with(" three\n"));
}

TEST_F(JJLogFileTest, DetailInsertPutsThePrefixBeforeTheWholeLog) {
    // There is no log file yet, so the prefix and its line break are the whole answer.
    EXPECT_EQ(JJLogFile::logFileDetailInsertWithPrefixString("feedback"), "feedback\n");
    writeText(JJLogFile::logFilePath(), "line 1\nline \xff 2\n");
    // The stray byte 0xff comes back as the replacement character U+FFFD, three bytes in UTF-8, so
    // the result is valid text.
    EXPECT_EQ(JJLogFile::logFileDetailInsertWithPrefixString("feedback"), "feedback\nline 1\nline \xEF\xBF\xBD 2\n");
}

// Eight threads append at once: every line arrives once and whole.
TEST_F(JJLogFileTest, ConcurrentAppendsLoseAndGarbleNothing) {
    constexpr int kThreads = 8;
    // Keeps the file well below the limit for cutting: 4000 lines of at most 73 bytes are under
    // 300 KB. Much larger numbers would trigger the cut, and lines would be missing for that
    // reason.
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i)
                JJLogFile::log2fileWithLog("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                           " payload abcdefghijklmnopqrstuvwxyz");
        });
    // Reading starts after all threads have ended, so the file no longer changes.
    for (auto& th : threads) th.join();

    std::string text = readText(JJLogFile::logFilePath());
    std::map<std::string, int> seen;
    std::size_t start = 0, lines = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // Has to stop the test: with npos as the end, end + 1 wraps to 0 and the loop would start
        // over without end.
        ASSERT_NE(end, std::string::npos) << "the last line is not finished";
        std::string line = text.substr(start, end - start);
        // Makes the index and the substr below stay within the line.
        ASSERT_GT(line.size(), kDateLength + 1);
        EXPECT_EQ(line[kDateLength], ' ') << line;
        std::string message = line.substr(kDateLength + 1);
        EXPECT_TRUE(message.ends_with(" payload abcdefghijklmnopqrstuvwxyz")) << line;
        ++seen[message];
        ++lines;
        start = end + 1;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) {
            std::string m = "thread " + std::to_string(t) + " line " + std::to_string(i) +
                            " payload abcdefghijklmnopqrstuvwxyz";
            // A message that did not arrive is inserted here with a count of 0 and so reported.
            // Together with the total above, this leaves no room for a stray or repeated line.
            EXPECT_EQ(seen[m], 1) << m;
        }
}

TEST_F(JJLogFileTest, PlatformDiagnosticsGoToTheLogOnceInstalled) {
    // From here on, what the platform layer writes to its own log takes the path of
    // log2fileWithLog, date included.
    JJLogFile::installAsPlatformLogSink();
    platform::Log::write("user defaults: something to say");
    EXPECT_TRUE(readText(JJLogFile::logFilePath()).ends_with(" user defaults: something to say\n"));
}

TEST_F(JJLogFileTest, YYLogListsOnlyLogTxtFilesAndAppendsNothing) {
    JJLogFile::log2fileWithLog("x");
    YYLog::log2fileWithLog("a", "b");
    // The JJLogFile line above did make a file, but "y_log.txt" does not begin with "log" and is
    // not listed.
    EXPECT_TRUE(YYLog::logFileList().empty());
    std::string folder = JJLogFile::logFolderPath();
    for (const char* name : {"log1.txt", "log_2026.txt", "alog.txt", "log.text"}) writeText(folder + "/" + name, "");
    auto list = YYLog::logFileList();
    // A folder's entries come in no fixed order, so the list is sorted before it is compared.
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<std::string>{"log1.txt", "log_2026.txt"}));
    pinClock(2026, 3, 4, 13, 5, 7);
    EXPECT_EQ(YYLog::sharedYYLog().dateFormatter()->format(platform::WallClock::now()), "2026_03_04");
}
