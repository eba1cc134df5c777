#pragma once
#include <optional>
#include <string>

#include "platform/Image.h"

namespace testing_support {

// What a movie file really holds, read back by decoding it with FFmpeg's libraries: the export
// tests check their outputs with it rather than trusting what the exporter says.
struct MovieFacts {
    int width = 0, height = 0;      // of the first picture track
    double frameRate = 0;           // its average rate
    int pictures = 0;               // pictures decoded
    double duration = 0;            // seconds, as the container says
    bool hasAudio = false;
    platform::Image firstPicture;   // RGBA
};

// Nothing when the file cannot be opened or has no picture that decodes.
std::optional<MovieFacts> probeMovie(const std::string& path);

}  // namespace testing_support
