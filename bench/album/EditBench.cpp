// edit_bench: the app's side of bench/album/edit.sh. One export through the album's edit tools,
// started and finished on the main loop as the app would run it:
//   edit_bench resize IN OUT       640x480 preset, 15 or 20 pictures a second
//   edit_bench watermark IN OUT    highest quality, a 100x50 red picture at (10, 10)
// Exits 0 when the tool reports success.
#include <chrono>
#include <cstdio>
#include <string>

#include "album/KSMediaEditAddWaterMark.h"
#include "album/KSMediaEditResizePixel.h"
#include "platform/RunLoop.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: edit_bench resize|watermark IN OUT\n");
        return 2;
    }
    const std::string mode = argv[1];
    bool done = false, ok = false;
    auto result = [&](bool success, const std::string&, const std::string&, std::nullptr_t) {
        done = true;
        ok = success;
    };
    platform::RunLoop& loop = platform::RunLoop::main();
    KSMediaEditResizePixel resize;
    KSMediaEditAddWaterMark watermark;
    if (mode == "resize") {
        resize.editWithURL(argv[2], argv[3], nullptr, result);
    } else if (mode == "watermark") {
        platform::Image mark(100, 50);
        mark.fill({255, 0, 0, 255});
        watermark.editWithURL(argv[2], argv[3], mark, {10, 10}, "", 0, {0, 0}, nullptr, result);
    } else {
        std::fprintf(stderr, "edit_bench: unknown mode %s\n", mode.c_str());
        return 2;
    }
    loop.runUntil([&] { return done; }, std::chrono::hours(1));
    if (!ok) std::fprintf(stderr, "edit_bench: the export failed\n");
    return ok ? 0 : 1;
}
