// album_bench: the app's side of bench/album/run.sh.
//   album_bench download NAME SIZE [--resume]
//       downloads the camera file /CARDV/MOVIE/NAME of SIZE bytes with the album's downloader,
//       through the main loop with its progress block, into $DASHCAM_HOME's download folder
//       (the camera's address mapped by DASHCAM_CONNECT_TO). Without --resume any earlier copy
//       goes first; with it a complete copy is cut to its first half, which is continued.
//   album_bench catalogue REPEAT
//       a 10,000-file answer to 3015 parsed by a bare expat parser, and turned into the
//       catalogue through the command client's parser; medians of the main thread's time.
#include <expat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "album/KSAlbumDownloadManger.h"
#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/net/XmlDictionary.h"
#include "platform/net/XmlParser.h"
#include "sim/camera/CameraState.h"

namespace {

using Clock = std::chrono::steady_clock;

int download(const std::string& name, long long size, bool resume) {
    platform::RunLoop::main().bindToCurrentThread();
    auto video = KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(
        {{"NAME", name}, {"FPATH", "A:\\CARDV\\MOVIE\\" + name}, {"SIZE", std::to_string(size)},
         {"TIME", "2016/05/04 18:07:09"}, {"TIMECODE", "1462385229"}, {"ATTR", "32"}});
    if (!video) return 2;
    const std::string path = video->videoSavePath();
    std::error_code ec;
    if (!resume) std::filesystem::remove(path, ec);
    else if (std::filesystem::file_size(path, ec) == std::uintmax_t(size) && truncate(path.c_str(), size / 2) != 0) return 2;
    bool done = false, ok = false;
    long reports = 0;
    float last = 0;
    KSAlbumDownloadManger::shareAlbumDownloadManager().startDownloadFileWithObject(
        video,
        [&](float p) {
            ++reports;
            last = p;
        },
        [&] { done = ok = true; }, [&] { done = true; });
    platform::RunLoop::main().runUntil([&] { return done; }, std::chrono::hours(1));
    std::fprintf(stderr, "album_bench: %s, %ld progress reports, last %.3f\n", ok ? "downloaded" : "failed", reports,
                 double(last));
    return ok ? 0 : 1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Catalogue : KSHTTPCommandServerDataSource {
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& result) override {
        KSAlbumFileManger::shareFileManager().addCarCameraFileWithDictionary(result);
    }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
};

int catalogue(int repeat) {
    platform::RunLoop::main().bindToCurrentThread();
    const std::string xml = sim::fileListXml(sim::CameraState::sampleFiles(10000, 0, 0));
    std::vector<double> expat, ours;
    auto source = std::make_shared<Catalogue>();
    auto& client = KSHTTPCommandSever::shareHttpSever();
    client.setDataSource(source);
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        XML_Parser p = XML_ParserCreate(nullptr);
        std::size_t elements = 0;
        XML_SetUserData(p, &elements);
        XML_SetElementHandler(
            p, [](void* ud, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(ud); },
            [](void*, const XML_Char*) {});
        XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
        if (XML_Parse(p, xml.data(), int(xml.size()), XML_TRUE) != XML_STATUS_OK) return 1;
        XML_ParserFree(p);
        expat.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

        KSAlbumFileManger::shareFileManager().removeAllObject();
        t0 = Clock::now();
        platform::XmlParser parser(xml);
        parser.setDelegate(&client);
        parser.setShouldProcessNamespaces(true);
        parser.parse();
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        auto* groups = KSAlbumFileManger::shareFileManager().loopVideoFile();
        std::size_t n = 0;
        if (groups)
            for (const auto& [day, list] : *groups) n += list.size();
        if (n != 10000) return 1;
        // The log line is written off the main thread; it must not pile up between rounds.
        platform::BackgroundQueue::global().waitIdle();
    }
    client.setDataSource({});
    // The two halves of ours: the command client's parse alone, and the catalogue alone.
    std::vector<double> parse, build;
    auto dict = platform::XmlDictionary::dictionaryWithData(xml);
    nlohmann::json list = nlohmann::json::object();
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        platform::XmlParser parser(xml);
        parser.setDelegate(&client);
        parser.setShouldProcessNamespaces(true);
        parser.parse();
        parse.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        platform::BackgroundQueue::global().waitIdle();
    }
    {
        struct Keep : KSHTTPCommandServerDataSource {
            nlohmann::json* out;
            void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override { *out = r; }
            void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
        };
        auto keep = std::make_shared<Keep>();
        keep->out = &list;
        client.setDataSource(keep);
        platform::XmlParser parser(xml);
        parser.setDelegate(&client);
        parser.parse();
        client.setDataSource({});
        platform::BackgroundQueue::global().waitIdle();
    }
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        KSAlbumFileManger::shareFileManager().addCarCameraFileWithDictionary(list);
        build.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("bytes=%zu expat=%.3f ours=%.3f parse=%.3f catalogue=%.3f\n", xml.size(), median(expat), median(ours),
                median(parse), median(build));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "download") == 0)
        return download(argv[2], std::atoll(argv[3]), argc >= 5 && std::strcmp(argv[4], "--resume") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "catalogue") == 0) return catalogue(std::max(1, std::atoi(argv[2])));
    std::fprintf(stderr, "usage: album_bench download NAME SIZE [--resume] | catalogue REPEAT\n");
    return 2;
}
