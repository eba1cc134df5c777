// The camera's file list (3015) into the album's file catalogue: whatever the bytes, no record
// may save outside the download folder or point at another host than the camera's. Each list
// is read the way the album reads it (the catalogue's list reader, as on the command client's
// parse thread, here inline) and the delegate path's way (the command client's dictionary,
// added to the catalogue); both must read a list alike.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "album/KSAlbumFileManger.h"
#include "album/KSCarCameraVideo.h"
#include "foundation/KSFileUtil.h"
#include "link/KSHTTPCommandSever.h"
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

// Every record's name, checked on the way.
std::vector<std::string> checkCatalogue(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    auto& files = KSAlbumFileManger::shareFileManager();
    auto take = [&](const KSAlbumFileManger::Video& v) {
        check(v, folder);
        names.push_back(v->videoName() + "|" + v->videoDate());
    };
    if (auto* groups = files.loopVideoFile())
        for (const auto& [day, list] : *groups)
            for (const auto& v : list) take(v);
    for (auto list : {files.emergencyVideoFile(), files.parkingVideoFile(), files.imageFile(), files.unknownFile()})
        if (list)
            for (const auto& v : *list) take(v);
    return names;
}

struct Catalogue : KSHTTPCommandServerDataSource {
    std::optional<nlohmann::json> list;
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& result) override { list = result; }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder =
        std::filesystem::path(KSFileUtil::getFilePath("WrenFileDown")).lexically_normal();
    static auto source = std::make_shared<Catalogue>();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto& files = KSAlbumFileManger::shareFileManager();

    KSAlbumFileManger::FileListReader reader(folder.string());
    platform::XmlParser parser(bytes);
    parser.setDelegate(&reader);
    parser.setShouldProcessNamespaces(true);
    const bool read = parser.parse() && reader.finished();
    std::optional<KSAlbumFileManger::FileRecords> records;
    if (read) records = reader.result();

    auto& client = KSHTTPCommandSever::shareHttpSever();
    client.setDataSource(source);
    source->list.reset();
    platform::XmlParser again(bytes);
    again.setDelegate(&client);
    again.setShouldProcessNamespaces(true);
    again.parse();
    // Both read a list, or neither does.
    if (read && records.has_value() != source->list.has_value()) __builtin_trap();

    if (records) {
        files.removeAllObject();
        files.addFileRecords(std::move(*records));
        const auto viaReader = checkCatalogue(folder);
        files.removeAllObject();
        files.addCarCameraFileWithDictionary(*source->list);
        if (checkCatalogue(folder) != viaReader) __builtin_trap();
    }
    files.removeAllObject();

    // The client logs whole answers on a background thread: one input at a time.
    platform::BackgroundQueue::global().waitIdle();
    return 0;
}
