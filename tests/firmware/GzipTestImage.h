#pragma once
// Header only: gzip files for the firmware tests, one member each, as the maker's server
// writes its images.
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/Data.h"

namespace firmware_testing {

// The text as one gzip member.
inline platform::Data gzipOf(const std::string& text) {
    z_stream zs{};
    EXPECT_EQ(deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    platform::Data out(deflateBound(&zs, text.size()) + 64);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

}  // namespace firmware_testing
