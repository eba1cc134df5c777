#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "album/KSCarCameraVideo.h"

// The catalogue of the files on the camera's memory card: it turns the camera's file list
// (3015, as the command client delivers it: name -> {NAME, FPATH, SIZE, TIME, TIMECODE, ATTR})
// into records, sorts them into loop videos (grouped by day), emergency videos, parking
// videos, photos and other files, and writes their dates for display. Main thread only, but
// for readFileList.
//
// A card's list runs to thousands of records: the command client reads it off the main thread
// (installCommandClientHook), where this catalogue's records are made too; the main thread
// then only writes the dates for display and takes the records in.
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

    static constexpr const char* kBaseUrl = "http://192.168.1.254";
    static constexpr const char* kThumbnailSuffix = "?custom=1&cmd=4001";
    static constexpr const char* kDownloadFolder = "WrenFileDown";
    static constexpr const char* kLoopVideoKey = "album_file_key_loopVideo";
    static constexpr const char* kEmergencyVideoKey = "album_file_key_emergencyVideo";
    static constexpr const char* kParkingVideoKey = "album_file_key_parkingVideo";
    static constexpr const char* kImageKey = "album_file_key_image";
    static constexpr const char* kUnknownKey = "album_file_key_unknown";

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

    static KSAlbumFileManger& shareFileManager();
    // Tests: the next use makes a new catalogue.
    static void resetShared();
    // Lets the command client read the camera's file list into records on its parse thread;
    // the catalogue takes them when that very list is added. The album's root installs it.
    static void installCommandClientHook();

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
    static Video makeRecord(const nlohmann::json& record, const std::string& downloadFolder);

    // Records read off the main thread for the list at `list`, while the client delivers it.
    struct ReadAhead {
        const nlohmann::json* list = nullptr;
        FileRecords records;
    };
    std::optional<ReadAhead> readAhead_;
    bool present_ = false;
    DayGroups loop_;
    VideoList emergency_, parking_, image_, unknown_;
};
