/*
 * Keeps a photo library in a folder: item files under DCIM and an SQLite index of items, albums
 * and settings next to it. Requests with a completion run one after another on a serial queue,
 * where they take the mutex, pass checkAccess() and then touch files or index. Completions and
 * change notices go out after the lock is released, some through the main loop and some straight
 * from the queue. Synchronous calls take the same mutex on the caller's thread. Deletion goes from
 * the queue to the main loop for the user's answer and back.
 */
#include "platform/services/PhotoLibrary.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <variant>

#include "platform/AssetImageGenerator.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Home.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Strings.h"
#include "platform/services/Journal.h"
#include "platform/services/SharedSlot.h"
#include "platform/services/SystemPrompt.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kLibraryService = "photo-library";

// One prepared statement, finalized on every path.
class Statement {
public:
    // A statement that cannot be prepared is logged and left null; bind then does nothing and step
    // and exec answer false, so callers can chain them without a check.
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            Log::write(std::string("photo library: cannot prepare: ") + sqlite3_errmsg(db));
            stmt_ = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool ok() const { return stmt_ != nullptr; }
    Statement& bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary string may be bound.
        // Parameters count from 1, result columns from 0.
        if (stmt_) sqlite3_bind_text(stmt_, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, std::int64_t v) {
        if (stmt_) sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    Statement& bind(int i, double v) {
        if (stmt_) sqlite3_bind_double(stmt_, i, v);
        return *this;
    }
    // False for the end of the rows and for an error alike, so a loop over step() ends in both
    // cases.
    bool step() { return stmt_ && sqlite3_step(stmt_) == SQLITE_ROW; }
    bool exec() {
        if (!stmt_) return false;
        int rc = sqlite3_step(stmt_);
        // A statement that yields a row has also run without error.
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    // Valid only after step() gave a row. A NULL column reads as empty text.
    std::string text(int col) const {
        const unsigned char* t = sqlite3_column_text(stmt_, col);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }
    std::int64_t integer(int col) const { return sqlite3_column_int64(stmt_, col); }
    double real(int col) const { return sqlite3_column_double(stmt_, col); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

std::string makeUuid() {
    // The generator is shared by the process and needs its own lock: writeVideo() makes an
    // identifier without holding a library's mutex.
    static std::mutex m;
    static std::mt19937_64 rng{std::random_device{}()};
    std::uint64_t a, b;
    {
        std::lock_guard lock(m);
        a = rng();
        b = rng();
    }
    char buf[40];
    // The masks set the version and variant bits of a random UUID: the third group starts with 4,
    // and the fourth with 8, 9, A or B (0xFFFF becomes 0xBFFF).
    std::snprintf(buf, sizeof buf, "%08X-%04X-%04X-%04X-%012llX", static_cast<unsigned>(a >> 32),
                  static_cast<unsigned>((a >> 16) & 0xFFFF), static_cast<unsigned>((a & 0x0FFF) | 0x4000),
                  static_cast<unsigned>(((b >> 48) & 0x3FFF) | 0x8000),
                  static_cast<unsigned long long>(b & 0xFFFFFFFFFFFFULL));
    return buf;
}

std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string idFromURL(const std::string& url) {
    auto p = url.find("id=");
    if (p == std::string::npos) return {};
    auto e = url.find('&', p);
    return url.substr(p + 3, e == std::string::npos ? std::string::npos : e - p - 3);
}

std::int64_t toMillis(SystemTime t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

// Reads the big-endian number of n bytes at p.
std::uint64_t be(const std::uint8_t* p, int n) {
    // The bytes 00 00 01 02 give 258. Eight bytes are the most that fit.
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// What an MP4 or QuickTime file says of itself: whether it is one, its duration and picture size.
struct MovieFacts {
    bool isMovie = false;
    // In seconds; stays 0 when the file gives no usable time scale.
    double duration = 0;
    // Whole pixels of the first track that has a width; 0 when none was found.
    int width = 0;
    int height = 0;
};

// Copies a file in pieces of 1 MiB; false (and nothing left at `to`) when it cannot.
bool copyInPieces(const std::string& from, const std::string& to, std::int64_t& size) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) return false;
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    std::FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    std::vector<char> piece(1 << 20);
    bool ok = true;
    size = 0;
    for (;;) {
        const std::size_t n = std::fread(piece.data(), 1, piece.size(), in);
        if (n > 0 && std::fwrite(piece.data(), 1, n, out) != n) ok = false;
        size += std::int64_t(n);
        // A short read means the end of the file or an error; ferror below tells which.
        if (!ok || n < piece.size()) break;
    }
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    // Buffered bytes may reach the disk only on closing, so a failure here spoils the copy too.
    if (std::fclose(out) != 0) ok = false;
    if (!ok) fs::remove(to, ec);
    return ok;
}

// Reads box headers and a few fields and seeks past the rest, so even a very large video costs
// little. A box that cannot be read ends the walk at that level, and the facts found up to then
// are returned.
MovieFacts readMovieFacts(const std::string& path) {
    MovieFacts facts;
    std::ifstream in(path, std::ios::binary);
    if (!in) return facts;
    in.seekg(0, std::ios::end);
    const std::uint64_t fileSize = static_cast<std::uint64_t>(in.tellg());
    // Walks the boxes in [begin, end); calls fn(type, payloadStart, payloadEnd) for each.
    auto walk = [&](std::uint64_t begin, std::uint64_t end, auto&& fn) {
        std::uint64_t pos = begin;
        // A box header takes at least 8 bytes: a 4-byte size that includes the header, then a
        // 4-letter type.
        while (pos + 8 <= end) {
            std::array<std::uint8_t, 16> h{};
            // A failed read leaves error flags that would make later seeks and reads fail too, so
            // they are cleared first.
            in.clear();
            in.seekg(static_cast<std::streamoff>(pos));
            if (!in.read(reinterpret_cast<char*>(h.data()), 8)) return;
            std::uint64_t size = be(h.data(), 4);
            std::string type(reinterpret_cast<const char*>(h.data() + 4), 4);
            std::uint64_t header = 8;
            // Size 1 means that the real size follows as 8 bytes, which makes the header 16 bytes
            // long.
            if (size == 1) {
                if (!in.read(reinterpret_cast<char*>(h.data() + 8), 8)) return;
                size = be(h.data() + 8, 8);
                header = 16;
            } else if (size == 0) {
                // Size 0 means that the box reaches to the end of what encloses it.
                size = end - pos;
            }
            // A size smaller than the header is refused: a 64-bit size of 0 would leave pos where
            // it is and the loop would not end.
            if (size < header || pos + size > end) return;
            fn(type, pos + header, pos + size);
            pos += size;
        }
    };
    // Gives exactly n bytes, or an empty vector when they cannot all be read, so callers need to
    // test just the length.
    auto readAt = [&](std::uint64_t at, std::size_t n) {
        std::vector<std::uint8_t> b(n);
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(n))) b.clear();
        return b;
    };
    bool first = true;
    walk(0, fileSize, [&](const std::string& type, std::uint64_t start, std::uint64_t end) {
        // The first top-level box decides whether this is a movie; a file that starts with another
        // type keeps its default facts.
        if (first) {
            facts.isMovie = type == "ftyp";
            first = false;
        }
        if (type != "moov" || !facts.isMovie) return;
        walk(start, end, [&](const std::string& t, std::uint64_t s, std::uint64_t e) {
            if (t == "mvhd") {
                auto b = readAt(s, std::min<std::uint64_t>(e - s, 32));
                if (b.size() < 20) return;
                // The first byte is the version. Version 0 has 4-byte dates, so scale and duration
                // sit at 12 and 16; version 1 has 8-byte dates and an 8-byte duration, which puts
                // them at 20 and 24.
                bool v1 = b[0] == 1;
                if (v1 && b.size() < 32) return;
                std::uint64_t scale = v1 ? be(&b[20], 4) : be(&b[12], 4);
                std::uint64_t dur = v1 ? be(&b[24], 8) : be(&b[16], 4);
                // A duration of 3000 at a scale of 600 units a second gives 5.0 seconds.
                if (scale > 0) facts.duration = static_cast<double>(dur) / static_cast<double>(scale);
            } else if (t == "trak" && facts.width == 0) {
                // Sound tracks carry a width of 0, so the search goes on with the next track until
                // one has a picture size.
                walk(s, e, [&](const std::string& tt, std::uint64_t ts, std::uint64_t te) {
                    if (tt != "tkhd") return;
                    auto b = readAt(ts, std::min<std::uint64_t>(te - ts, 96));
                    if (b.empty()) return;
                    // Width and height follow the matrix, at byte 76 in version 0 and at 88 in
                    // version 1, whose dates and duration are longer. The 96 bytes read above just
                    // cover the second case.
                    std::size_t at = b[0] == 1 ? 88 : 76;
                    if (b.size() < at + 8) return;
                    // The sizes are 16.16 fixed-point numbers: 0x07800000 shifted by 16 gives
                    // 1920.
                    facts.width = static_cast<int>(be(&b[at], 4) >> 16);
                    facts.height = static_cast<int>(be(&b[at + 4], 4) >> 16);
                });
            }
        });
    });
    return facts;
}

// The extension is tested first, in any case of letters, so other files are refused without being
// opened. The contents then have to begin as a movie does.
bool videoCompatible(const std::string& path) {
    std::string ext = upper(fs::path(path).extension().string());
    if (ext != ".MP4" && ext != ".MOV" && ext != ".M4V") return false;
    return readMovieFacts(path).isMovie;
}

}  // namespace

// The state behind a library. The index and the settable answers are used under the mutex; the
// folder does not change after construction, and the queue is used without the lock.
struct PhotoLibrary::Impl {
    std::string folder;
    mutable std::mutex mutex;
    // Null when the index could not be opened; checkAccess() reports that as an error, so the
    // inserts after it can rely on an open database.
    sqlite3* db = nullptr;
    // What the user is taken to answer at the first access; checkAccess() stores it as the status.
    PhotoAuthorizationStatus answer = PhotoAuthorizationStatus::Authorized;
    bool refusesOlderAlbums = false;
    bool deletionAnswer = true;
    // Used up by the next insertAsset(), which fails with it once.
    std::optional<Error> nextWriteError;
    VideoFrameProvider frameProvider;
    std::unique_ptr<SerialQueue> queue;
    // Expires with the library: an answer to its question that comes later is dropped.
    std::shared_ptr<void> alive = std::make_shared<int>(0);

    explicit Impl(std::string f) : folder(std::move(f)) {
        std::error_code ec;
        fs::create_directories(fs::path(folder) / "DCIM", ec);
        std::string dbPath = (fs::path(folder) / "library.sqlite").string();
        if (sqlite3_open(dbPath.c_str(), &db) != SQLITE_OK) {
            Log::write("photo library: cannot open " + dbPath + ": " + sqlite3_errmsg(db));
            // sqlite3_open hands out a handle even when it fails. It is needed for the message
            // above and has to be closed all the same.
            sqlite3_close(db);
            db = nullptr;
        } else {
            // File paths are kept relative to the folder. The growing position gives the order
            // inside an album, and the UNIQUE pair keeps an item from being in one album twice. IF
            // NOT EXISTS lets an existing library open unchanged.
            const char* schema =
                "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT);"
                "CREATE TABLE IF NOT EXISTS assets(id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE,"
                " file_name TEXT, file_path TEXT, ext TEXT, media_type INTEGER, created_ms INTEGER,"
                " duration REAL, width INTEGER, height INTEGER, size INTEGER, metadata TEXT);"
                "CREATE TABLE IF NOT EXISTS albums(id INTEGER PRIMARY KEY AUTOINCREMENT, uuid TEXT UNIQUE,"
                " name TEXT);"
                "CREATE TABLE IF NOT EXISTS album_assets(position INTEGER PRIMARY KEY AUTOINCREMENT,"
                " album_id INTEGER, asset_id INTEGER, UNIQUE(album_id, asset_id));";
            char* err = nullptr;
            if (sqlite3_exec(db, schema, nullptr, nullptr, &err) != SQLITE_OK) {
                Log::write(std::string("photo library: schema: ") + (err ? err : "?"));
                sqlite3_free(err);
            }
        }
        queue = std::make_unique<SerialQueue>("photo-library");
    }

    ~Impl() {
        queue.reset();  // finishes what was asked, before the index closes
        if (db) sqlite3_close(db);
    }

    // --- under mutex ---
    std::string setting(const std::string& key) const {
        // A missing key and an empty value both read as "", and callers treat them alike.
        if (!db) return {};
        Statement s(db, "SELECT value FROM settings WHERE key = ?");
        s.bind(1, key);
        return s.step() ? s.text(0) : std::string();
    }
    void setSetting(const std::string& key, const std::string& value) {
        if (!db) return;
        Statement s(db, "INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)");
        s.bind(1, key).bind(2, value).exec();
    }
    PhotoAuthorizationStatus status() const {
        std::string v = setting("authorization");
        if (v.empty()) return PhotoAuthorizationStatus::NotDetermined;
        int n = std::atoi(v.c_str());
        // A stored number outside 0 to 3, such as 7, counts as not determined and leads to a new
        // question.
        return n >= 0 && n <= 3 ? static_cast<PhotoAuthorizationStatus>(n) : PhotoAuthorizationStatus::NotDetermined;
    }
    void setStatus(PhotoAuthorizationStatus s) { setSetting("authorization", std::to_string(static_cast<int>(s))); }

    // The first access while not determined asks the user; restricted or denied fail.
    std::optional<Error> checkAccess() {
        // Call with the mutex held, before touching items or albums. The answer is stored, so
        // later calls find a determined status and do not ask again. An empty result means that
        // access is granted and the index is open.
        auto s = status();
        if (s == PhotoAuthorizationStatus::NotDetermined) {
            s = answer;
            setStatus(s);
            Journal::record(kLibraryService, "authorization-prompt", {{"answer", static_cast<int>(s)}});
        }
        if (!db) return Error{kErrorDomain, kErrorWriteFailed, "The photo library cannot be opened"};
        if (s == PhotoAuthorizationStatus::Restricted)
            return Error{kErrorDomain, kErrorAccessGloballyDenied, "Global denied access"};
        if (s == PhotoAuthorizationStatus::Denied)
            return Error{kErrorDomain, kErrorAccessUserDenied, "User denied access"};
        return std::nullopt;
    }

    PhotoAsset assetFromRow(const Statement& s) const {
        PhotoAsset a;
        std::string uuid = s.text(0);
        // The longer identifier is for callers to show or compare; lookups here go by the plain
        // UUID in the URL.
        a.localIdentifier = uuid + "/L0/001";
        std::string ext = s.text(3);
        a.url = "assets-library://asset/asset." + ext + "?id=" + uuid + "&ext=" + ext;
        a.fileName = s.text(1);
        // The stored path is relative, so the full one follows the folder the library was opened
        // with.
        a.filePath = (fs::path(folder) / s.text(2)).string();
        a.mediaType = static_cast<PhotoMediaType>(s.integer(4));
        a.creationDate = SystemTime(std::chrono::milliseconds(s.integer(5)));
        a.duration = s.real(6);
        a.pixelWidth = static_cast<int>(s.integer(7));
        a.pixelHeight = static_cast<int>(s.integer(8));
        a.size = s.integer(9);
        std::string meta = s.text(10);
        // Empty text stands for no metadata. Text that does not parse becomes null too, rather
        // than making the whole item unreadable.
        a.metadata = meta.empty() ? nlohmann::json() : nlohmann::json::parse(meta, nullptr, false);
        if (a.metadata.is_discarded()) a.metadata = nullptr;
        return a;
    }
    // assetFromRow() reads these columns by position, so a change of order or a new column must be
    // made in both places. A query that uses them has to name the assets table "a".
    static constexpr const char* kAssetColumns =
        "a.uuid, a.file_name, a.file_path, a.ext, a.media_type, a.created_ms, a.duration, a.width, a.height,"
        " a.size, a.metadata";

    std::optional<PhotoAsset> assetByUuid(const std::string& uuid) const {
        // An empty identifier comes from a URL without "id=" and needs no query.
        if (!db || uuid.empty()) return std::nullopt;
        std::string sql = std::string("SELECT ") + kAssetColumns + " FROM assets a WHERE a.uuid = ?";
        Statement s(db, sql.c_str());
        s.bind(1, uuid);
        if (!s.step()) return std::nullopt;
        return assetFromRow(s);
    }

    std::vector<PhotoAlbum> albums() const {
        std::vector<PhotoAlbum> out;
        if (!db) return out;
        // The count is a subquery rather than a join, so an album without items is listed too,
        // with 0. Albums come in the order they were made.
        Statement s(db,
                    "SELECT al.uuid, al.name, (SELECT COUNT(*) FROM album_assets aa WHERE aa.album_id = al.id)"
                    " FROM albums al ORDER BY al.id");
        while (s.step()) {
            PhotoAlbum a;
            a.identifier = s.text(0);
            a.name = s.text(1);
            a.url = "assets-library://group/?id=" + a.identifier;
            a.count = static_cast<std::size_t>(s.integer(2));
            out.push_back(std::move(a));
        }
        return out;
    }

    // Makes the album without looking for one of the same name; addAlbum() does that check itself,
    // and createAlbum() allows duplicates. Needs an open index.
    PhotoAlbum insertAlbum(const std::string& name) {
        PhotoAlbum a;
        a.identifier = makeUuid();
        a.name = name;
        a.url = "assets-library://group/?id=" + a.identifier;
        Statement s(db, "INSERT INTO albums(uuid, name) VALUES(?, ?)");
        s.bind(1, a.identifier).bind(2, name).exec();
        return a;
    }

    // Stores bytes as a new item; answers its URL or the write's error.
    std::variant<std::string, Error> insertAsset(const Data& bytes, const std::string& ext, PhotoMediaType type,
                                                 int width, int height, double duration,
                                                 const nlohmann::json& metadata) {
        // Wraps the bytes in a place function, so images and videos share the numbering, indexing
        // and cleaning up below.
        return insertAsset([&](const std::string& target) { return writeFileAtomically(target, bytes); },
                           std::int64_t(bytes.size()), ext, type, width, height, duration, metadata);
    }

    // `place` puts the item's bytes at the path it is given (true when it did).
    std::variant<std::string, Error> insertAsset(const std::function<bool(const std::string&)>& place, std::int64_t size,
                                                 const std::string& ext, PhotoMediaType type, int width, int height,
                                                 double duration, const nlohmann::json& metadata) {
        // Comes before the numbering, so a prepared failure uses up no file number.
        if (nextWriteError) {
            Error e = *nextWriteError;
            nextWriteError.reset();
            return e;
        }
        // A new library has no stored number, which reads as 0 and becomes 1: the first item is
        // "IMG_0001" and 2 is stored. The counter moves on before the file is written, so a failed
        // write leaves a gap instead of a name used twice.
        std::int64_t number = std::atoll(setting("next_number").c_str());
        if (number <= 0) number = 1;
        setSetting("next_number", std::to_string(number + 1));
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04lld.%s", static_cast<long long>(number), ext.c_str());
        std::string rel = std::string("DCIM/") + name;
        std::string uuid = makeUuid();
        // The file is placed before the row is inserted, so the index does not point to an item
        // that was never written.
        if (!place((fs::path(folder) / rel).string()))
            return Error{kErrorDomain, kErrorWriteFailed, "The item could not be written"};
        Statement s(db,
                    "INSERT INTO assets(uuid, file_name, file_path, ext, media_type, created_ms, duration, width,"
                    " height, size, metadata) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
        s.bind(1, uuid).bind(2, std::string(name)).bind(3, rel).bind(4, ext);
        s.bind(5, static_cast<std::int64_t>(type)).bind(6, toMillis(WallClock::now())).bind(7, duration);
        s.bind(8, static_cast<std::int64_t>(width)).bind(9, static_cast<std::int64_t>(height));
        s.bind(10, size);
        // No metadata is stored as empty text, which assetFromRow() turns back into null.
        s.bind(11, metadata.is_null() ? std::string() : metadata.dump());
        if (!s.exec()) {
            std::error_code ec;
            // Without a row nothing would refer to the file, so it is taken away again.
            fs::remove(fs::path(folder) / rel, ec);
            return Error{kErrorDomain, kErrorWriteFailed, "The item could not be indexed"};
        }
        // The same form as in assetFromRow(); idFromURL() depends on the "id=" part of both.
        return "assets-library://asset/asset." + ext + "?id=" + uuid + "&ext=" + ext;
    }

    void async(std::function<void()> fn) { queue->async(std::move(fn)); }

    // On the library's queue, once the user answered the deletion question: removes the items
    // and their files, or reports the refusal.
    void finishDeletion(bool confirmed, const std::vector<PhotoAsset>& assets, const ChangeBlock& completion);
};

namespace {
void postChanged() {
    // Goes through the main loop, as the callers may be on the library's queue. They call it after
    // releasing the mutex, so observers can use the library.
    RunLoop::main().post([] { NotificationCenter::defaultCenter().post(PhotoLibrary::kChangedNotification); });
}
template <typename F>
void onMainLoop(F fn) {
    RunLoop::main().post(std::move(fn));
}

// The question the phone shows before a deletion, in the phone's language: its title names the
// app and what goes, and "Delete" is the destructive answer.
SystemQuestion deletionQuestion(const std::vector<PhotoAsset>& assets) {
    const auto videos = std::count_if(assets.begin(), assets.end(),
                                      [](const PhotoAsset& a) { return a.mediaType == PhotoMediaType::Video; });
    const bool allVideos = videos == std::ssize(assets), noVideos = videos == 0;
    const char* key = nullptr;
    // One item is named as video or photo. Several are named by kind when they are alike: three
    // videos are "videos", while two videos and a photo are "items".
    if (assets.size() == 1)
        key = allVideos ? "ui_library_delete_video" : "ui_library_delete_photo";
    else
        key = allVideos  ? "ui_library_delete_videos"
              : noVideos ? "ui_library_delete_photos"
                         : "ui_library_delete_items";
    const std::string name = Bundle::displayName();
    // An app without a display name is called by a general phrase instead.
    const std::string app = name.empty() ? Localization::string("ui_library_this_app")
                                         : Strings::replaceAll(Localization::string("ui_library_app_name"), "%@", name);
    // The name goes in last, so a "%d" in it stays as it is.
    std::string title = Strings::replaceAll(Localization::string(key), "%d", std::to_string(assets.size()));
    title = Strings::replaceAll(title, "%@", app);
    SystemQuestion question{title, "", Localization::string("ui_library_dont_allow"),
                            Localization::string("ui_library_delete")};
    question.confirmIsDestructive = true;
    return question;
}
}  // namespace

// A refusal sets the error before the loop, which then ends at its first pass, so nothing is
// removed.
void PhotoLibrary::Impl::finishDeletion(bool confirmed, const std::vector<PhotoAsset>& assets,
                                        const ChangeBlock& completion) {
    std::optional<Error> err;
    bool changed = false;
    {
        std::lock_guard lock(mutex);
        Journal::record(kLibraryService, "delete-confirmation", {{"confirmed", confirmed}});
        if (!confirmed) err = Error{kPhotosErrorDomain, kErrorUserCancelled, "The user cancelled"};
        for (const auto& a : assets) {
            if (err) break;
            const std::string uuid = idFromURL(a.url);
            auto stored = assetByUuid(uuid);
            // An item that is no longer in the index is passed over and is not an error; the
            // others still go.
            if (!stored) continue;
            // The album links go first, because their query finds the item's number through the
            // row that is deleted next.
            Statement m(db, "DELETE FROM album_assets WHERE asset_id IN (SELECT id FROM assets WHERE uuid = ?)");
            m.bind(1, uuid).exec();
            Statement d(db, "DELETE FROM assets WHERE uuid = ?");
            d.bind(1, uuid).exec();
            std::error_code ec;
            fs::remove(stored->filePath, ec);
            changed = true;
        }
    }
    // No notice goes out when nothing was removed, though the completion still reports success if
    // the user agreed.
    if (changed) postChanged();
    if (completion) completion(!err, err);
}

PhotoLibrary& PhotoLibrary::shared() {
    // The shared library's queue finishes what was asked and ends at the process's orderly end,
    // not in static destruction.
    static const bool registered = [] {
        // A local static is initialised once, even with several threads, so the hook is added a
        // single time however often shared() is called.
        Shutdown::atShutdown("photo library", [] {
            if (auto library = sharedSlot<PhotoLibrary>().peek()) library->impl_->queue->stop();
        });
        return true;
    }();
    (void)registered;
    return *sharedSlot<PhotoLibrary>().get([] { return std::make_shared<PhotoLibrary>((fs::path(Home::root()) / "Media" / "PhotoLibrary").string()); });
}

void PhotoLibrary::resetShared() {
    sharedSlot<PhotoLibrary>().reset();
}

PhotoLibrary::PhotoLibrary(const std::string& folder) : impl_(std::make_unique<Impl>(folder)) {}
// Defined here, where Impl is complete, as unique_ptr needs to delete it. Impl's destructor
// finishes the queued work first.
PhotoLibrary::~PhotoLibrary() = default;

const std::string& PhotoLibrary::folder() const { return impl_->folder; }

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() const {
    // Only reads the stored status; unlike the access check, it does not ask.
    std::lock_guard lock(impl_->mutex);
    return impl_->status();
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
    std::lock_guard lock(impl_->mutex);
    impl_->setStatus(status);
}

void PhotoLibrary::setAuthorizationAnswer(PhotoAuthorizationStatus answer) {
    std::lock_guard lock(impl_->mutex);
    // An answer of "not determined" would be neither restricted nor denied and so would pass the
    // access check; it is taken as a refusal.
    impl_->answer = answer == PhotoAuthorizationStatus::NotDetermined ? PhotoAuthorizationStatus::Denied : answer;
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> completion) {
    Journal::record(kLibraryService, "request-authorization");
    // The work holds a plain pointer to Impl. That pointer stays good because Impl's destructor
    // lets the queue finish before the other members go.
    impl_->async([impl = impl_.get(), completion = std::move(completion)] {
        PhotoAuthorizationStatus s;
        {
            std::lock_guard lock(impl->mutex);
            // Called for its question alone. The error is left aside, since the status read next
            // tells the caller the outcome.
            impl->checkAccess();
            s = impl->status();
        }
        // Runs on the library's queue, not on the main loop, so the receiver has to change over
        // itself before it touches the interface.
        if (completion) completion(s);
    });
}

void PhotoLibrary::enumerateAlbums(AlbumsBlock completion) {
    Journal::record(kLibraryService, "enumerate-albums");
    impl_->async([impl = impl_.get(), completion = std::move(completion)] {
        std::vector<PhotoAlbum> list;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            // On an error the list stays empty, and the completion gets both.
            err = impl->checkAccess();
            if (!err) list = impl->albums();
        }
        if (completion) onMainLoop([completion, list = std::move(list), err] { completion(list, err); });
    });
}

void PhotoLibrary::addAlbum(const std::string& name, AlbumBlock completion) {
    Journal::record(kLibraryService, "add-album", {{"name", name}});
    impl_->async([impl = impl_.get(), name, completion = std::move(completion)] {
        std::optional<PhotoAlbum> made;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            // When the name exists already or creation is refused, the completion gets neither an
            // album nor an error, so callers must handle both being empty.
            if (!err && !impl->refusesOlderAlbums) {
                auto list = impl->albums();
                bool exists = std::any_of(list.begin(), list.end(), [&](const PhotoAlbum& a) { return a.name == name; });
                if (!exists) made = impl->insertAlbum(name);
            }
        }
        if (made) postChanged();
        if (completion) onMainLoop([completion, made, err] { completion(made, err); });
    });
}

void PhotoLibrary::writeImage(const Image& image, const nlohmann::json& metadata, AssetURLBlock completion) {
    Journal::record(kLibraryService, "write-image",
                    {{"width", image.pixelWidth()}, {"height", image.pixelHeight()}, {"metadata", metadata}});
    impl_->async([impl = impl_.get(), image, metadata, completion = std::move(completion)] {
        std::optional<std::string> url;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            // An access error comes first; the image is looked at only when access was granted.
            if (!err && image.isEmpty()) err = Error{kErrorDomain, kErrorWriteInvalidData, "Invalid image"};
            if (!err) {
                // The image is encoded again as JPEG, at quality 0.92, while its size in pixels is
                // recorded as it is.
                auto r = impl->insertAsset(image.jpegData(0.92), "JPG", PhotoMediaType::Image, image.pixelWidth(),
                                           image.pixelHeight(), 0, metadata);
                // The result holds either the new item's URL or the error, so exactly one of the
                // two reaches the completion.
                if (auto* u = std::get_if<std::string>(&r)) url = *u;
                else err = std::get<Error>(r);
            }
        }
        if (url) postChanged();
        if (completion) onMainLoop([completion, url, err] { completion(url, err); });
    });
}

void PhotoLibrary::writeImageData(const Data& bytes, const nlohmann::json& metadata, AssetURLBlock completion) {
    Journal::record(kLibraryService, "write-image-data", {{"bytes", bytes.size()}, {"metadata", metadata}});
    impl_->async([impl = impl_.get(), bytes, metadata, completion = std::move(completion)] {
        std::optional<std::string> url;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            auto format = Image::sniff(bytes);
            std::optional<Image> decoded;
            // Other formats are refused even if they could be decoded, because items are filed as
            // PNG or JPG below.
            if (!err && (format == Image::Format::JPEG || format == Image::Format::PNG)) decoded = Image::decode(bytes);
            if (!err && !decoded) err = Error{kErrorDomain, kErrorWriteInvalidData, "Invalid image data"};
            if (!err) {
                // The caller's bytes are stored unchanged; the decoded picture serves as the check
                // and gives the pixel size.
                auto r = impl->insertAsset(bytes, format == Image::Format::PNG ? "PNG" : "JPG", PhotoMediaType::Image,
                                           decoded->pixelWidth(), decoded->pixelHeight(), 0, metadata);
                if (auto* u = std::get_if<std::string>(&r)) url = *u;
                else err = std::get<Error>(r);
            }
        }
        if (url) postChanged();
        if (completion) onMainLoop([completion, url, err] { completion(url, err); });
    });
}

bool PhotoLibrary::isVideoCompatible(const std::string& path) const { return videoCompatible(path); }

// Works in three steps: access check under the lock, a long copy to a temporary file without it,
// and then a short locked step that renames the copy and indexes it. Other calls are thus not held
// up by the mutex while a large file is copied.
void PhotoLibrary::writeVideo(const std::string& path, AssetURLBlock completion) {
    Journal::record(kLibraryService, "write-video", {{"path", path}});
    impl_->async([impl = impl_.get(), path, completion = std::move(completion)] {
        std::optional<std::string> url;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
        }
        if (!err && !videoCompatible(path)) err = Error{kErrorDomain, kErrorWriteInvalidData, "Invalid video"};
        // Camera videos are several GiB: the file is copied in pieces into the library's folder
        // first, outside the lock, and only moved into place under it.
        const fs::path incoming = fs::path(impl->folder) / "DCIM" / (".incoming-" + makeUuid());
        std::int64_t size = 0;
        if (!err && !copyInPieces(path, incoming.string(), size))
            err = Error{kErrorDomain, kErrorWriteFailed, "The video cannot be read"};
        if (!err) {
            auto facts = readMovieFacts(path);
            // The extension passed videoCompatible(), so there is a dot to cut off: "clip.mov"
            // gives "MOV".
            std::string ext = upper(fs::path(path).extension().string().substr(1));
            std::lock_guard lock(impl->mutex);
            auto r = impl->insertAsset(
                [&](const std::string& target) {
                    std::error_code ec;
                    // Both names lie in the DCIM folder, so this is a plain rename and copies no
                    // bytes.
                    fs::rename(incoming, target, ec);
                    return !ec;
                },
                size, ext, PhotoMediaType::Video, facts.width, facts.height, facts.duration, nullptr);
            if (auto* u = std::get_if<std::string>(&r)) url = *u;
            else err = std::get<Error>(r);
        }
        std::error_code ec;
        // After a successful rename there is nothing left under this name; after a failure this
        // discards the copy. The error code is ignored for that reason.
        fs::remove(incoming, ec);
        if (url) postChanged();
        if (completion) onMainLoop([completion, url, err] { completion(url, err); });
    });
}

void PhotoLibrary::assetForURL(const std::string& url, AssetBlock completion) {
    // May ask for access like the other queued requests, but leaves no request entry in the
    // journal.
    impl_->async([impl = impl_.get(), url, completion = std::move(completion)] {
        std::optional<PhotoAsset> asset;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            // The phone answers no item and no error for a URL it does not know.
            if (!err) asset = impl->assetByUuid(idFromURL(url));
        }
        if (completion) onMainLoop([completion, asset, err] { completion(asset, err); });
    });
}

// Works on the caller's thread and answers directly, so it can wait for the mutex while the queue
// uses the library.
bool PhotoLibrary::addAsset(const std::string& albumIdentifier, const PhotoAsset& asset) {
    Journal::record(kLibraryService, "add-asset", {{"album", albumIdentifier}, {"asset", asset.url}});
    bool added = false;
    {
        std::lock_guard lock(impl_->mutex);
        // A returned error counts as true here, so this leaves when access is refused.
        if (impl_->checkAccess()) return false;
        // The select gives no row when the album or the item is unknown, and OR IGNORE passes over
        // a pair that is there already; both still count as a successful statement.
        Statement s(impl_->db,
                    "INSERT OR IGNORE INTO album_assets(album_id, asset_id)"
                    " SELECT al.id, a.id FROM albums al, assets a WHERE al.uuid = ? AND a.uuid = ?");
        s.bind(1, albumIdentifier).bind(2, idFromURL(asset.url));
        if (s.exec()) {
            // Since success of the insert does not tell whether the link exists, it is looked up.
            // Adding an item a second time therefore answers true as well.
            Statement c(impl_->db,
                        "SELECT COUNT(*) FROM album_assets aa JOIN albums al ON al.id = aa.album_id"
                        " JOIN assets a ON a.id = aa.asset_id WHERE al.uuid = ? AND a.uuid = ?");
            c.bind(1, albumIdentifier).bind(2, idFromURL(asset.url));
            added = c.step() && c.integer(0) > 0;
        }
    }
    if (added) postChanged();
    return added;
}

void PhotoLibrary::enumerateAssets(const std::string& albumIdentifier, AssetsBlock completion) {
    Journal::record(kLibraryService, "enumerate-assets", {{"album", albumIdentifier}});
    impl_->async([impl = impl_.get(), albumIdentifier, completion = std::move(completion)] {
        std::vector<PhotoAsset> list;
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            if (!err) {
                // Ordered by position, so items come in the order they were added to the album. An
                // unknown album gives an empty list and no error.
                std::string sql = std::string("SELECT ") + Impl::kAssetColumns +
                                  " FROM album_assets aa JOIN albums al ON al.id = aa.album_id"
                                  " JOIN assets a ON a.id = aa.asset_id WHERE al.uuid = ? ORDER BY aa.position";
                Statement s(impl->db, sql.c_str());
                s.bind(1, albumIdentifier);
                while (s.step()) list.push_back(impl->assetFromRow(s));
            }
        }
        if (completion) onMainLoop([completion, list = std::move(list), err] { completion(list, err); });
    });
}

// Unlike addAlbum(), this does not compare names or heed the refusal setting, so two albums may
// share a title. The completion runs on the library's queue.
void PhotoLibrary::createAlbum(const std::string& title, ChangeBlock completion) {
    Journal::record(kLibraryService, "create-album", {{"title", title}});
    impl_->async([impl = impl_.get(), title, completion = std::move(completion)] {
        std::optional<Error> err;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            if (!err) impl->insertAlbum(title);
        }
        if (!err) postChanged();
        if (completion) completion(!err, err);
    });
}

std::vector<PhotoAsset> PhotoLibrary::fetchAssets(const std::vector<std::string>& urls) const {
    std::vector<PhotoAsset> out;
    std::lock_guard lock(impl_->mutex);
    // Without a granted status the list is empty; this call neither asks nor reports an error.
    if (impl_->status() != PhotoAuthorizationStatus::Authorized) return out;
    for (const auto& url : urls) {
        // Unknown URLs are left out, so the result can be shorter than the request and must not be
        // matched to it by index.
        if (auto a = impl_->assetByUuid(idFromURL(url))) out.push_back(std::move(*a));
    }
    return out;
}

// Checks access on the queue, asks on the main loop and deletes on the queue again. The completion
// is called on the queue, with an error when access or the deletion was refused.
void PhotoLibrary::deleteAssets(const std::vector<PhotoAsset>& assets, ChangeBlock completion) {
    nlohmann::json urls = nlohmann::json::array();
    for (const auto& a : assets) urls.push_back(a.url);
    Journal::record(kLibraryService, "delete-request", {{"assets", urls}});
    // The weak pointer goes along because the steps on the main loop are not waited for when the
    // library is destroyed; there the plain Impl pointer may be used only while it has not
    // expired.
    impl_->async([impl = impl_.get(), alive = std::weak_ptr<void>(impl_->alive), assets,
                  completion = std::move(completion)] {
        std::optional<Error> err;
        bool answer = true;
        {
            std::lock_guard lock(impl->mutex);
            err = impl->checkAccess();
            // Read here under the lock and carried along, so the later steps need no lock for it.
            answer = impl->deletionAnswer;
        }
        if (err) {
            if (completion) completion(false, err);
            return;
        }
        // The library asks the user on the screen when it can, else takes its settable answer.
        if (!SystemPrompt::canAsk()) {
            impl->finishDeletion(answer, assets, completion);
            return;
        }
        RunLoop::main().post([impl, alive, assets, completion, answer] {
            if (alive.expired()) return;  // the library went away before it could ask
            auto finish = [impl, alive, assets, completion](bool confirmed) {
                // The user may answer long after the question was shown, so the library is tested
                // again before its queue is used.
                if (alive.expired()) return;
                impl->async([impl, confirmed, assets, completion] { impl->finishDeletion(confirmed, assets, completion); });
            };
            // When the question could not be put after all, the settable answer takes its place,
            // and the request still gets its completion.
            if (!SystemPrompt::ask(deletionQuestion(assets), finish)) finish(answer);
        });
    });
}

// For a photo this decodes the stored file, and gives nothing if that cannot be read. A video
// always yields a picture: a frame if one can be had, or else a plain grey one.
std::optional<Image> PhotoLibrary::fullResolutionImage(const PhotoAsset& asset) const {
    if (asset.mediaType == PhotoMediaType::Video) {
        VideoFrameProvider provider;
        {
            std::lock_guard lock(impl_->mutex);
            // Copied out so that the provider runs without the lock.
            provider = impl_->frameProvider;
        }
        // A provider that is set replaces the media engine entirely: if it gives no frame, the
        // grey picture follows and the engine is not tried.
        if (provider) {
            if (auto frame = provider(asset.filePath)) return frame;
        } else if (auto generator = AssetImageGenerator::create(asset.filePath)) {
            // The media engine's first picture of the video.
            if (auto frame = generator->copyFrameAtTime(0)) return frame;
        }
        // A video whose size is not known gets 640 by 360.
        Image grey(asset.pixelWidth > 0 ? asset.pixelWidth : 640, asset.pixelHeight > 0 ? asset.pixelHeight : 360);
        grey.fill({96, 96, 96, 255});
        return grey;
    }
    auto bytes = readFile(asset.filePath);
    if (!bytes) return std::nullopt;
    return Image::decode(*bytes);
}

std::optional<Image> PhotoLibrary::thumbnail(const PhotoAsset& asset, int side) const {
    if (side <= 0) return std::nullopt;
    auto full = fullResolutionImage(asset);
    if (!full || full->isEmpty()) return std::nullopt;
    int w = full->pixelWidth(), h = full->pixelHeight();
    int s = std::min(w, h);
    // Cuts the largest square from the middle before scaling, so nothing is distorted: 1920 by
    // 1080 gives a square of 1080 that starts at x = 420, y = 0.
    auto square = full->cropped(Rect((w - s) / 2.0, (h - s) / 2.0, s, s));
    if (!square) return std::nullopt;
    return square->resized(side, side);
}

std::optional<Image> PhotoLibrary::image(const PhotoAsset& asset, Size targetPixels) const {
    if (targetPixels.isEmpty()) return std::nullopt;
    auto full = fullResolutionImage(asset);
    if (!full || full->isEmpty()) return std::nullopt;
    // The smaller ratio makes the whole picture fit: 4000 by 3000 into 1000 by 1000 gives 0.25 and
    // so 1000 by 750.
    double k = std::min(targetPixels.width / full->pixelWidth(), targetPixels.height / full->pixelHeight());
    // Pictures that fit already are returned at their own size and not enlarged.
    if (k >= 1.0) return full;
    // Adding 0.5 rounds to the nearest pixel, and a very narrow picture keeps at least one.
    int w = std::max(1, static_cast<int>(full->pixelWidth() * k + 0.5));
    int h = std::max(1, static_cast<int>(full->pixelHeight() * k + 0.5));
    return full->resized(w, h);
}

void PhotoLibrary::setVideoFrameProvider(VideoFrameProvider provider) {
    std::lock_guard lock(impl_->mutex);
    impl_->frameProvider = std::move(provider);
}

void PhotoLibrary::setRefusesAlbumCreationInOlderInterface(bool refuses) {
    std::lock_guard lock(impl_->mutex);
    impl_->refusesOlderAlbums = refuses;
}

void PhotoLibrary::setDeletionAnswer(bool confirm) {
    std::lock_guard lock(impl_->mutex);
    impl_->deletionAnswer = confirm;
}

void PhotoLibrary::failNextWrite(Error error) {
    std::lock_guard lock(impl_->mutex);
    // Holds until the next item is actually inserted; a write that is refused earlier, for invalid
    // data for example, does not use it up.
    impl_->nextWriteError = std::move(error);
}

// Waits for the queue only. Completions handed to the main loop may still be waiting there.
void PhotoLibrary::waitIdle() { impl_->queue->waitIdle(); }

}  // namespace platform
