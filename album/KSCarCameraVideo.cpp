#include "album/KSCarCameraVideo.h"

#include "foundation/KSFileUtil.h"

void KSCarCameraVideo::setVideoName(const std::string& name) { setVideoName(name, getFilePath("WrenFileDown")); }

void KSCarCameraVideo::setVideoName(const std::string& name, const std::string& downloadFolder) {
    videoName_ = name;
    videoSavePath_ = downloadFolder + "/" + localFileName(name);
}

std::string KSCarCameraVideo::getFilePath(const std::string& name) const { return KSFileUtil::getFilePath(name); }

std::string KSCarCameraVideo::localFileName(const std::string& name) {
    if (name.empty()) return "_";
    if (name == "." || name == "..") return "_" + name;
    std::string out = name;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f) c = '_';
    }
    return out;
}
