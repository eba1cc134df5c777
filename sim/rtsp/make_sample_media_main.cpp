// make-sample-media OUT [options]: writes a generated test clip (moving pattern, 440 Hz tone)
// into OUT; the container follows OUT's extension. Options: see SampleMedia::takeArguments.
#include <cstdio>
#include <string>
#include <vector>

#include "sim/rtsp/SampleMedia.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::SampleMediaOptions options;
    std::string error;
    if (!sim::SampleMedia::takeArguments(args, options, &error) || args.size() != 1) {
        std::fprintf(stderr, "%s\nusage: make-sample-media OUT [--width W --height H --fps F --seconds S --gop N "
                             "--codec NAME --pix-fmt NAME --sample-rate R --channels C --no-audio --no-video "
                             "--cover-art --interlaced]\n",
                     error.c_str());
        return 2;
    }
    if (!sim::SampleMedia::writeFile(args[0], options, &error)) {
        std::fprintf(stderr, "make-sample-media: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
