// album_bench: the app's side of bench/album/run.sh.
//   album_bench download NAME SIZE [--resume]
//       downloads the camera file /CARDV/MOVIE/NAME of SIZE bytes with the album's downloader,
//       through the main loop with its progress block, into $DASHCAM_HOME's download folder
//       (the camera's address mapped by DASHCAM_CONNECT_TO). Without --resume any earlier copy
//       goes first; with it a complete copy is cut to its first half, which is continued.
//   album_bench path NAME
//       prints where `download NAME` puts the file (the download folder, the camera path as a name).
//   album_bench catalogue REPEAT
//       a 10,000-file answer to 3015 parsed by a bare expat parser, and turned into the
//       catalogue as the app does it: handed to the command client as an arrived answer (parsed
//       and read into records on the client's parse thread, delivered through the main loop to
//       the album's data source). Medians of the main thread's CPU time, of the wall time from
//       the answer to the filled catalogue, and of the two halves of the work done off the main
//       thread (the client's parse, the catalogue's records) timed alone.
#include <expat.h>
#include <time.h>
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
#include "foundation/KSFileUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/XmlParser.h"
#include "sim/camera/CameraState.h"

namespace {

using Clock = std::chrono::steady_clock;

// The camera's record of /CARDV/MOVIE/NAME, as its file list gives it.
KSAlbumFileManger::Video movieRecord(const std::string& name, long long size) {
    return KSAlbumFileManger::shareFileManager().carCameraFileWithDictionary(
        {{"NAME", name}, {"FPATH", "A:\\CARDV\\MOVIE\\" + name}, {"SIZE", std::to_string(size)},
         {"TIME", "2016/05/04 18:07:09"}, {"TIMECODE", "1462385229"}, {"ATTR", "32"}});
}

int download(const std::string& name, long long size, bool resume) {
    platform::RunLoop::main().bindToCurrentThread();
    auto video = movieRecord(name, size);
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

// CPU time of the calling thread, ms.
double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::size_t loopVideoCount() {
    auto* groups = KSAlbumFileManger::shareFileManager().loopVideoFile();
    std::size_t n = 0;
    if (groups)
        for (const auto& [day, list] : *groups) n += list.size();
    return n;
}

int catalogue(int repeat) {
    platform::RunLoop::main().bindToCurrentThread();
    // The album takes a list only on the camera's Wi-Fi.
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_bench"), std::string()));
    const std::string xml = sim::fileListXml(sim::CameraState::sampleFiles(10000, 0, 0));
    const std::string folder = KSFileUtil::getFilePath(KSAlbumFileManger::kDownloadFolder);
    using Reader = KSAlbumFileManger::FileListReader;
    std::vector<double> expat, ours, wall;
    auto& client = KSHTTPCommandSever::shareHttpSever();
    int lists = 0;
    // One round first, so that every timed round replaces a full catalogue, as a refresh does.
    for (int i = -1; i < repeat; ++i) {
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
        const double expatMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();

        const int before = lists;
        const double cpu0 = threadCpuMs();
        t0 = Clock::now();
        // The answer as the network hands it over (a parser that has not run yet), with the
        // reader and the hand-over KSAlbumFileManger::requestFileList passes.
        client.receiveAnswer(std::make_shared<platform::XmlParser>(xml),
                             KSHTTPCommandSever::readWith(std::make_shared<Reader>(folder),
                                                          std::function<void(Reader::Result)>([&](Reader::Result r) {
                                                              KSAlbumFileManger::shareFileManager().takeFileList(std::move(r));
                                                              ++lists;
                                                          })));
        if (!platform::RunLoop::main().runUntil([&] { return lists > before; }, std::chrono::seconds(60))) return 1;
        const double wallMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const double cpuMs = threadCpuMs() - cpu0;
        if (loopVideoCount() != 10000) return 1;
        platform::BackgroundQueue::global().waitIdle();
        if (i < 0) continue;
        expat.push_back(expatMs);
        ours.push_back(cpuMs);
        wall.push_back(wallMs);
    }
    // The two halves of ours: the list reader alone (off the main thread in the app), and the
    // catalogue taking its records alone (on the main thread).
    std::vector<double> parse, build;
    for (int i = 0; i < repeat; ++i) {
        auto t0 = Clock::now();
        Reader reader(folder);
        platform::XmlParser parser(xml);
        parser.setDelegate(&reader);
        parser.setShouldProcessNamespaces(true);
        parser.parse();
        auto records = reader.result();
        parse.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        if (!records) return 1;
        t0 = Clock::now();
        KSAlbumFileManger::shareFileManager().addFileRecords(std::move(*records));
        build.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::printf("bytes=%zu expat=%.3f ours=%.3f wall=%.3f parse=%.3f catalogue=%.3f\n", xml.size(), median(expat),
                median(ours), median(wall), median(parse), median(build));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "download") == 0)
        return download(argv[2], std::atoll(argv[3]), argc >= 5 && std::strcmp(argv[4], "--resume") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "catalogue") == 0) return catalogue(std::max(1, std::atoi(argv[2])));
    if (argc >= 3 && std::strcmp(argv[1], "path") == 0) {
        auto video = movieRecord(argv[2], 1);
        if (!video) return 2;
        std::printf("%s\n", video->videoSavePath().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: album_bench download NAME SIZE [--resume] | path NAME | catalogue REPEAT\n");
    return 2;
}
