#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "album/KSCarCameraVideo.h"
#include "platform/net/XmlParser.h"

// The catalogue of the files on the camera's memory card: it turns the camera's file list
// (3015, as the command client delivers it: name -> {NAME, FPATH, SIZE, TIME, TIMECODE, ATTR})
// into records, sorts them into loop videos (grouped by day), emergency videos, parking
// videos, photos and other files, and writes their dates for display. Main thread only, but
// for readFileList and FileListReader.
//
// A card's list runs to thousands of records: requestFileList has the command client read the
// answer off the main thread with a FileListReader, which makes this catalogue's records
// straight from the XML; the main thread then only writes the dates for display, takes the
// records in and posts kFileListDidChangeNotification, which the album's pages observe.
//
// Records the album could not use safely are skipped with a log line: a path that would not
// stay on the camera's address, a time stamp without a date of three parts or a time.
// "Today", "yesterday" and "the day before" compare the camera's date with the phone's local
// date (the camera's clock is set from the phone's local time).

class KSAlbumFileManger {
public:
    using Video = std::shared_ptr<KSCarCameraVideo>;
    using VideoList = std::vector<Video>;
    // Day-group text -> loop videos of that day, newest first.
    using DayGroups = std::map<std::string, VideoList>;

    static constexpr const char* kThumbnailSuffix = "?custom=1&cmd=4001";
    static constexpr const char* kDownloadFolder = "WrenFileDown";
    static constexpr const char* kLoopVideoKey = "album_file_key_loopVideo";
    static constexpr const char* kEmergencyVideoKey = "album_file_key_emergencyVideo";
    static constexpr const char* kParkingVideoKey = "album_file_key_parkingVideo";
    static constexpr const char* kImageKey = "album_file_key_image";
    static constexpr const char* kUnknownKey = "album_file_key_unknown";
    // Posted on the main thread when a file list from the camera arrived (no object); the
    // catalogue holds it when the phone was still on the camera's Wi-Fi.
    static constexpr const char* kFileListDidChangeNotification = "album_file_list_did_change";

    // A file list read into records and sorted, before the dates are written for display
    // (which needs the main thread's language and clock): the records' videoDate is still the
    // camera's "yyyy/MM/dd".
    struct FileRecords {
        // Loop videos of one camera date, newest first, with each one's place in the list.
        struct Day {
            VideoList videos;
            std::vector<std::size_t> places;
        };
        std::map<std::string, Day> loopDays;
        VideoList emergency, parking, image, unknown;
    };

    // The fields of one record of the camera's file list that the album reads, as views of texts
    // the caller holds while the record is made.
    struct FileFields {
        std::string_view name, fpath, size, time, timecode, attr;
    };

    // Reads the camera's file list (3015) into records as its XML events come, on the command
    // client's parse thread, with the delegate path's rules: a record's fields are the texts of
    // the elements that hold no elements, a record ends where the next <File> (or <Cmd>) starts
    // and is keyed by its Cmd, else its NAME (the last of a key wins, keys in their order); the
    // result is nothing when the answer is no file list (its last record has no NAME and its
    // last element opened is not LIST).
    class FileListReader : public platform::XmlParserDelegate {
    public:
        using Result = std::optional<FileRecords>;
        explicit FileListReader(std::string downloadFolder) : downloadFolder_(std::move(downloadFolder)) {}
        void parserDidStartDocument(platform::XmlParser&) override;
        void didStartElement(platform::XmlParser&, const std::string& name,
                             const std::map<std::string, std::string>& attributes) override;
        void foundCharacters(platform::XmlParser&, const std::string& text) override;
        void didEndElement(platform::XmlParser&, const std::string& name) override;
        void parserDidEndDocument(platform::XmlParser&) override;
        // True once a whole document was read.
        bool finished() const { return finished_; }
        // The records read, handed over once.
        Result result();

    private:
        // The fields a record can hold, Cmd among them (a key only).
        enum Field : std::uint8_t { Name, Fpath, Size, Time, Timecode, Attr, Cmd, Other };
        // A record's texts are kept in texts_, the whole list's in one buffer (a card's list
        // runs to ten thousand records: a few allocations in all rather than some per record).
        struct Record {
            std::uint32_t at[Other] = {};
            std::uint32_t size[Other] = {};
            std::uint32_t order = 0;   // the record's place in the answer
            std::uint8_t present = 0;  // a bit per Field
            bool has(Field f) const { return present & (1u << f); }
        };
        struct Open {
            Field field;
            std::string text;
            bool hasChildren = false;
        };
        std::string_view text(const Record& r, Field f) const { return {texts_.data() + r.at[f], r.size[f]}; }
        std::string_view key(const Record& r) const { return text(r, r.has(Cmd) ? Cmd : Name); }
        void storeRecord();

        std::string downloadFolder_;
        Record record_;
        std::vector<Open> open_;
        std::size_t depth_ = 0;
        std::string texts_;
        std::vector<Record> records_;
        bool list_ = false;
        bool finished_ = false;
    };

    static KSAlbumFileManger& shareFileManager();
    // Tests: the next use makes a new catalogue.
    static void resetShared();
    // Asks the camera for its file list (3015) on the command client's reader path: the list is
    // read off the main thread and taken by takeFileList. Failures reach the client's data
    // source and delegate.
    static void requestFileList();
    // A list read off the main thread arrived: replaces the catalogue with it while the phone is
    // on the camera's Wi-Fi, then posts kFileListDidChangeNotification. Nothing: no file list.
    void takeFileList(std::optional<FileRecords> records);

    // Replaces the whole catalogue with the records of a file list.
    void addCarCameraFileWithDictionary(const nlohmann::json& fileList);
    // Thread-safe. Reads a file list into records saving into downloadFolder.
    static FileRecords readFileList(const nlohmann::json& fileList, const std::string& downloadFolder);
    // Replaces the whole catalogue with records read before, writing their dates for display.
    void addFileRecords(FileRecords records);
    // The day groups themselves (callers may change them), or nothing while empty.
    DayGroups* loopVideoFile();
    // New lists sorted by videoName descending, or nothing while the catalogue is empty.
    std::optional<VideoList> emergencyVideoFile() const;
    std::optional<VideoList> parkingVideoFile() const;
    std::optional<VideoList> imageFile() const;
    std::optional<VideoList> unknownFile() const;
    // Every record of the catalogue, in no set order; empty while the catalogue is.
    VideoList allFiles() const;
    // True once a file list was added and until removeAllObject.
    bool hasFiles() const { return present_; }
    void removeAllObject();
    // Takes a record out (after the camera deleted it); a loop video's empty day goes too.
    void removeAnObject(const Video& video);

    // One record of the list; nothing (and a log line) for a record the album cannot use.
    Video carCameraFileWithDictionary(const nlohmann::json& record) const;
    // "yyyy/MM/dd" for display: with the weekday mark "<weekday> <date>", else today,
    // yesterday, the day before (Chinese only) or the date.
    std::string videoDateWithVideoDate(const std::string& date, bool apppendingWeekMark) const;
    std::optional<std::string> weekMarkAppendingWithYear(const std::string& year, const std::string& month,
                                                         const std::string& day) const;
    std::string videoSubTimeWithVideoSubTime(const std::string& time) const;
    std::int64_t getMediaTypeFromFilePath(const std::string& path) const;

private:
    static Video makeRecord(const FileFields& record, const std::string& downloadFolder);
    // Sorts records made in the list's order into the catalogue's groups.
    static FileRecords sortFileRecords(std::vector<Video> videos);

    bool present_ = false;
    DayGroups loop_;
    VideoList emergency_, parking_, image_, unknown_;
};
