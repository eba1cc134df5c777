#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The record of one file on the camera's memory card, made by the file catalogue from one
// entry of the camera's file list (on the thread that reads the list, which hands it over
// whole). Main thread only once listed.
//
// The camera's name stays as the camera gives it (`videoName`, shown and used as the list's
// key); the local download file is made from a safe form of it, so no camera name can point
// outside the download folder.
class KSCarCameraVideo {
public:
    // The camera's name (NAME). Setting it also sets videoSavePath: the caches folder
    // "WrenFileDown", "/", and the camera path (originalPath, set first) made into one file name
    // (see localFileNameForCameraPath), or, for a record without a camera path, the name made
    // safe (see localFileName). Files of one name in two camera folders never share a download.
    const std::string& videoName() const { return videoName_; }
    void setVideoName(const std::string& name);
    // The same with the download folder's path already known (a whole list at once).
    void setVideoName(std::string_view name, const std::string& downloadFolder);
    // The file's plain HTTP address on the camera ("http://192.168.1.254/CARDV/MOVIE/x.MP4").
    const std::string& videoPath() const { return videoPath_; }
    void setVideoPath(std::string v) { videoPath_ = std::move(v); }
    // The camera's own path (FPATH, backslashes and all): what 4003/4009 send back, and what
    // identifies a file among the finished downloads.
    const std::string& originalPath() const { return originalPath_; }
    void setOriginalPath(std::string v) { originalPath_ = std::move(v); }
    // Download and playback address, percent-escaped.
    const std::string& videoUrl() const { return videoUrl_; }
    void setVideoUrl(std::string v) { videoUrl_ = std::move(v); }
    // The thumbnail's address: the escaped address followed by "?custom=1&cmd=4001".
    const std::string& videoThumbnailUrl() const { return videoThumbnailUrl_; }
    void setVideoThumbnailUrl(std::string v) { videoThumbnailUrl_ = std::move(v); }
    const std::string& videoScreennailUrl() const { return videoScreennailUrl_; }
    void setVideoScreennailUrl(std::string v) { videoScreennailUrl_ = std::move(v); }
    // SIZE as the camera writes it (bytes).
    const std::string& videoSize() const { return videoSize_; }
    void setVideoSize(std::string v) { videoSize_ = std::move(v); }
    const std::string& videoTimeCode() const { return videoTimeCode_; }
    void setVideoTimeCode(std::string v) { videoTimeCode_ = std::move(v); }
    // The camera's time stamp "yyyy/MM/dd HH:mm:ss"; a sort key.
    const std::string& videoTime() const { return videoTime_; }
    void setVideoTime(std::string v) { videoTime_ = std::move(v); }
    const std::string& videoAttr() const { return videoAttr_; }
    void setVideoAttr(std::string v) { videoAttr_ = std::move(v); }
    // 0 loop video, 1 photo, 2 parking video (never made), 3 emergency video, 4 other file.
    std::int64_t mediaType() const { return mediaType_; }
    void setMediaType(std::int64_t v) { mediaType_ = v; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool v) { isSelected_ = v; }
    // The date for display (rewritten by the catalogue) and the time, "HH:mm" once listed.
    const std::string& videoDate() const { return videoDate_; }
    void setVideoDate(std::string v) { videoDate_ = std::move(v); }
    const std::string& videoSubTime() const { return videoSubTime_; }
    void setVideoSubTime(std::string v) { videoSubTime_ = std::move(v); }
    // The local download file.
    const std::string& videoSavePath() const { return videoSavePath_; }
    void setVideoSavePath(std::string v) { videoSavePath_ = std::move(v); }
    // "yyyy/MM/dd HH:mm:ss" as the camera wrote it, before any rewriting; a sort key.
    const std::string& videoDisplayTime() const { return videoDisplayTime_; }
    void setVideoDisplayTime(std::string v) { videoDisplayTime_ = std::move(v); }
    std::int64_t loadedBytes() const { return loadedBytes_; }
    void setLoadedBytes(std::int64_t v) { loadedBytes_ = v; }

    // A camera path as one local file name that no other camera path gives: "%", ":", "/", "\",
    // control bytes and bytes above ASCII are percent-escaped (so the extension stays), and a
    // name too long for the file system becomes "%MD5-" with the path's digest and extension.
    // "A:\CARDV\EMR\a.MP4" gives "A%3A%5CCARDV%5CEMR%5Ca.MP4".
    static std::string localFileNameForCameraPath(const std::string& cameraPath);
    // Whether a download file's name is one localFileNameForCameraPath gives: a camera path
    // always holds a separator, which it escapes ("%5C", "%2F"), and a long one is "%MD5-...".
    // Earlier versions named downloads by the file's NAME, which holds none.
    static bool isCameraPathFileName(std::string_view name);

    // The path of the folder `name` in the app's caches directory, created when missing.
    std::string getFilePath(const std::string& name) const;

    // A camera name as a local file name: "/", "\" and control bytes become "_"; "", "." and
    // ".." become "_", "_." and "_.."; every other name stays as it is (so a partial download
    // of it is found again).
    static std::string localFileName(const std::string& name);

private:
    std::string videoName_, videoPath_, originalPath_, videoUrl_, videoThumbnailUrl_, videoScreennailUrl_;
    std::string videoSize_, videoTimeCode_, videoTime_, videoAttr_;
    std::int64_t mediaType_ = 0;
    bool isSelected_ = false;
    std::string videoDate_, videoSubTime_, videoSavePath_, videoDisplayTime_;
    std::int64_t loadedBytes_ = 0;
};
