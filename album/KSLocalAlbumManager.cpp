#include "album/KSLocalAlbumManager.h"

#include <filesystem>

#include "album/KSCarCameraLocalAlbumManager.h"
#include "platform/Home.h"
#include "platform/services/SharedSlot.h"

KSLocalAlbumManager& KSLocalAlbumManager::shareLocalAlbumManager() {
    return *platform::sharedSlot<KSLocalAlbumManager>().get([] { return std::make_shared<KSLocalAlbumManager>(); });
}

KSLocalAlbumManager::KSLocalAlbumManager() { initDataBase(); }

void KSLocalAlbumManager::initDataBase() {
    const auto library = std::filesystem::path(platform::Home::root()) / "Library";
    const auto folder = library / "album";
    std::error_code ec;
    // The app's Library folder is always there on a phone; here a fresh home may lack it.
    std::filesystem::create_directories(library, ec);
    std::filesystem::create_directory(folder, ec);
    dataBasePath_ = (folder / "album.sqlite").string();
    // Opened and closed once: the file comes into being, empty, with no table.
    dataBase_ = std::make_unique<YYDB>();
    dataBase_->setStringDataBasePath(dataBasePath_);
    dataBase_->dbExistWithTableName("album");
}

void KSLocalAlbumManager::updateLocalAlbumDB() {
    KSCarCameraLocalAlbumManager::shareInstance().getAllMediaDataWithAlbum(
        [](std::vector<platform::PhotoAsset> assets, const std::optional<platform::Error>&) {
            auto& library = platform::PhotoLibrary::shared();
            for (const auto& asset : assets) {
                // Read as the phone's walk reads them; nothing is kept.
                (void)asset.creationDate;
                (void)library.thumbnail(asset);
                (void)asset.fileName;
                (void)asset.url;
                (void)asset.size;
            }
        });
}
