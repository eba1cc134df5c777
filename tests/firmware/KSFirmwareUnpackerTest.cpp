/*
 * Runs gzip images built in memory through the unpacker, both from a file and from bytes, and
 * checks one promise: the target ends up holding the whole image or does not exist, and the
 * download keeps its bytes. A patterned image of about 40 KB serves the tests of content, and long
 * runs of zeros, tiny when packed, serve those of stopping and of size limits. The free-space
 * source is a setting of the store that outlives a test, so the fixture puts it back after each
 * one.
 */
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "firmware/KSFirmwareStore.h"
#include "firmware/KSFirmwareUnpacker.h"
#include "firmware/GzipTestImage.h"
#include "platform/Data.h"
#include "support/TestHome.h"

namespace {

using firmware_testing::gzipOf;

// A 32-byte heading and 40,000 patterned bytes, 40,032 in all. The pattern starts 0, 138, 25 and
// repeats after 251 bytes; it contains zero bytes, so code that treated the image as a C string
// would cut it short.
std::string imageText() {
    std::string s = "DASHCAM-K27 FIRMWARE V-0.08.003\n";
    for (int i = 0; i < 40000; ++i) s += static_cast<char>((i * 7919) % 251);
    return s;
}

// `size` zero bytes as gzip, deflated a piece at a time: a small file that claims a big image.
platform::Data gzipOfZeros(std::uint64_t size) {
    z_stream zs{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own. The zeroed stream structure selects zlib's default allocators.
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The same 1 MiB block of zeros is fed in each round, so even a 200 MB image never lies in
    // memory unpacked.
    std::vector<unsigned char> zeros(1 << 20), chunk(1 << 16);
    platform::Data out;
    // The exit is at the bottom because the round that brings the remainder to zero must still run
    // with Z_FINISH. For 4 MiB that is the fourth round; a size of zero would still get one round
    // and give a valid empty gzip.
    for (std::uint64_t left = size;;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        left -= n;
        zs.next_in = zeros.data();
        zs.avail_in = static_cast<uInt>(n);
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc;
        // A full output buffer may mean that deflate holds more, so it is called again with the
        // same input. In the last round only Z_STREAM_END shows that the trailer has been written.
        do {
            zs.next_out = chunk.data();
            zs.avail_out = static_cast<uInt>(chunk.size());
            rc = deflate(&zs, flush);
            out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
        } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (left == 0) break;
    }
    deflateEnd(&zs);
    return out;
}

class KSFirmwareUnpackerTest : public testing_support::TestHome {
protected:
    void TearDown() override {
        KSFirmwareStore::setFreeSpaceSourceForTesting(nullptr);
        TestHome::TearDown();
    }
};

// Only a dot inside the file's own name starts an extension: the one in "/d.x/image" belongs to
// the folder, and the leading one in "/d/.gz" is part of the name. Where nothing can be dropped,
// ".bin" is added, so the target always differs from the source.
TEST_F(KSFirmwareUnpackerTest, TargetDropsTheLastExtensionAndNeverNamesTheSource) {
    struct Case {
        const char* source;
        const char* target;
    };
    for (auto c : {Case{"/d/K27_V-0.08.003.bin.gz", "/d/K27_V-0.08.003.bin"}, Case{"/d/image.gzip", "/d/image"},
                   Case{"/d/image", "/d/image.bin"}, Case{"/d.x/image", "/d.x/image.bin"},
                   Case{"/d/.gz", "/d/.gz.bin"}, Case{"image.gz", "image"}}) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(KSFirmwareUnpacker::targetPathFor(c.source), c.target);
        EXPECT_NE(KSFirmwareUnpacker::targetPathFor(c.source), c.source);
    }
}

// Input that ends too early is reported as Truncated, and input whose bytes are wrong as
// CorruptData. Each case runs twice, from the file and from memory, and both ways must agree.
TEST_F(KSFirmwareUnpackerTest, OnlyAWholeStreamCountsAndABrokenOneLeavesNothing) {
    const std::string image = imageText();
    const platform::Data whole = gzipOf(image);
    platform::Data truncated(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2));
    platform::Data noTrailer(whole.begin(), whole.end() - 4);  // length field missing
    platform::Data flipped = whole;
    flipped[flipped.size() / 2] ^= 0x40;
    platform::Data badCrc = whole;
    // A gzip member ends with four bytes of CRC-32 and four of length, so the sixth byte from the
    // end is the third of the checksum. The data still inflates completely, and only the final
    // comparison fails.
    badCrc[badCrc.size() - 6] ^= 0x01;  // inside the CRC-32
    // Gzip members may follow one another in a file, and their contents are joined. The unpacker
    // must therefore go on after the first end, which is also why garbage found there is an error.
    platform::Data twoMembers = gzipOf(image.substr(0, 1000));
    auto rest = gzipOf(image.substr(1000));
    twoMembers.insert(twoMembers.end(), rest.begin(), rest.end());
    platform::Data trailingGarbage = whole;
    for (char c : std::string("garbage!")) trailingGarbage.push_back(static_cast<std::uint8_t>(c));
    platform::Data secondCut = twoMembers;
    // Ten bytes take the second member's whole eight-byte trailer and the last two bytes of its
    // compressed data. The first member is intact, yet the result must not pass as an image.
    secondCut.resize(secondCut.size() - 10);

    struct Case {
        const char* name;
        platform::Data bytes;
        std::optional<int> error;  // none: success with the whole image
    };
    const Case cases[] = {
        {"whole", whole, std::nullopt},
        {"two members", twoMembers, std::nullopt},
        {"cut in half", truncated, KSFirmwareUnpacker::Truncated},
        {"trailer missing", noTrailer, KSFirmwareUnpacker::Truncated},
        {"second member cut", secondCut, KSFirmwareUnpacker::Truncated},
        {"flipped byte", flipped, KSFirmwareUnpacker::CorruptData},
        {"wrong checksum", badCrc, KSFirmwareUnpacker::CorruptData},
        {"garbage after the end", trailingGarbage, KSFirmwareUnpacker::CorruptData},
        {"not gzip", platform::dataFromString("plain text, not an image"), KSFirmwareUnpacker::CorruptData},
        {"empty", {}, KSFirmwareUnpacker::Truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = home() + "/K27.bin.gz";
        std::string target = KSFirmwareUnpacker::targetPathFor(source);
        ASSERT_TRUE(platform::writeFileAtomically(source, c.bytes));
        // With something already at the target, success has to replace it and failure has to
        // remove it. On an empty place, a failed unpacking that never touched the target would
        // pass too.
        ASSERT_TRUE(platform::writeFileAtomically(target, platform::dataFromString("a leftover")));
        auto error = KSFirmwareUnpacker::unpack(source, target);
        EXPECT_EQ(platform::readFile(source), c.bytes) << "the download is never touched";
        // The same bytes already read in memory come out the same.
        const std::string fromBytes = home() + "/from-bytes.bin";
        ASSERT_TRUE(platform::writeFileAtomically(fromBytes, platform::dataFromString("a leftover")));
        auto bytesError = KSFirmwareUnpacker::unpackData(c.bytes, fromBytes);
        if (!c.error) {
            ASSERT_FALSE(error) << error->description;
            EXPECT_EQ(platform::readFile(target), platform::dataFromString(image));
            ASSERT_FALSE(bytesError) << bytesError->description;
            EXPECT_EQ(platform::readFile(fromBytes), platform::dataFromString(image));
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, *c.error) << error->description;
            EXPECT_EQ(error->domain, KSFirmwareUnpacker::kErrorDomain);
            EXPECT_FALSE(std::filesystem::exists(target)) << "no partial image is left";
            ASSERT_TRUE(bytesError);
            EXPECT_EQ(bytesError->code, *c.error) << bytesError->description;
            EXPECT_FALSE(std::filesystem::exists(fromBytes));
        }
    }
}

// The process's end stops an unpacking between two pieces: the partial image goes, the download
// stays.
TEST_F(KSFirmwareUnpackerTest, AStopBetweenTwoPiecesLeavesNoImage) {
    const std::string source = home() + "/K27.bin.gz";
    const std::string target = KSFirmwareUnpacker::targetPathFor(source);
    const platform::Data gzip = gzipOfZeros(4ull * 1024 * 1024);  // many pieces
    ASSERT_TRUE(platform::writeFileAtomically(source, gzip));
    for (int piecesBeforeStop : {0, 3}) {
        SCOPED_TRACE(piecesBeforeStop);
        int asked = 0;
        // Says stop on the call after the allowed ones: with 3, calls one to three return false
        // and the fourth true, so the count ends at 4. With 0, the very first call stops the work.
        auto stop = [&] { return ++asked > piecesBeforeStop; };
        for (bool fromFile : {true, false}) {
            // The lambda counts through a reference, so the count must start again before the
            // second way of unpacking.
            asked = 0;
            auto error = fromFile
                             ? KSFirmwareUnpacker::unpack(source, target, KSFirmwareUnpacker::kLargestImage, stop)
                             : KSFirmwareUnpacker::unpackData(gzip, target, KSFirmwareUnpacker::kLargestImage, stop);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, KSFirmwareUnpacker::Stopped);
            EXPECT_EQ(asked, piecesBeforeStop + 1) << "asked until it stopped, then no more";
            EXPECT_FALSE(std::filesystem::exists(target));
            EXPECT_EQ(platform::readFile(source), gzip);
        }
    }
    // Never asked to stop, it unpacks the whole.
    EXPECT_FALSE(KSFirmwareUnpacker::unpackData(gzip, target, KSFirmwareUnpacker::kLargestImage, [] { return false; }));
    std::error_code ec;
    // The overload with an error code does not throw. For a missing file it returns the largest
    // possible value, which fails the comparison.
    EXPECT_EQ(std::filesystem::file_size(target, ec), 4ull * 1024 * 1024);
}

// A few hundred kilobytes that unpack to 200 MB stop at the limit: the camera's largest image,
// or less free space. Nothing of the oversized image stays.
TEST_F(KSFirmwareUnpackerTest, TheImageIsBoundedByTheCameraAndTheFreeSpace) {
    const std::string source = home() + "/bomb.bin.gz";
    const std::string target = KSFirmwareUnpacker::targetPathFor(source);
    const platform::Data bomb = gzipOfZeros(200ull * 1024 * 1024);
    // Deflate reaches at most about 1032 to 1, so 209,715,200 zeros pack into roughly 203,000
    // bytes, below the 307,200 allowed here.
    EXPECT_LT(bomb.size(), 300u * 1024);
    const std::string image = imageText();
    const platform::Data whole = gzipOf(image);
    struct Case {
        const char* what;
        const platform::Data* file;
        // The limit is inclusive: the 40,032-byte image passes with 40,032 and fails with 40,031.
        std::uint64_t limit;
        std::optional<int> error;
    };
    const Case cases[] = {
        {"200 MB from a small file", &bomb, KSFirmwareUnpacker::kLargestImage, KSFirmwareUnpacker::TooLarge},
        {"an image of exactly the limit", &whole, image.size(), std::nullopt},
        {"one byte over the limit", &whole, image.size() - 1, KSFirmwareUnpacker::TooLarge},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(platform::writeFileAtomically(source, *c.file));
        auto error = KSFirmwareUnpacker::unpack(source, target, c.limit);
        EXPECT_EQ(error ? std::optional<int>(error->code) : std::nullopt, c.error);
        EXPECT_EQ(std::filesystem::exists(target), !c.error);
        EXPECT_EQ(platform::readFile(source), *c.file) << "the download stays as it was";
    }

    // The limit for a target: the camera's largest image, or the free space when that is less.
    for (auto [free, limit] : {std::pair<std::optional<std::uint64_t>, std::uint64_t>{std::nullopt, KSFirmwareUnpacker::kLargestImage},
                               {1ull << 40, KSFirmwareUnpacker::kLargestImage},
                               {1000, 1000}}) {
        // The binding is copied into a capture of its own, since structured bindings cannot be
        // captured by name before C++20. A source that returns nothing means the free space is
        // unknown, and then the camera's largest image is the limit.
        KSFirmwareStore::setFreeSpaceSourceForTesting([free = free](const std::string&) { return free; });
        EXPECT_EQ(KSFirmwareUnpacker::outputLimitFor(target), limit);
    }
    KSFirmwareStore::setFreeSpaceSourceForTesting([](const std::string&) { return std::optional<std::uint64_t>(1000); });
    ASSERT_TRUE(platform::writeFileAtomically(source, whole));
    // The limit comes out as 1000 bytes and the image needs 40,032, so unpacking stops early and
    // the part already written has to go.
    auto error = KSFirmwareUnpacker::unpack(source, target, KSFirmwareUnpacker::outputLimitFor(target));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, KSFirmwareUnpacker::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(KSFirmwareUnpackerTest, AMissingDownloadOrTheDownloadAsTargetFails) {
    std::string source = home() + "/firmware";
    auto error = KSFirmwareUnpacker::unpack(source, source + ".bin");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, KSFirmwareUnpacker::MissingSource);
    EXPECT_FALSE(std::filesystem::exists(source + ".bin"));

    const platform::Data whole = gzipOf(imageText());
    ASSERT_TRUE(platform::writeFileAtomically(source, whole));
    // Writing the image over its own source would destroy the download, so equal paths are refused
    // before anything is written, and the next lines find the bytes unchanged.
    error = KSFirmwareUnpacker::unpack(source, source);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, KSFirmwareUnpacker::SameFile);
    EXPECT_EQ(platform::readFile(source), whole);
    // The source has no extension, so its target becomes "firmware.bin" and the same download now
    // unpacks.
    EXPECT_FALSE(KSFirmwareUnpacker::unpack(source, KSFirmwareUnpacker::targetPathFor(source)));
    EXPECT_EQ(platform::readFile(source), whole);
}

}  // namespace
