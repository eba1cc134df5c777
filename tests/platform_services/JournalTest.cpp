/*
 * Writes entries to the journal file and reads them back, filtered by service and event. One case
 * mixes in lines the journal did not write, the other lets several threads record at once.
 */
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServicesFixture.h"
#include "platform/Home.h"
#include "platform/services/Journal.h"

namespace {

class JournalTest : public ServicesFixture {};

TEST_F(JournalTest, EntriesCarryServiceEventAndFieldsAndFilterOnRead) {
    platform::Journal::record("analytics", "event", {{"name", "FW_VER"}});
    platform::Journal::record("bluetooth", "scan");
    platform::Journal::record("analytics", "start", {{"key", "k"}});
    {
        std::ofstream out(platform::Home::journal(), std::ios::app);
        // The first line is not JSON at all; the second is valid JSON but an array, so parsing
        // alone is not enough to accept a line.
        out << "not json\n[1,2]\n";
    }
    // The byte FF is not valid UTF-8, yet the entry must still be written and readable.
    platform::Journal::record("analytics", "event", {{"name", "bad \xff text"}});

    auto all = platform::Journal::read();
    ASSERT_EQ(all.size(), 4u);  // the two foreign lines are skipped
    EXPECT_EQ(all[0]["service"], "analytics");
    EXPECT_EQ(all[0]["event"], "event");
    EXPECT_EQ(all[0]["name"], "FW_VER");
    EXPECT_TRUE(all[0]["time"].is_string());
    EXPECT_EQ(platform::Journal::read("analytics").size(), 3u);
    EXPECT_EQ(platform::Journal::read("analytics", "event").size(), 2u);
    EXPECT_EQ(platform::Journal::read("bluetooth", "event").size(), 0u);
}

TEST_F(JournalTest, ConcurrentWritersLoseAndGarbleNothing) {
    constexpr int kThreads = 8, kEach = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                platform::Journal::record("stress", "line", {{"thread", t}, {"i", i}, {"pad", std::string(300, 'x')}});
        });
    }
    for (auto& th : threads) th.join();
    auto lines = platform::Journal::read("stress");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kEach));
    std::set<std::pair<int, int>> seen;
    for (auto& l : lines) seen.insert({l["thread"].get<int>(), l["i"].get<int>()});
    // The total of 1600 could hide one lost line and one duplicate; distinct pairs of thread and
    // index rule that out.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
