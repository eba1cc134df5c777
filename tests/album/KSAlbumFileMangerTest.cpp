/*
 * Checks how a camera's file list becomes the album's catalogue of loop, emergency, parking, photo
 * and other files. A list goes in as a JSON dictionary taken in at once, as records read on
 * another thread and then added on the main one, or as XML read straight into records, and the
 * tests compare the catalogues these ways give. The shared file manager holds the catalogue, so
 * what one step takes in is still there for the next unless it is cleared or replaced. The wall
 * clock, time zone, language and Wi-Fi are global too and are set before the steps whose texts or
 * results depend on them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <thread>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/KSFileUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/NotificationCenter.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/Bundle.h"
#include "platform/Data.h"
#include "platform/Locale.h"
#include "platform/RunLoop.h"
#include "platform/net/XmlParser.h"
#include "support/TestHome.h"

namespace {

using nlohmann::json;

// One camera record with every field filled. Tests vary just name, path and time, so wherever the
// time is left out the expected texts come from this default: date 2016-05-04, time 18:07:09.
json record(const std::string& name, const std::string& fpath, const std::string& time = "2016/05/04 18:07:09") {
    return {{"NAME", name}, {"FPATH", fpath}, {"SIZE", "1048576"}, {"TIMECODE", "1462385229"}, {"TIME", time}, {"ATTR", "32"}};
}

// 2016-05-04 18:07:09 as a wall-clock moment in UTC.
platform::SystemTime at(int year, int month, int day, int hour, int minute, const std::string& zone) {
    // The zone decides which instant comes out: 2016-05-05 01:30 in Asia/Shanghai is 2016-05-04
    // 17:30 UTC. The pattern stops at minutes, so the text built below has to match it exactly,
    // with zero-padded parts.
    platform::DateFormatter f("yyyy-MM-dd HH:mm", "en_US_POSIX", zone);
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year, month, day, hour, minute);
    // The parsed value is used without a check, so callers have to pass a date and time that
    // exist.
    return *f.parse(text);
}

// Gives each test the shared manager, the download folder and a way to write the whole catalogue
// out as text, so that two ways of filling it can be compared with one equality check.
class KSAlbumFileMangerTest : public testing_support::TestHome {
protected:
    void SetUp() override {
        TestHome::SetUp();
        // The expected texts such as "Wednesday 2016-05-04" and "Today" are English, so the
        // language is pinned. A test that needs Chinese sets it after this.
        platform::Localization::setPreferredLanguages({"en"});
    }
    static KSAlbumFileManger& files() { return KSAlbumFileManger::shareFileManager(); }
    // The folder name is spelled out here, so the save paths checked against it fail if the
    // manager begins to use another folder.
    std::string downloads() const { return KSFileUtil::getFilePath("WrenFileDown"); }

    // The catalogue as lines: each group and list with its records' names, dates, times and paths.
    static std::vector<std::string> catalogueLines() {
        std::vector<std::string> lines;
        // The title line goes in even for an empty list, so a record that lands in the wrong list
        // changes the lines although its own text is the same.
        auto add = [&](const std::string& title, const KSAlbumFileManger::VideoList& list) {
            lines.push_back("[" + title + "]");
            for (const auto& v : list)
                lines.push_back(v->videoName() + " | " + v->videoDate() + " | " + v->videoSubTime() + " | " +
                                v->videoTime() + " | " + v->videoUrl() + " | " + v->videoSavePath());
        };
        // The day groups come as a pointer that is null until a list has been taken in, the other
        // lists as optionals. Both cases of "nothing yet" are written as if empty, so these lines
        // cannot tell an absent list from an empty one; tests that care ask the manager directly.
        if (auto* groups = files().loopVideoFile())
            for (const auto& [day, list] : *groups) add(day, list);
        add("emergency", files().emergencyVideoFile().value_or(KSAlbumFileManger::VideoList{}));
        add("parking", files().parkingVideoFile().value_or(KSAlbumFileManger::VideoList{}));
        add("image", files().imageFile().value_or(KSAlbumFileManger::VideoList{}));
        add("unknown", files().unknownFile().value_or(KSAlbumFileManger::VideoList{}));
        return lines;
    }
    // Loop videos on one day, two camera dates that read alike ("2016/05/04/1" has a fourth
    // part), today's emergency video, a photo, another file and a record that cannot be used.
    static json mixedList() {
        // A JSON object sorts its keys, so the records are taken in as a, b, c, d, e, o, p, x,
        // whatever the order here. The path of x is just "A:", too short to use, so seven of the
        // eight reach the catalogue.
        return {
            {"a", record("a.MP4", "A:\\CARDV\\MOVIE\\a.MP4", "2016/05/04 10:00:00")},
            {"b", record("b.MP4", "A:\\CARDV\\MOVIE\\b.MP4", "2016/05/04/1 11:00:00")},
            {"c", record("c.MP4", "A:\\CARDV\\MOVIE\\c.MP4", "2016/05/04 12:00:00")},
            {"d", record("d.MP4", "A:\\CARDV\\MOVIE\\d.MP4", "2016/05/09 08:00:00")},
            {"e", record("e.MP4", "A:\\CARDV\\EMR\\e.MP4", "2016/05/10 08:00:00")},
            {"p", record("p.JPG", "A:\\CARDV\\PHOTO\\p.JPG")},
            {"o", record("o.TXT", "A:\\CARDV\\OTHER\\o.TXT")},
            {"x", record("x.MP4", "A:")},
        };
    }
};

TEST_F(KSAlbumFileMangerTest, PathsGiveTheMediaType) {
    // Letter case does not matter: "MOVIE" and "movie" both give 0. Where two folder names occur,
    // emr with MOVIE gives 3 and Photo with Movie gives 1. A path with none of them, the empty one
    // included, gives 4.
    const std::pair<const char*, std::int64_t> rows[] = {
        {"A:\\CARDV\\MOVIE\\a.MP4", 0},      {"A:\\CARDV\\PHOTO\\a.JPG", 1},   {"A:\\CARDV\\EMR\\a.MP4", 3},
        {"A:\\CARDV\\emr\\MOVIE\\a.MP4", 3}, {"A:\\Photo\\Movie\\a.MP4", 1},   {"A:\\CARDV\\movie\\a.MP4", 0},
        {"A:\\CARDV\\OTHER\\a.TXT", 4},      {"", 4},
    };
    for (const auto& [path, type] : rows) EXPECT_EQ(files().getMediaTypeFromFilePath(path), type) << path;
}

TEST_F(KSAlbumFileMangerTest, RecordsGiveAddressesAndSafeSavePaths) {
    struct Row {
        std::string name, fpath, url, thumbnail, saveName;
    };
    // Addresses and save names both come from FPATH; NAME is only kept as the shown name, so
    // "..\\..\\x" as a NAME has no effect on either. The address drops the drive, turns
    // backslashes into slashes and escapes the rest: "q#1?.MP4" becomes "q%231%3F.MP4", as a bare
    // # or ? would end the path. The save name keeps #, ? and blanks but escapes the colon, the
    // separators, % and bytes outside ASCII.
    const Row rows[] = {
        {"2016_0504_180709_000.MP4", "A:\\CARDV\\MOVIE\\2016_0504_180709_000.MP4",
         "http://192.168.1.254/CARDV/MOVIE/2016_0504_180709_000.MP4",
         "http://192.168.1.254/CARDV/MOVIE/2016_0504_180709_000.MP4?custom=1&cmd=4001",
         "A%3A%5CCARDV%5CMOVIE%5C2016_0504_180709_000.MP4"},
        {"a b é.MP4", "A:\\CARDV\\EMR\\a b é.MP4", "http://192.168.1.254/CARDV/EMR/a%20b%20%C3%A9.MP4",
         "http://192.168.1.254/CARDV/EMR/a%20b%20%C3%A9.MP4?custom=1&cmd=4001", "A%3A%5CCARDV%5CEMR%5Ca b %C3%A9.MP4"},
        {"..\\..\\x", "A:\\CARDV\\MOVIE\\x", "http://192.168.1.254/CARDV/MOVIE/x",
         "http://192.168.1.254/CARDV/MOVIE/x?custom=1&cmd=4001", "A%3A%5CCARDV%5CMOVIE%5Cx"},
        {"../../Preferences/defaults.json", "A:\\CARDV\\MOVIE\\d.MP4", "http://192.168.1.254/CARDV/MOVIE/d.MP4",
         "http://192.168.1.254/CARDV/MOVIE/d.MP4?custom=1&cmd=4001", "A%3A%5CCARDV%5CMOVIE%5Cd.MP4"},
        {"..", "A:\\CARDV\\MOVIE\\q#1?.MP4", "http://192.168.1.254/CARDV/MOVIE/q%231%3F.MP4",
         "http://192.168.1.254/CARDV/MOVIE/q%231%3F.MP4?custom=1&cmd=4001", "A%3A%5CCARDV%5CMOVIE%5Cq#1?.MP4"},
        {"", "A:\\CARDV\\MOVIE\\100%.MP4", "http://192.168.1.254/CARDV/MOVIE/100%25.MP4",
         "http://192.168.1.254/CARDV/MOVIE/100%25.MP4?custom=1&cmd=4001", "A%3A%5CCARDV%5CMOVIE%5C100%25.MP4"},
        {"a\x01\x7f.MP4", "A:\\CARDV\\MOVIE\\a.MP4", "http://192.168.1.254/CARDV/MOVIE/a.MP4",
         "http://192.168.1.254/CARDV/MOVIE/a.MP4?custom=1&cmd=4001", "A%3A%5CCARDV%5CMOVIE%5Ca.MP4"},
    };
    for (const Row& row : rows) {
        auto v = files().carCameraFileWithDictionary(record(row.name, row.fpath));
        ASSERT_TRUE(v) << row.fpath;
        EXPECT_EQ(v->videoName(), row.name);
        EXPECT_EQ(v->originalPath(), row.fpath);
        EXPECT_EQ(v->videoUrl(), row.url);
        EXPECT_EQ(v->videoThumbnailUrl(), row.thumbnail);
        EXPECT_EQ(v->videoSavePath(), downloads() + "/" + row.saveName) << row.name;
        // Never outside the download folder.
        const auto parent = std::filesystem::path(v->videoSavePath()).lexically_normal().parent_path();
        // Normalising folds any ".." in the text without looking at the disk, so a save name that
        // climbed out of the folder would show up as a different parent.
        EXPECT_EQ(parent, std::filesystem::path(downloads()).lexically_normal()) << row.name;
        EXPECT_EQ(v->videoDisplayTime(), "2016/05/04 18:07:09");
    }
    EXPECT_TRUE(std::filesystem::is_directory(downloads()));
}

// The download file is named by the whole camera path: one name in two folders gives two files,
// and no camera path names a file outside the folder or another path's file.
TEST(KSCarCameraVideoTest, CameraPathsGiveDistinctLocalFileNames) {
    struct Row {
        std::string path, local;
    };
    // 319 bytes long, more than the 255 that common file systems allow for one name, so this path
    // cannot be escaped character by character and gets a digest instead: 5 + 32 + 4 = 41 bytes
    // with its prefix and extension.
    const std::string longPath = "A:\\CARDV\\MOVIE\\" + std::string(300, 'x') + ".MP4";
    // Names stay distinct because % is itself escaped: a path that already contains "%5C" gives
    // "%255C", while a real backslash gives "%5C". The lone "%" for the empty path and the "%MD5-"
    // prefix cannot collide with an escaped path either, since there a % is followed by two hex
    // digits. "." and ".." are escaped whole, as they would otherwise name folders.
    const Row rows[] = {
        {"A:\\CARDV\\MOVIE\\2016_0504_180709_001.MP4", "A%3A%5CCARDV%5CMOVIE%5C2016_0504_180709_001.MP4"},
        {"A:\\CARDV\\EMR\\2016_0504_180709_001.MP4", "A%3A%5CCARDV%5CEMR%5C2016_0504_180709_001.MP4"},
        {"A:\\CARDV\\EMR_2016_0504_180709_001.MP4", "A%3A%5CCARDV%5CEMR_2016_0504_180709_001.MP4"},
        {"A:/CARDV/EMR/x.MP4", "A%3A%2FCARDV%2FEMR%2Fx.MP4"},
        {"A:\\%5C.MP4", "A%3A%5C%255C.MP4"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"", "%"},
        {"A:\\a\x01\xC3\xA9.JPG", "A%3A%5Ca%01%C3%A9.JPG"},
        {longPath, "%MD5-" + platform::md5Hex(longPath) + ".MP4"},
    };
    std::set<std::string> seen;
    for (const Row& row : rows) {
        const std::string local = KSCarCameraVideo::localFileNameForCameraPath(row.path);
        EXPECT_EQ(local, row.local) << row.path;
        // The insert reports false for a name already seen, so this line is the check that no two
        // rows share a file.
        EXPECT_TRUE(seen.insert(local).second) << local;
        // Equal only if the name has no separator in it; otherwise filename() would return just
        // the last part.
        EXPECT_EQ(std::filesystem::path(local).filename().string(), local);
        EXPECT_LE(local.size(), 255u);
    }
}

TEST_F(KSAlbumFileMangerTest, RecordsTheAlbumCannotUseAreSkipped) {
    // The last two rows are not even shaped like a record, an array and a NAME that is a number.
    // They have to give an empty result like the others and not throw, because the camera's answer
    // decides what arrives here.
    const json bad[] = {
        record("a", "A"),                                        // path too short
        record("a", "A:CARDV\\MOVIE\\a.MP4"),                    // would give "http://192.168.1.254ARDV/..."
        record("a", "A:@evil.example\\a.MP4"),                   // would change the host
        record("a", "A:\\CARDV\\MOVIE\\a.MP4", "2016/05/04"),    // no time
        record("a", "A:\\CARDV\\MOVIE\\a.MP4", "2016/05 18:07:09"),  // date of two parts
        record("a", "A:\\CARDV\\MOVIE\\a.MP4", "2016/05/04 18:0"),   // time too short
        json::array(),
        json{{"NAME", 5}},
    };
    for (const json& r : bad) EXPECT_FALSE(files().carCameraFileWithDictionary(r)) << r.dump();
    // The keys sort as bad, ok, worse, so the usable record stands between two rejected ones. It
    // must still arrive: a bad record drops itself, not the rest of the list.
    json list = {{"ok", record("ok.MP4", "A:\\CARDV\\MOVIE\\ok.MP4")}, {"bad", bad[2]}, {"worse", bad[3]}};
    files().addCarCameraFileWithDictionary(list);
    ASSERT_TRUE(files().loopVideoFile());
    ASSERT_EQ(files().loopVideoFile()->size(), 1u);
    EXPECT_EQ(files().loopVideoFile()->begin()->second.front()->videoName(), "ok.MP4");
}

TEST_F(KSAlbumFileMangerTest, AFileListFillsTheFiveListsAndDayGroupsSortByTimeValue) {
    // Before the first list there is no collection at all, which is a different state from the
    // empty collections checked at the end.
    EXPECT_FALSE(files().loopVideoFile());
    EXPECT_FALSE(files().imageFile());
    // Six days after most of the records, so the emergency videos below show "2016-05-04" and not
    // "Today" or "Yesterday".
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    // The hour of a.MP4 has no leading zero. Compared as text "9:05:00" would rank above
    // "10:05:00" and put a.MP4 first.
    json list = {
        {"a", record("a.MP4", "A:\\CARDV\\MOVIE\\a.MP4", "2016/05/04 9:05:00")},
        {"b", record("b.MP4", "A:\\CARDV\\MOVIE\\b.MP4", "2016/05/04 10:05:00")},
        {"c", record("c.MP4", "A:\\CARDV\\MOVIE\\c.MP4", "2016/05/03 23:59:59")},
        {"e1", record("e1.MP4", "A:\\CARDV\\EMR\\e1.MP4")},
        {"e2", record("e2.MP4", "A:\\CARDV\\EMR\\e2.MP4")},
        {"p", record("p.JPG", "A:\\CARDV\\PHOTO\\p.JPG")},
        {"o", record("o.TXT", "A:\\CARDV\\OTHER\\o.TXT")},
    };
    files().addCarCameraFileWithDictionary(list);
    auto* groups = files().loopVideoFile();
    ASSERT_TRUE(groups);
    ASSERT_EQ(groups->size(), 2u);
    const auto& may4 = groups->at("Wednesday 2016-05-04");
    ASSERT_EQ(may4.size(), 2u);
    EXPECT_EQ(may4[0]->videoName(), "b.MP4");  // 10:05 after 9:05 by value
    EXPECT_EQ(may4[0]->videoSubTime(), "10:05");
    EXPECT_EQ(groups->count("Tuesday 2016-05-03"), 1u);
    auto emergency = files().emergencyVideoFile();
    ASSERT_TRUE(emergency);
    ASSERT_EQ(emergency->size(), 2u);
    // e1 and e2 have the same time, yet the later one in the list comes first. That is the
    // opposite of a day group, where equal times keep the list's order.
    EXPECT_EQ((*emergency)[0]->videoName(), "e2.MP4");
    EXPECT_EQ((*emergency)[0]->videoDate(), "2016-05-04");
    EXPECT_EQ((*emergency)[0]->videoSubTime(), "18:07");
    EXPECT_EQ(files().imageFile()->size(), 1u);
    EXPECT_EQ(files().unknownFile()->size(), 1u);
    EXPECT_EQ(files().unknownFile()->front()->videoSubTime(), "18:07:09");  // others keep their time
    // Nothing in the list is a parking video, but once a list has been taken in the collection
    // exists and is empty.
    EXPECT_TRUE(files().parkingVideoFile()->empty());

    // The last video of a day takes its day group with it.
    auto c = groups->at("Tuesday 2016-05-03").front();
    // c is a copy of the shared pointer, so the record outlives its group. The group map is the
    // manager's own, seen through the pointer, which is why the next line sees the group go
    // without asking again.
    files().removeAnObject(c);
    EXPECT_EQ(groups->count("Tuesday 2016-05-03"), 0u);
    files().removeAnObject((*emergency)[0]);
    // The emergency list held above is a copy and still has both videos, so the manager has to be
    // asked again.
    EXPECT_EQ(files().emergencyVideoFile()->size(), 1u);
    // This goes back to the state before the first list, absent and not empty. The groups pointer
    // must not be used from here on.
    files().removeAllObject();
    EXPECT_FALSE(files().loopVideoFile());
    EXPECT_FALSE(files().emergencyVideoFile());
    // An empty list gives five empty collections.
    files().addCarCameraFileWithDictionary(json::object());
    ASSERT_TRUE(files().loopVideoFile());
    EXPECT_TRUE(files().loopVideoFile()->empty());
    EXPECT_TRUE(files().imageFile()->empty());
}

// A day's loop videos come newest first by their time read as numbers, whatever the list's
// order; equal times keep the list's order.
TEST_F(KSAlbumFileMangerTest, ADaysLoopVideosComeNewestFirst) {
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    struct Row {
        const char* what;
        std::vector<const char*> times;  // of a.MP4, b.MP4, c.MP4, ... in the list's order
        std::vector<const char*> names;  // as shown
    };
    // In "mixed", a to d have 11, 09, 12 and 11 o'clock. c is newest, a and d tie and stay in that
    // order, and b is last, which gives c, a, d, b.
    const Row rows[] = {
        {"rising", {"10:00:00", "11:00:00", "12:00:00"}, {"c", "b", "a"}},
        {"falling", {"12:00:00", "11:00:00", "10:00:00"}, {"a", "b", "c"}},
        {"equal times", {"10:00:00", "11:00:00", "11:00:00"}, {"b", "c", "a"}},
        {"numbers, not bytes", {"9:00:00", "10:00:00"}, {"b", "a"}},
        {"mixed", {"11:00:00", "09:00:00", "12:00:00", "11:00:00"}, {"c", "a", "d", "b"}},
    };
    for (const Row& row : rows) {
        json list = json::object();
        for (std::size_t i = 0; i < row.times.size(); ++i) {
            // The JSON object sorts by key, so naming the records a.MP4, b.MP4 and so on keeps
            // them in the order of the row's times. Without that the tie rows would test some
            // other order.
            const std::string name = std::string(1, char('a' + i)) + ".MP4";
            list[name] = record(name, "A:\\CARDV\\MOVIE\\" + name, std::string("2016/05/04 ") + row.times[i]);
        }
        // The catalogue is not cleared between rows: each list replaces the one before, otherwise
        // the names compared below would include the previous row's videos.
        files().addCarCameraFileWithDictionary(list);
        ASSERT_EQ(files().loopVideoFile()->size(), 1u) << row.what;
        std::vector<std::string> names;
        for (const auto& v : files().loopVideoFile()->begin()->second) names.push_back(v->videoName());
        std::vector<std::string> expected;
        for (const char* n : row.names) expected.push_back(std::string(n) + ".MP4");
        EXPECT_EQ(names, expected) << row.what;
    }
}

// Records read on another thread, as the command client reads a list, then taken in on the main
// thread make the same catalogue as the list added at once.
TEST_F(KSAlbumFileMangerTest, RecordsReadOnAnotherThreadMakeTheSameCatalogue) {
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    const json list = mixedList();
    files().addCarCameraFileWithDictionary(list);
    const auto direct = catalogueLines();
    // The two dates that read alike share one group, newest first by value.
    const auto& may4 = files().loopVideoFile()->at("Wednesday 2016-05-04");
    ASSERT_EQ(may4.size(), 3u);
    // b.MP4 at 11:00 comes before c.MP4 at 12:00 because the two dates differ before the times are
    // looked at: "2016/05/04/1" with its fourth part ranks above "2016/05/04". Between c and a the
    // time decides.
    EXPECT_EQ(may4[0]->videoName(), "b.MP4");
    EXPECT_EQ(may4[1]->videoName(), "c.MP4");
    EXPECT_EQ(may4[2]->videoName(), "a.MP4");
    EXPECT_EQ(files().emergencyVideoFile()->front()->videoDate(), "Today");

    // Clears the first result, so that the second catalogue can come only from the records read on
    // the thread.
    files().removeAllObject();
    KSAlbumFileManger::FileRecords records;
    const std::string folder = downloads();
    // The thread gets the list and the folder ready made and writes only to records. Joining
    // before records is read is what makes that write visible here without a lock.
    std::thread reader([&] { records = KSAlbumFileManger::readFileList(list, folder); });
    reader.join();
    // 2016/05/04, 2016/05/04/1 and 2016/05/09 are still apart at this stage. The first two become
    // one group only when the records are added, as the shown day text is the same for both.
    EXPECT_EQ(records.loopDays.size(), 3u);  // by the camera's dates
    files().addFileRecords(std::move(records));
    EXPECT_EQ(catalogueLines(), direct);
}

// The file list read straight from its XML makes the catalogue the delegate path's dictionary
// makes, odd answers included; an answer that is no file list (the data source would not hear
// of it) is read as nothing.
TEST_F(KSAlbumFileMangerTest, TheListReaderMakesTheCatalogueOfTheDelegatePathsDictionary) {
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    auto file = [](const std::string& name, const std::string& dir, const std::string& time) {
        return "<ALLFile><File>\n<NAME>" + name + "</NAME>\n<FPATH>A:\\CARDV\\" + dir + "\\" + name +
               "</FPATH>\n<SIZE>1048576</SIZE><TIMECODE>1462385229</TIMECODE>\n<TIME>" + time +
               "</TIME>\n<ATTR>32</ATTR></File></ALLFile>\n";
    };
    std::string mixed;
    // Iterating a JSON object gives its values in key order, so the XML lists the records in the
    // same order as the dictionary.
    for (const auto& r : mixedList()) {
        mixed += "<ALLFile><File>";
        for (const char* field : {"NAME", "FPATH", "SIZE", "TIMECODE", "TIME", "ATTR"})
            mixed += std::string("<") + field + ">" + r[field].get<std::string>() + "</" + field + ">";
        mixed += "</File></ALLFile>\n";
    }
    const std::pair<const char*, std::string> answers[] = {
        {"mixed", "<?xml version=\"1.0\"?>\n<LIST>\n" + mixed + "</LIST>\n"},
        {"empty list", "<LIST>\n</LIST>"},
        // The later of two records with one NAME wins; keys sort as bytes.
        {"same name", "<LIST>" + file("b.MP4", "MOVIE", "2016/05/04 10:00:00") + file("a.MP4", "EMR", "2016/05/04 09:00:00") +
                          file("b.MP4", "MOVIE", "2016/05/05 10:00:00") + "</LIST>"},
        // An element with elements in it is no field (that record has no NAME and goes); entities
        // split a text, and blanks around it go.
        {"texts", "<LIST><ALLFile><File><NAME>z<x/>.MP4</NAME><FPATH>A:\\CARDV\\MOVIE\\z.MP4</FPATH>"
                  "<TIME>2016/05/04 11:00:00</TIME></File><File><NAME> a&amp;b.MP4 </NAME>"
                  "<FPATH>A:\\CARDV\\MOVIE\\a&amp;b.MP4</FPATH><TIME>\n2016/05/04 10:00:00\n</TIME></File></ALLFile></LIST>"},
        // A record keyed by its Cmd; a leaf before the first record is dropped with it.
        {"cmd records", "<LIST><Status>0</Status><Cmd>9</Cmd><NAME>c.MP4</NAME><FPATH>A:\\CARDV\\MOVIE\\c.MP4</FPATH>"
                        "<TIME>2016/05/04 10:00:00</TIME>" + file("d.MP4", "MOVIE", "2016/05/04 11:00:00") + "</LIST>"},
        // A <Cmd> ends a record that has none: that record is dropped.
        {"cmd drops", "<LIST>" + file("e.MP4", "EMR", "2016/05/04 10:00:00") + "<Cmd>1</Cmd><NAME>f.MP4</NAME>"
                      "<FPATH>A:\\CARDV\\EMR\\f.MP4</FPATH><TIME>2016/05/04 10:00:00</TIME></LIST>"},
        {"last record without NAME", "<LIST>" + file("g.MP4", "MOVIE", "2016/05/04 10:00:00") + "<File><SIZE>1</SIZE></File></LIST>"},
        {"no list", "<Function><Cmd>3015</Cmd><Status>0</Status></Function>"},
    };
    // Catches the dictionary that the delegate path hands out. The optional stays empty if the
    // client does not report a list, and that is the answer the reader's result is compared with.
    struct Source : KSHTTPCommandServerDataSource {
        std::optional<json> list;
        void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override { list = r; }
        void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
    };
    auto source = std::make_shared<Source>();
    auto& client = KSHTTPCommandSever::shareHttpSever();
    client.setDataSource(source);
    int lists = 0;
    for (const auto& [what, xml] : answers) {
        // Without the reset, an answer the client does not report would be compared with the
        // dictionary of the answer before it.
        source->list.reset();
        // The delegate path has to finish inside this call, as the source's list is read below
        // without running the run loop.
        client.receiveAnswer(std::make_shared<platform::XmlParser>(xml));
        KSAlbumFileManger::FileListReader reader(downloads());
        platform::XmlParser parser(xml);
        parser.setDelegate(&reader);
        parser.setShouldProcessNamespaces(true);
        // The result is asked for only after the parse has succeeded and the reader says it is
        // finished; an answer that is no list still has to get this far.
        ASSERT_TRUE(parser.parse() && reader.finished()) << what;
        auto records = reader.result();
        // Both ways must first agree on whether there is a list at all. Only then are the
        // catalogues compared.
        ASSERT_EQ(records.has_value(), source->list.has_value()) << what;
        if (!records) continue;
        ++lists;
        files().removeAllObject();
        files().addCarCameraFileWithDictionary(*source->list);
        const auto expected = catalogueLines();
        files().removeAllObject();
        files().addFileRecords(std::move(*records));
        EXPECT_EQ(catalogueLines(), expected) << what;
    }
    // Six of the eight answers must get as far as the catalogue comparison. Without this count,
    // two paths that both rejected every answer would agree and the test would pass.
    EXPECT_EQ(lists, 6);
    // The client is shared and outlives this test, so it is not left with the test's own data
    // source.
    client.setDataSource({});
}

// The reader keeps a list's texts in one buffer of its own: the records it hands over hold their
// own texts, which stay as they were when the reader reads the next list and that list replaces
// the catalogue.
TEST_F(KSAlbumFileMangerTest, ARecordsTextsOutliveTheListTheyCameFrom) {
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    auto list = [](const std::string& name, const std::string& dir, const std::string& time) {
        return "<LIST><ALLFile><File>\n<NAME> " + name + " </NAME>\n<FPATH>A:\\CARDV\\" + dir + "\\" + name +
               "</FPATH>\n<SIZE>1048576</SIZE><TIMECODE>1462385229</TIMECODE>\n<TIME>" + time +
               "</TIME>\n<ATTR>32</ATTR></File></ALLFile></LIST>";
    };
    // One reader serves both lists, unlike in the test above, so the second read reuses the buffer
    // that the first record's texts came from.
    KSAlbumFileManger::FileListReader reader(downloads());
    // The parser and the XML text are gone when this returns, so a record may not refer to either
    // of them.
    auto read = [&](const std::string& xml) {
        platform::XmlParser parser(xml);
        parser.setDelegate(&reader);
        parser.setShouldProcessNamespaces(true);
        EXPECT_TRUE(parser.parse() && reader.finished());
        auto records = reader.result();
        EXPECT_TRUE(records);
        if (records) files().addFileRecords(std::move(*records));
    };
    read(list("2016_0504_100000_001.MP4", "EMR", "2016/05/04 10:00:00"));
    // A copy of the list, and with it a share in the record, which keeps the record alive when the
    // next list takes its place in the catalogue.
    const auto first = files().emergencyVideoFile().value_or(KSAlbumFileManger::VideoList{});
    ASSERT_EQ(first.size(), 1u);
    // This name is as long as the first but differs from it, so a text that still pointed into the
    // reader's buffer would likely show the second file's characters.
    read(list("2016_0505_235959_999.JPG", "PHOTO", "2016/05/05 23:59:59"));
    ASSERT_EQ(files().imageFile().value_or(KSAlbumFileManger::VideoList{}).size(), 1u);
    // Shows that the second list really replaced the first; from here on only the local copy holds
    // that record.
    ASSERT_TRUE(files().emergencyVideoFile()->empty());
    const KSCarCameraVideo& v = *first.front();
    const std::pair<std::string, std::string> texts[] = {
        {v.videoName(), "2016_0504_100000_001.MP4"},
        {v.originalPath(), "A:\\CARDV\\EMR\\2016_0504_100000_001.MP4"},
        {v.videoPath(), "http://192.168.1.254/CARDV/EMR/2016_0504_100000_001.MP4"},
        {v.videoUrl(), "http://192.168.1.254/CARDV/EMR/2016_0504_100000_001.MP4"},
        {v.videoThumbnailUrl(), "http://192.168.1.254/CARDV/EMR/2016_0504_100000_001.MP4?custom=1&cmd=4001"},
        {v.videoSavePath(), downloads() + "/A%3A%5CCARDV%5CEMR%5C2016_0504_100000_001.MP4"},
        {v.videoSize(), "1048576"},
        {v.videoTimeCode(), "1462385229"},
        {v.videoTime(), "2016/05/04 10:00:00"},
        {v.videoAttr(), "32"},
        {v.videoDate(), "2016-05-04"},
        {v.videoSubTime(), "10:00"},
        {v.videoDisplayTime(), "2016/05/04 10:00:00"},
    };
    for (const auto& [got, expected] : texts) EXPECT_EQ(got, expected);
}

// A list read off the main thread reaches the catalogue, which posts one notification; off the
// camera's Wi-Fi the catalogue keeps what it had and still posts it; no list, no notification.
TEST_F(KSAlbumFileMangerTest, TheCommandClientsReadListFillsTheCatalogueAndTellsOnce) {
    platform::WallClock::set(at(2016, 5, 10, 12, 0, "UTC"));
    // The observer writes to this local through a reference, so it has to be removed before the
    // test ends.
    int posts = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, KSAlbumFileManger::kFileListDidChangeNotification, [&](const platform::Notification&) { ++posts; });
    // Sends one answer through the client and returns how many notifications it caused. The
    // callback refers to locals of this call, so the call waits for it before returning.
    auto read = [&](const std::string& xml) {
        const int before = posts;
        bool done = false;
        KSHTTPCommandSever::shareHttpSever().receiveAnswer(
            std::make_shared<platform::XmlParser>(xml),
            KSHTTPCommandSever::readWith(std::make_shared<KSAlbumFileManger::FileListReader>(downloads()),
                                         std::function<void(KSAlbumFileManger::FileListReader::Result)>(
                                             [&](KSAlbumFileManger::FileListReader::Result records) {
                                                 // The catalogue is filled before done is set.
                                                 // Notifications posted while it is filled are
                                                 // therefore counted when the wait ends.
                                                 files().takeFileList(std::move(records));
                                                 done = true;
                                             })));
        // The result is delivered through the main run loop, so it has to be run here; simply
        // blocking would keep the callback from arriving. Ten seconds is the limit after which the
        // check fails.
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::seconds(10)));
        return posts - before;
    };
    const std::string one = "<LIST><ALLFile><File><NAME>a.MP4</NAME><FPATH>A:\\CARDV\\EMR\\a.MP4</FPATH>"
                            "<TIME>2016/05/04 10:00:00</TIME></File></ALLFile></LIST>";
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_1"), std::string()));
    EXPECT_EQ(read(one), 1);
    ASSERT_TRUE(files().emergencyVideoFile());
    EXPECT_EQ(files().emergencyVideoFile()->size(), 1u);
    // The callback still runs for an answer that is no list, with an empty result, or the wait
    // above would time out. It posts nothing and leaves the one video in place.
    EXPECT_EQ(read("<Function><Cmd>3015</Cmd></Function>"), 0);
    EXPECT_EQ(files().emergencyVideoFile()->size(), 1u);

    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("Home"), std::string()));
    // An empty list would clear the catalogue if it were taken in, so the video still being there
    // afterwards shows that the list was ignored while the notification went out.
    EXPECT_EQ(read("<LIST></LIST>"), 1);
    EXPECT_EQ(files().emergencyVideoFile()->size(), 1u);
    // The Wi-Fi setting is global, so the override is lifted for the tests that follow.
    platform::NetworkInterfaces::setWiFiOverride(std::nullopt);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// The camera's clock runs on the phone's local time: "today" is the phone's local date, in
// any zone; "the day before" only in Chinese.
TEST_F(KSAlbumFileMangerTest, TodayYesterdayAndTheDayBeforeFollowThePhonesLocalDate) {
    struct Row {
        const char* zone;
        const char* language;
        const char* date;
        const char* text;
    };
    // The clock reads 01:30 on 5 May in each row's own zone. A date in the future gets no word of
    // its own: 6 May shows as a plain date. 3 May is "前天" in Chinese but "2016-05-03" in English,
    // which has no word for it here.
    const Row rows[] = {
        // 01:30 on 2016-05-05 in Shanghai is still 2016-05-04 in UTC.
        {"Asia/Shanghai", "en", "2016/05/05", "Today"},
        {"Asia/Shanghai", "en", "2016/05/04", "Yesterday"},
        {"Asia/Shanghai", "en", "2016/05/03", "2016-05-03"},
        {"Asia/Shanghai", "zh-Hans", "2016/05/05", "今天"},
        {"Asia/Shanghai", "zh-Hans", "2016/05/04", "昨天"},
        {"Asia/Shanghai", "zh-Hans", "2016/05/03", "前天"},
        {"Asia/Shanghai", "zh-Hans", "2016/05/02", "2016年05月02日"},
        {"America/New_York", "en", "2016/05/05", "Today"},
        {"America/New_York", "en", "2016/05/06", "2016-05-06"},
        {"America/New_York", "zh-Hans", "2016/05/03", "前天"},
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(platform::TimeZone::setDefault(row.zone));
        platform::Localization::setPreferredLanguages({row.language});
        // The same zone goes into both the phone's default and the moment itself, so the local
        // date is 5 May in every row although the instants differ.
        platform::WallClock::set(at(2016, 5, 5, 1, 30, row.zone));
        EXPECT_EQ(files().videoDateWithVideoDate(row.date, false), row.text) << row.zone << " " << row.language << " "
                                                                             << row.date;
    }
    platform::Localization::setPreferredLanguages({"zh-Hans"});
    // The clock still stands on 5 May in New York, so this date is today, yet with true the
    // weekday and full date come out and not "今天".
    EXPECT_EQ(files().videoDateWithVideoDate("2016/05/05", true), "星期四 2016年05月05日");
    // Loop videos always show the weekday and date, never "today".
    platform::WallClock::set(at(2016, 5, 4, 20, 0, "America/New_York"));
    platform::Localization::setPreferredLanguages({"en"});
    files().addCarCameraFileWithDictionary({{"a", record("a.MP4", "A:\\CARDV\\MOVIE\\a.MP4")},
                                            {"e", record("e.MP4", "A:\\CARDV\\EMR\\e.MP4")}});
    EXPECT_EQ(files().loopVideoFile()->begin()->first, "Wednesday 2016-05-04");
    EXPECT_EQ(files().emergencyVideoFile()->front()->videoDate(), "Today");
}

TEST_F(KSAlbumFileMangerTest, WeekdaysOfGregorianDates) {
    EXPECT_EQ(files().weekMarkAppendingWithYear("2016", "05", "04"), "Wednesday");
    // 2000 is a leap year although it is a century, because it divides by 400.
    EXPECT_EQ(files().weekMarkAppendingWithYear("2000", "02", "29"), "Tuesday");
    EXPECT_EQ(files().weekMarkAppendingWithYear("2016", "12", "32"), "Sunday");  // rolls into 2017-01-01
    EXPECT_EQ(files().videoSubTimeWithVideoSubTime("18:07:09"), "18:07");
    // Only a third part is cut off; a time of two parts comes back as it is, without padding.
    EXPECT_EQ(files().videoSubTimeWithVideoSubTime("1:2"), "1:2");
}

}  // namespace
