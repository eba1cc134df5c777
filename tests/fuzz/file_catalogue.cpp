// The camera's file list (3015) through the command client's parser into the album's file
// catalogue: whatever the bytes, no record may save outside the download folder or point at
// another host than the camera's. Each list is taken in both ways the catalogue has: records
// read ahead through the command client's hook (as on the client's parse thread, here inline),
// and the list read where it is added.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/KSFileUtil.h"
#include "link/KSHTTPCommandSever.h"
#include "link/KSHTTPCommandSeverHooks.h"
#include "platform/DispatchQueue.h"
#include "platform/PercentEncoding.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/XmlParser.h"

namespace {

void check(const KSAlbumFileManger::Video& v, const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    const fs::path save = fs::path(v->videoSavePath()).lexically_normal();
    if (save.parent_path() != folder || save.filename().empty() || save.filename() == "." || save.filename() == "..")
        __builtin_trap();
    for (const std::string& url : {v->videoUrl(), v->videoThumbnailUrl(), v->videoPath()}) {
        auto parts = platform::parseUrl(url);
        if (!parts || parts->host != "192.168.1.254" || parts->port != 80 || parts->scheme != "http") __builtin_trap();
    }
}

void checkCatalogue(const std::filesystem::path& folder) {
    auto& files = KSAlbumFileManger::shareFileManager();
    if (auto* groups = files.loopVideoFile())
        for (const auto& [day, list] : *groups)
            for (const auto& v : list) check(v, folder);
    for (auto list : {files.emergencyVideoFile(), files.parkingVideoFile(), files.imageFile(), files.unknownFile()})
        if (list)
            for (const auto& v : *list) check(v, folder);
}

struct Catalogue : KSHTTPCommandServerDataSource {
    std::filesystem::path folder;
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& result) override {
        auto& files = KSAlbumFileManger::shareFileManager();
        auto around = KSHTTPCommandSeverHooks::shared().readFileList()(result);
        around([&] { files.addCarCameraFileWithDictionary(result); });
        checkCatalogue(folder);
        files.removeAllObject();
        files.addCarCameraFileWithDictionary(result);
        checkCatalogue(folder);
    }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder =
        std::filesystem::path(KSFileUtil::getFilePath("WrenFileDown")).lexically_normal();
    static auto source = [] {
        KSAlbumFileManger::installCommandClientHook();
        auto c = std::make_shared<Catalogue>();
        c->folder = folder;
        return c;
    }();
    auto& client = KSHTTPCommandSever::shareHttpSever();
    client.setDataSource(source);

    auto& files = KSAlbumFileManger::shareFileManager();
    files.removeAllObject();
    platform::XmlParser parser(std::string(reinterpret_cast<const char*>(data), size));
    parser.setDelegate(&client);
    parser.setShouldProcessNamespaces(true);
    parser.parse();

    // The client logs whole answers on a background thread: one input at a time.
    platform::BackgroundQueue::global().waitIdle();
    return 0;
}
