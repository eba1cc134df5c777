/*
 * Checks KSMp4Writer at two levels: its static helpers on plain bytes and numbers, and whole files
 * written into a test home folder, two of them read back through the probe. The file tests go
 * through create, writeFrame and close in that order and also try calls out of order, because what
 * the writer accepts depends on that state. A refused call must return false and add nothing,
 * which the packet counts of the files read back confirm. Good packets come from the fixtures,
 * while faulty ones are put together by hand.
 */
#include "media/KSMp4Writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "KSMp4WriterFixtures.h"
#include "platform/Locale.h"
#include "support/TestHome.h"

using recorder_test::probe;
using recorder_test::validVideoInfo;

namespace {

class KSMp4WriterTest : public testing_support::TestHome {
protected:
    std::string file(const std::string& name) const { return home() + "/" + name; }
};

std::shared_ptr<KSMediaPacket> packetOf(unsigned type, platform::Data data) {
    auto p = std::make_shared<KSMediaPacket>();
    p->setType(type);
    p->setData(std::move(data));
    return p;
}

}  // namespace

// One sample lasts 90000 ticks divided by the rate, brought to a whole tick: 90000 / 25 = 3600,
// and 90000 / 29.97 = 3003.003 gives 3003.
TEST(KSMp4WriterSampleTest, VideoSampleDurationFollowsTheFrameRate) {
    struct Case {
        float fps;
        std::uint32_t ticks;
    } cases[] = {{25, 3600}, {30, 3000}, {24, 3750}, {29.97f, 3003}, {60, 1500}};
    for (const auto& c : cases) EXPECT_EQ(KSMp4Writer::videoSampleDuration(c.fps), c.ticks) << c.fps;
}

TEST(KSMp4WriterSampleTest, BringsH264IntoLengthPrefixedForm) {
    platform::Data big = {0, 0, 0, 1};
    big.insert(big.end(), 996, 0x41);
    // 996 is 0x3E4, the length of the unit without its four start-code bytes.
    platform::Data bigPrefixed = {0x00, 0x00, 0x03, 0xE4};
    bigPrefixed.insert(bigPrefixed.end(), 996, 0x41);
    struct Case {
        const char* name;
        platform::Data in;
        bool accepted;
        platform::Data out;
    } cases[] = {
        {"one unit of 1,000 bytes", big, true, bigPrefixed},
        {"three-byte start code", {0, 0, 1, 0x65, 1, 2}, true, {0, 0, 0, 3, 0x65, 1, 2}},
        {"parameter sets before the picture",
         {0, 0, 0, 1, 0x67, 9, 0, 0, 0, 1, 0x68, 8, 0, 0, 1, 0x65, 7, 7},
         true,
         {0, 0, 0, 2, 0x67, 9, 0, 0, 0, 2, 0x68, 8, 0, 0, 0, 3, 0x65, 7, 7}},
        {"trailing zero bytes", {0, 0, 0, 1, 0x65, 5, 0, 0}, true, {0, 0, 0, 2, 0x65, 5}},
        {"already one length-prefixed unit", {0, 0, 0, 3, 0x65, 1, 2}, true, {0, 0, 0, 3, 0x65, 1, 2}},
        {"already two length-prefixed units", {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 2, 0x65, 1}, true,
         {0, 0, 0, 2, 0x09, 0x10, 0, 0, 0, 2, 0x65, 1}},
        {"a length past the end", {0, 0, 0, 9, 0x65, 1, 2}, false, {0, 0, 0, 9, 0x65, 1, 2}},
        {"a start code and nothing else", {0, 0, 0, 1}, false, {0, 0, 0, 1}},
        {"neither form", {0x65, 1, 2, 3, 4}, false, {0x65, 1, 2, 3, 4}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::Data data = c.in;
        // The data is changed in place. Accepted input may grow, as a three-byte start code
        // becomes a four-byte length (6 bytes to 7), while refused input must come back unaltered.
        EXPECT_EQ(KSMp4Writer::dealH264Header(data), c.accepted);
        EXPECT_EQ(data, c.out);
    }
}

// Each case spoils one aspect of a record that is otherwise acceptable, so a refusal can be traced
// to that change.
TEST_F(KSMp4WriterTest, RefusesDescriptionsThatDoNotFit) {
    struct Case {
        const char* name;
        void (*change)(MediaInfo_t&);
    } cases[] = {
        {"no video", [](MediaInfo_t& i) { i.videoValid = false; }},
        {"frame rate 0", [](MediaInfo_t& i) { i.fps = 0; }},
        {"negative frame rate", [](MediaInfo_t& i) { i.fps = -25; }},
        {"no width", [](MediaInfo_t& i) { i.width = 0; }},
        {"SPS longer than its field", [](MediaInfo_t& i) { i.spsLen = 65; }},
        {"SPS without profile and level", [](MediaInfo_t& i) { i.spsLen = 3; }},
        {"no PPS", [](MediaInfo_t& i) { i.ppsLen = 0; }},
        {"PPS longer than its field", [](MediaInfo_t& i) { i.ppsLen = 65; }},
        {"AAC configuration longer than its field",
         [](MediaInfo_t& i) {
             i.audioValid = true;
             i.samples = 44100;
             i.channels = 2;
             i.aacInfoLen = 9;
         }},
        {"no path", [](MediaInfo_t& i) { i.szFilePath[0] = 0; }},
        {"path not terminated", [](MediaInfo_t& i) { std::memset(i.szFilePath, 'a', sizeof i.szFilePath); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since the change alters it. All cases share one path, so the
        // check below also shows that no earlier case created the file.
        MediaInfo_t info = validVideoInfo(file("refused.mp4"));
        c.change(info);
        KSMp4Writer writer;
        EXPECT_FALSE(writer.createMP4FileWithMediaInfo(info));
        EXPECT_FALSE(writer.isOpen());
        EXPECT_FALSE(std::filesystem::exists(file("refused.mp4")));
        EXPECT_EQ(writer.closeMP4File(), std::nullopt);
    }
    MediaInfo_t unwritable = validVideoInfo(home() + "/no/such/folder/clip.mp4");
    EXPECT_FALSE(KSMp4Writer().createMP4FileWithMediaInfo(unwritable));
    // The unchanged record is accepted.
    KSMp4Writer writer;
    EXPECT_TRUE(writer.createMP4FileWithMediaInfo(validVideoInfo(file("refused.mp4"))));
}

TEST_F(KSMp4WriterTest, WritesAFilePlayableFromItsStartWithBothTracks) {
    platform::TimeZone::setDefault("Asia/Shanghai");
    // This moment is 22:13:20 in UTC, so eight hours ahead the local time already falls on the
    // next day. A creation time written in UTC would therefore fail the check at the end.
    platform::WallClock::set(platform::SystemTime(std::chrono::seconds(1700000000)));  // 06:13:20 in Shanghai

    constexpr int kPictures = 50;
    auto clip = recorder_test::encodeVideo(320, 240, 25, kPictures);
    // Adds the audio fields to the record the video helper filled; the writer needs both halves in
    // one record to open two tracks.
    auto sound = recorder_test::encodeAudio(44100, 2, 40, clip.info);
    ASSERT_EQ(clip.packets.size(), static_cast<std::size_t>(kPictures));
    ASSERT_GE(sound.size(), 40u);
    ASSERT_TRUE(clip.info.setFilePath(file("clip.mp4")));

    KSMp4Writer writer;
    ASSERT_TRUE(writer.createMP4FileWithMediaInfo(clip.info));
    EXPECT_TRUE(writer.hasAudioTrack());
    // Nothing before the first key frame: neither sound nor other pictures.
    EXPECT_FALSE(writer.writeFrame(*sound[0]));
    EXPECT_FALSE(writer.writeFrame(*clip.packets[1]));
    // About two AAC frames (2 x 1,024 samples at 44.1 kHz) for each picture of 1/25 s.
    std::size_t nextSound = 0;
    int soundWritten = 0;
    for (const auto& picture : clip.packets) {
        EXPECT_TRUE(writer.writeFrame(*picture));
        // Two frames per picture use up about 40 of them after 20 pictures, so the later pictures
        // go in without sound.
        for (int i = 0; i < 2 && nextSound < sound.size(); ++i) {
            EXPECT_TRUE(writer.writeFrame(*sound[nextSound++]));
            ++soundWritten;
        }
    }
    EXPECT_EQ(writer.closeMP4File(), file("clip.mp4"));
    EXPECT_FALSE(writer.isOpen());

    auto p = probe(file("clip.mp4"));
    ASSERT_TRUE(recorder_test::isRecordingWithBothTracks(p));
    // 50 / 25 = 2 seconds. The sound is shorter, about 40 * 1024 / 44100 = 0.93 seconds, so the
    // video track decides the length.
    EXPECT_NEAR(p.movieSeconds, kPictures / 25.0, 0.05);
    EXPECT_EQ(p.audioTimeScale, 44100);
    EXPECT_EQ(p.sampleRate, 44100);
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.height, 240);
    EXPECT_EQ(p.videoPackets, kPictures);
    EXPECT_EQ(p.audioPackets, soundWritten);
    for (auto d : p.videoDurations) EXPECT_EQ(d, 3600);
    // Playable from its start: the first sample is a key frame, and only key frames are sync samples.
    EXPECT_TRUE(p.firstVideoPacketIsKey);
    // The encoder's group at this rate is 250 pictures, so these 50 hold one key frame.
    EXPECT_EQ(p.videoKeyPackets, 1);
    EXPECT_EQ(p.decodedPictures, kPictures);
    EXPECT_EQ(p.decodedWidth, 320);
    // The local wall-clock time, written as if it were GMT.
    EXPECT_EQ(p.creationTime.substr(0, 19), "2023-11-15T06:13:20");
}

TEST_F(KSMp4WriterTest, RefusesWhatCannotBeWritten) {
    auto clip = recorder_test::encodeVideo(64, 48, 25, 2);
    const auto& key = *clip.packets[0];
    // Real picture bytes under the second non-key type, so whether it is refused or accepted below
    // depends on the writer's state.
    auto other = packetOf(KSMediaPacket::kTypeH264Frame2, clip.packets[1]->data());
    KSMp4Writer writer;
    EXPECT_FALSE(writer.writeFrame(key)) << "no file open";

    MediaInfo_t info = clip.info;
    ASSERT_TRUE(info.setFilePath(file("video-only.mp4")));
    // Audio without a configuration gives a video-only file.
    info.audioValid = true;
    info.samples = 8000;
    info.channels = 1;
    info.aacInfoLen = 0;
    ASSERT_TRUE(writer.createMP4FileWithMediaInfo(info));
    EXPECT_FALSE(writer.hasAudioTrack());
    // The first two carry the key type but no usable unit: a bare start code, then bytes with
    // neither start codes nor lengths. The third has good bytes under a type the writer does not
    // take. None of them may count as the first key frame, which the refusal of `other` shows.
    EXPECT_FALSE(writer.writeFrame(*packetOf(KSMediaPacket::kTypeH264KeyFrame, {0, 0, 1})));
    EXPECT_FALSE(writer.writeFrame(*packetOf(KSMediaPacket::kTypeH264KeyFrame, {0x65, 1, 2, 3, 4})));
    EXPECT_FALSE(writer.writeFrame(*packetOf(9, key.data())));
    EXPECT_FALSE(writer.writeFrame(*other)) << "before the first key frame";
    EXPECT_TRUE(writer.writeFrame(key));
    EXPECT_FALSE(writer.writeFrame(*packetOf(KSMediaPacket::kTypeAAC, {0x21, 0x10, 0x04, 0x60})))
        << "no audio track";
    EXPECT_TRUE(writer.writeFrame(*other));
    EXPECT_EQ(writer.closeMP4File(), file("video-only.mp4"));
    auto p = probe(file("video-only.mp4"));
    EXPECT_EQ(p.streams, 1);
    EXPECT_EQ(p.videoPackets, 2);
    EXPECT_EQ(p.decodedPictures, 2);
    EXPECT_EQ(writer.closeMP4File(), std::nullopt) << "nothing open any more";
}

TEST_F(KSMp4WriterTest, AacWriteAnswersTheMuxersResult) {
    auto clip = recorder_test::encodeVideo(64, 48, 25, 2);
    auto sound = recorder_test::encodeAudio(8000, 1, 3, clip.info);
    ASSERT_TRUE(clip.info.setFilePath(file("sound.mp4")));
    KSMp4Writer writer;
    ASSERT_TRUE(writer.createMP4FileWithMediaInfo(clip.info));
    // Needed first: before a key frame the writer refuses sound, and the failure below would then
    // prove nothing about the muxer.
    ASSERT_TRUE(writer.writeFrame(*clip.packets[0]));
    // A first frame behind a broken ADTS header is refused by the muxer, and the writer says so.
    EXPECT_FALSE(writer.writeFrame(*packetOf(KSMediaPacket::kTypeAAC, {0xFF, 0xF1, 0, 0, 0, 0, 0, 0})));
    // One refused frame must not spoil the track: proper sound is still taken and the file still
    // closes.
    EXPECT_TRUE(writer.writeFrame(*sound[0]));
    EXPECT_TRUE(writer.writeFrame(*sound[1]));
    EXPECT_TRUE(writer.closeMP4File());
}

