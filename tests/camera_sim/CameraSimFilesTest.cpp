/*
 * Checks the camera simulator's file service over real HTTP on loopback, comparing what arrives
 * with bytes the test computes from the same CameraFile, so no sample files are needed. The
 * fixture fills the card with a video, a photo and a file with a non-ASCII name, and keeps two
 * clients: one for the camera's own port, one for the control port that injects faults and changes
 * the file list. The test at the end exercises the byte generator without a server.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"

namespace {

using sim::CameraFile;

// Builds a card entry with a camera-style path: x.MP4 in MOVIE becomes A:\CARDV\MOVIE\x.MP4, which
// the server offers as /CARDV/MOVIE/x.MP4. The seed comes from the name, so files of the same size
// still get different content.
CameraFile file(const std::string& name, std::int64_t size, const std::string& folder = "MOVIE") {
    CameraFile f;
    f.name = name;
    f.fpath = "A:\\CARDV\\" + folder + "\\" + name;
    f.size = size;
    f.time = "2016/05/04 18:07:09";
    f.timecode = "1462385229";
    f.attr = "32";
    f.seed = std::hash<std::string>{}(name);
    return f;
}

// The expected content of n bytes starting at offset from. FileContent::read() appends to its
// output, so it needs a fresh string here.
std::string bytesOf(const CameraFile& f, std::int64_t from, std::int64_t n) {
    std::string out;
    sim::FileContent::read(f, from, std::size_t(n), out);
    return out;
}

class CameraSimFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::CameraSim::Options o;
        // Port 0 lets the system choose a free port; controlPort() gives the real one after
        // start().
        o.controlPort = 0;
        cam = std::make_unique<sim::CameraSim>(o);
        ASSERT_TRUE(cam->start());
        big = file("2016_0504_180709_000.MP4", 300000);
        photo = file("2016_0504_180909_001.JPG", 0, "PHOTO");
        photo.content = "photo";
        // 60000 is above the 51200 bytes a photo is raised to at least, so the size stays as
        // given.
        photo.size = 60000;
        cam->setFiles({big, photo, file("a b é.MP4", 70000, "EMR")});
        // Expected bytes are computed from the entries as the simulator holds them, not from the
        // ones handed in.
        big = cam->state().files[0];
        photo = cam->state().files[1];
        http = std::make_unique<httplib::Client>("127.0.0.1", cam->httpPort());
        control = std::make_unique<httplib::Client>("127.0.0.1", cam->controlPort());
    }
    // An empty range sends no Range header at all, which asks for the whole file.
    httplib::Result get(const std::string& path, const std::string& range = {}) {
        httplib::Headers h;
        if (!range.empty()) h.emplace("Range", range);
        return http->Get(path, h);
    }
    std::unique_ptr<sim::CameraSim> cam;
    std::unique_ptr<httplib::Client> http, control;
    CameraFile big, photo;
    const std::string bigPath = "/CARDV/MOVIE/2016_0504_180709_000.MP4";
};

TEST_F(CameraSimFilesTest, ServesWholeFilesAndRanges) {
    auto r = get(bigPath);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Length"), "300000");
    EXPECT_EQ(r->get_header_value("Accept-Ranges"), "bytes");
    EXPECT_EQ(r->get_header_value("Content-Type"), "video/mp4");
    EXPECT_EQ(r->body, bytesOf(big, 0, 300000));

    struct Row {
        const char* range;
        int status;
        const char* contentRange;
        std::int64_t from, n;
    };
    const Row rows[] = {
        {"bytes=100000-", 206, "bytes 100000-299999/300000", 100000, 200000},
        {"bytes=0-", 206, "bytes 0-299999/300000", 0, 300000},
        {"bytes=10-19", 206, "bytes 10-19/300000", 10, 10},
        {"bytes=299999-400000", 206, "bytes 299999-299999/300000", 299999, 1},
        {"bytes=300000-", 416, "bytes */300000", 0, 0},
    };
    for (const Row& row : rows) {
        auto a = get(bigPath, row.range);
        ASSERT_TRUE(a) << row.range;
        EXPECT_EQ(a->status, row.status) << row.range;
        EXPECT_EQ(a->get_header_value("Content-Range"), row.contentRange) << row.range;
        EXPECT_EQ(a->body, bytesOf(big, row.from, row.n)) << row.range;
    }
    auto log = cam->downloads();
    // One plain request and five ranged ones. The plain one is log[0], so row i of the table is
    // log[i + 1], and the refused range is logged too.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[1].range, "bytes=100000-");
    EXPECT_EQ(log[1].status, 206);
    EXPECT_EQ(log[1].bytesSent, 200000);
    EXPECT_EQ(log[5].status, 416);
}

TEST_F(CameraSimFilesTest, MissingFilesAndAPulledCardAnswer404) {
    auto r = get("/CARDV/MOVIE/none.MP4");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 404);
    // The name with a blank and a non-ASCII letter is found by its decoded path.
    auto e = get("/CARDV/EMR/a%20b%20%C3%A9.MP4");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->status, 200);
    EXPECT_EQ(e->body.size(), 70000u);
    // bigPath answers 200 while the card is in, so the 404 that follows comes from the card alone.
    cam->setCardPresent(false);
    auto n = get(bigPath);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->status, 404);
}

TEST_F(CameraSimFilesTest, PhotosAreJpegsOfTheirListedSize) {
    auto r = get("/CARDV/PHOTO/2016_0504_180909_001.JPG");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(r->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(r->body.size(), 60000u);
    EXPECT_EQ(r->body.substr(0, 2), "\xff\xd8");
    // With the length fixed at 60000, finding the JPEG start and end markers in the outermost
    // bytes means that any filler lies inside the picture and not after it.
    EXPECT_EQ(r->body.substr(r->body.size() - 2), "\xff\xd9");
    // The default card's photos are at least the app's minimum too.
    for (const auto& f : sim::CameraState::makeDefault().files) EXPECT_GE(f.size, 51200) << f.name;
}

TEST_F(CameraSimFilesTest, ThumbnailsFollowTheFileAndGoWithIt) {
    auto a = get(bigPath + "?custom=1&cmd=4001");
    auto b = get("/CARDV/PHOTO/2016_0504_180909_001.JPG?custom=1&cmd=4001");
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->get_header_value("Content-Type"), "image/jpeg");
    EXPECT_EQ(a->body.substr(0, 2), "\xff\xd8");
    // The colours are compared first: they differ between the two files, so the pictures made for
    // them should differ as well.
    EXPECT_NE(sim::FileContent::thumbnailColour(big), sim::FileContent::thumbnailColour(photo));
    EXPECT_NE(a->body, b->body);

    // The command takes the camera's own path, not the URL path; %5C is the backslash in
    // A:\CARDV\MOVIE\.
    auto del = http->Get("/?custom=1&cmd=4003&str=A:%5CCARDV%5CMOVIE%5C2016_0504_180709_000.MP4");
    ASSERT_TRUE(del);
    EXPECT_NE(del->body.find("<Status>0</Status>"), std::string::npos);
    EXPECT_EQ(get(bigPath)->status, 404);
    EXPECT_EQ(get(bigPath + "?custom=1&cmd=4001")->status, 404);
}

TEST_F(CameraSimFilesTest, FourThousandNineDeletesAnyFileUnlessTheLockRuleIsOn) {
    // The same delete is sent with the rule on and then off. The file has to survive the refusal
    // for the second attempt to succeed and turn its URL into a 404.
    ASSERT_TRUE(control->Post("/control/strict-lock?on=1", "", "text/plain"));
    auto refused = http->Get("/?custom=1&cmd=4009&str=A:%5CCARDV%5CMOVIE%5C2016_0504_180709_000.MP4");
    EXPECT_NE(refused->body.find("<Status>-1</Status>"), std::string::npos);
    ASSERT_TRUE(control->Post("/control/strict-lock?on=0", "", "text/plain"));
    auto done = http->Get("/?custom=1&cmd=4009&str=A:%5CCARDV%5CMOVIE%5C2016_0504_180709_000.MP4");
    EXPECT_NE(done->body.find("<Status>0</Status>"), std::string::npos);
    EXPECT_EQ(get(bigPath)->status, 404);
}

TEST_F(CameraSimFilesTest, FaultsThroughTheControlInterface) {
    // Sets a fault for bigPath. The steps below rely on a fault not carrying over into the next:
    // ignoreRange=1 gives 200 for a ranged request, yet after rangeStart=5 the answer is 206
    // again.
    auto fault = [&](const std::string& query) {
        ASSERT_TRUE(control->Post("/control/download?path=" + bigPath + "&" + query, "", "text/plain"));
    };
    fault("ignoreRange=1");
    auto whole = get(bigPath, "bytes=1000-");
    EXPECT_EQ(whole->status, 200);
    EXPECT_EQ(whole->body.size(), 300000u);

    fault("rangeStart=5");
    auto wrong = get(bigPath, "bytes=1000-");
    EXPECT_EQ(wrong->status, 206);
    // The length still follows the request: 300000 - 1000 = 299000 bytes. Moved to start at 5, the
    // range ends at 5 + 299000 - 1 = 299004.
    EXPECT_EQ(wrong->get_header_value("Content-Range"), "bytes 5-299004/300000");

    fault("noLength=1");
    auto chunked = get(bigPath);
    EXPECT_EQ(chunked->status, 200);
    EXPECT_FALSE(chunked->has_header("Content-Length"));
    EXPECT_EQ(chunked->body, bytesOf(big, 0, 300000));

    fault("body=short");
    auto shortBody = get(bigPath);
    EXPECT_EQ(shortBody->status, 200);
    EXPECT_EQ(shortBody->body, "short");

    fault("status=500");
    EXPECT_EQ(get(bigPath)->status, 500);

    fault("truncateAfter=100000");
    // Empties the log so that the cut transfer is its sole entry.
    cam->clearDownloads();
    auto cut = get(bigPath);
    // The client may report an error or hand over a partial body; both count as cut, and just a
    // complete body fails.
    EXPECT_FALSE(cut && cut->body.size() == 300000u);
    auto log = cam->downloads();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].cut);
    EXPECT_EQ(log[0].bytesSent, 100000);

    ASSERT_TRUE(control->Post("/control/download?path=" + bigPath + "&clear=1", "", "text/plain"));
    EXPECT_EQ(get(bigPath)->body.size(), 300000u);

    auto list = control->Get("/control/downloads");
    ASSERT_TRUE(list);
    EXPECT_TRUE(nlohmann::json::parse(list->body).is_array());
    auto md5 = control->Get("/control/md5?path=" + bigPath);
    ASSERT_TRUE(md5);
    EXPECT_EQ(nlohmann::json::parse(md5->body)["md5"], sim::FileContent::md5(big));
}

TEST_F(CameraSimFilesTest, AListedSizeMayDifferFromTheBytes) {
    // x.MP4 has no fpath and is served from MOVIE. Its listing says 99999 while 100000 bytes are
    // sent, and y.JPG, given as 1 byte, is listed at the photo minimum.
    ASSERT_TRUE(control->Post("/control/files",
                              R"([{"name":"x.MP4","size":100000,"listedSize":99999},{"name":"y.JPG","fpath":"A:\\CARDV\\PHOTO\\y.JPG","content":"photo","size":1}])",
                              "application/json"));
    auto r = http->Get("/?custom=1&cmd=3015");
    ASSERT_TRUE(r);
    EXPECT_NE(r->body.find("<SIZE>99999</SIZE>"), std::string::npos);
    EXPECT_NE(r->body.find("<SIZE>51200</SIZE>"), std::string::npos);  // photos are never smaller
    EXPECT_EQ(get("/CARDV/MOVIE/x.MP4")->body.size(), 100000u);
}

TEST_F(CameraSimFilesTest, ThrottledAndStalledBodiesStillArriveWhole) {
    // path=* applies the fault without naming a file. The test checks the content that arrives,
    // not how long it took.
    ASSERT_TRUE(control->Post("/control/download?path=*&rate=2000000&stallAfter=1000&ms=50", "", "text/plain"));
    auto r = get(bigPath);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, bytesOf(big, 0, 300000));
}

// Files of several GiB cost nothing: the bytes near the end of a 3 GiB file are served alone.
TEST_F(CameraSimFilesTest, HugeSyntheticFilesServeAnyRange) {
    // 3LL << 30 is 3221225472, more than a signed 32-bit number holds, so sizes and offsets must
    // be 64-bit all the way through. The LL keeps the shift itself from overflowing an int.
    CameraFile huge = file("huge.MP4", 3LL << 30);
    cam->setFiles({huge});
    const std::int64_t start = (3LL << 30) - 1000;
    auto r = get("/CARDV/MOVIE/huge.MP4", "bytes=" + std::to_string(start) + "-");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 206);
    EXPECT_EQ(r->get_header_value("Content-Range"),
              "bytes " + std::to_string(start) + "-" + std::to_string((3LL << 30) - 1) + "/" + std::to_string(3LL << 30));
    EXPECT_EQ(r->body, bytesOf(huge, start, 1000));
}

TEST(FileContentTest, SyntheticBytesAreTheSameReadInAnyPieces) {
    CameraFile f;
    f.size = 1000;
    f.seed = 7;
    std::string whole, pieces;
    sim::FileContent::read(f, 0, 1000, whole);
    // The last step starts at 988 and asks for 13 bytes where 12 remain, so equality also needs
    // read() to stop at the file's size.
    for (std::int64_t at = 0; at < 1000; at += 13) sim::FileContent::read(f, at, 13, pieces);
    EXPECT_EQ(whole, pieces);
    // A byte depends on seed and offset alone, which is what lets a range be served without
    // producing the bytes before it.
    EXPECT_EQ(static_cast<unsigned char>(whole[5]), sim::FileContent::syntheticByte(7, 5));
}

}  // namespace
