#pragma once
#include <memory>
#include <string>

#include "foundation/YYDB.h"

// Makes the empty SQLite file Library/album/album.sqlite and walks the app's album in the
// photo library, keeping nothing of what it reads. Nothing in the app calls it yet. Main thread.
class KSLocalAlbumManager {
public:
    // Made on first use; making it creates the database file.
    static KSLocalAlbumManager& shareLocalAlbumManager();

    KSLocalAlbumManager();

    // The folder Library/album (an existing one is fine) and in it an empty database file.
    void initDataBase();
    // Reads each item of the app's album (date, thumbnail, file name, URL, size); stores nothing.
    void updateLocalAlbumDB();

    YYDB& dataBase() { return *dataBase_; }
    const std::string& dataBasePath() const { return dataBasePath_; }

private:
    std::unique_ptr<YYDB> dataBase_;
    std::string dataBasePath_;
};
