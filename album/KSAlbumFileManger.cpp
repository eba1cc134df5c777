#include "album/KSAlbumFileManger.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdint>

#include "foundation/JJLogFile.h"
#include "foundation/KSFileUtil.h"
#include "foundation/KSSystemInfoUtil.h"
#include "link/KSCarCameraCmdAppending.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "platform/NotificationCenter.h"
#include "platform/Bundle.h"
#include "platform/Locale.h"
#include "platform/Strings.h"
#include "platform/PercentEncoding.h"
#include "platform/services/SharedSlot.h"

namespace {

std::string text(const std::string& key) { return platform::Localization::string(key); }

// "%@" in order, or "%1$@" by position, filled with the arguments.
std::string fill(const std::string& format, const std::vector<std::string>& args) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (next < args.size()) out += args[next];
                ++next;
                ++i;
                continue;
            }
            if (std::isdigit(static_cast<unsigned char>(format[i + 1])) && i + 3 < format.size() &&
                format[i + 2] == '$' && format[i + 3] == '@') {
                const std::size_t at = std::size_t(format[i + 1] - '1');
                if (at < args.size()) out += args[at];
                i += 3;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// The integer at the start of a text, as the phone's intValue reads it (0 when none).
long long intValue(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        v = v * 10 + (s[i] - '0');
        if (v > 100000000) break;  // far beyond any calendar year
    }
    return negative ? -v : v;
}

// Days since 1970-01-01 of a Gregorian date; months and days out of range roll over.
long long daysFromCivil(long long y, long long m, long long d) {
    y += (m - 1) >= 0 ? (m - 1) / 12 : -((12 - m) / 12);
    m = ((m - 1) % 12 + 12) % 12 + 1;
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (d - 1);
}

// ASCII letters only (the words looked for are ASCII): std::tolower asks the locale for every byte.
bool containsNoCase(std::string_view text, std::string_view word) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    auto it = std::search(text.begin(), text.end(), word.begin(), word.end(),
                          [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

std::string field(const nlohmann::json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

// A dictionary record's texts, held while a record is made of them.
struct JsonRecord {
    explicit JsonRecord(const nlohmann::json& record)
        : name(field(record, "NAME")), fpath(field(record, "FPATH")), size(field(record, "SIZE")),
          time(field(record, "TIME")), timecode(field(record, "TIMECODE")), attr(field(record, "ATTR")) {}
    KSAlbumFileManger::FileFields fields() const { return {name, fpath, size, time, timecode, attr}; }
    std::string name, fpath, size, time, timecode, attr;
};

std::int64_t mediaTypeOf(std::string_view path) {
    if (containsNoCase(path, "EMR")) return 3;
    if (containsNoCase(path, "Photo")) return 1;
    if (containsNoCase(path, "Movie")) return 0;
    return 4;
}

// "HH:mm" of a time "HH:mm:ss".
std::string subTimeOf(const std::string& time) { return time.substr(0, std::min<std::size_t>(5, time.size())); }

// A day's loop videos newest first; equal times keep their order.
void sortNewestFirst(std::vector<std::pair<std::size_t, KSAlbumFileManger::Video>>& list) {
    // A camera lists a day's files oldest first: times that strictly rise are only turned round
    // (no two equal, so the order is the stable sort's).
    const auto rises = [](const auto& a, const auto& b) {
        return platform::Strings::compareNumeric(a.second->videoTime(), b.second->videoTime()) >= 0;
    };
    if (std::adjacent_find(list.begin(), list.end(), rises) == list.end()) {
        std::reverse(list.begin(), list.end());
        return;
    }
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return platform::Strings::compareNumeric(a.second->videoTime(), b.second->videoTime()) > 0;
    });
}

KSAlbumFileManger::VideoList sortedByNameDescending(KSAlbumFileManger::VideoList list) {
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->videoName() > b->videoName(); });
    return list;
}

}  // namespace

KSAlbumFileManger& KSAlbumFileManger::shareFileManager() {
    return *platform::sharedSlot<KSAlbumFileManger>().get([] { return std::make_shared<KSAlbumFileManger>(); });
}

void KSAlbumFileManger::resetShared() { platform::sharedSlot<KSAlbumFileManger>().reset(); }

// ---- the file list read from its XML events

void KSAlbumFileManger::FileListReader::parserDidStartDocument(platform::XmlParser& parser) {
    record_ = {};
    depth_ = 0;
    texts_.clear();
    records_.clear();
    // Room for the answer's texts (never more than the answer, but for entities) and its
    // records (a record of the camera's list takes about 230 bytes), so that neither is copied
    // again and again as it grows.
    texts_.reserve(parser.data().size());
    records_.reserve(parser.data().size() / 200);
    list_ = false;
    finished_ = false;
}

void KSAlbumFileManger::FileListReader::didStartElement(platform::XmlParser&, const std::string& name,
                                                        const std::map<std::string, std::string>&) {
    // Names compared at their known length (a list has ten thousand records of eight elements).
    auto is = [&name]<std::size_t N>(const char (&word)[N]) {
        return name.size() == N - 1 && std::memcmp(name.data(), word, N - 1) == 0;
    };
    Field field = Other;
    switch (name.size()) {
        case 3: field = is("Cmd") ? Cmd : Other; break;
        case 4: field = is("NAME") ? Name : is("SIZE") ? Size : is("TIME") ? Time : is("ATTR") ? Attr : Other; break;
        case 5: field = is("FPATH") ? Fpath : Other; break;
        case 8: field = is("TIMECODE") ? Timecode : Other; break;
        default: break;
    }
    if ((field == Cmd && record_.has(Cmd)) || (is("File") && record_.present)) {
        storeRecord();
        record_ = {};
    } else if (field == Cmd && record_.present) {
        record_ = {};  // a record without Cmd: dropped
    }
    list_ = is("LIST");
    if (depth_ > 0) open_[depth_ - 1].hasChildren = true;
    // The open elements' slots are kept from one element to the next, with their text's room.
    if (depth_ == open_.size()) open_.emplace_back();
    Open& open = open_[depth_++];
    open.field = field;
    open.text.clear();
    open.hasChildren = false;
}

void KSAlbumFileManger::FileListReader::foundCharacters(platform::XmlParser&, const std::string& text) {
    if (depth_ > 0 && open_[depth_ - 1].field != Other) open_[depth_ - 1].text += text;
}

void KSAlbumFileManger::FileListReader::didEndElement(platform::XmlParser&, const std::string&) {
    if (depth_ == 0) return;
    const Open& e = open_[--depth_];
    // Text is kept whole and only for elements that hold no elements of their own.
    if (e.hasChildren) return;
    record_.present |= std::uint8_t(1u << e.field);  // any leaf, Other too, makes a record begun
    if (e.field == Other) return;
    // A field given twice keeps its last text (the earlier one stays unused in the buffer).
    const std::string_view t = platform::Strings::trimmed(e.text);
    // Offsets are 32 bits: texts beyond 4 GiB (no camera's list) are read as empty.
    if (texts_.size() + t.size() > UINT32_MAX) {
        record_.at[e.field] = record_.size[e.field] = 0;
        return;
    }
    record_.at[e.field] = std::uint32_t(texts_.size());
    record_.size[e.field] = std::uint32_t(t.size());
    texts_.append(t);
}

void KSAlbumFileManger::FileListReader::parserDidEndDocument(platform::XmlParser&) {
    list_ = list_ || record_.has(Name);
    if (record_.has(Cmd) || record_.has(Name)) storeRecord();
    record_ = {};
    finished_ = true;
}

void KSAlbumFileManger::FileListReader::storeRecord() {
    // A record without its key cannot be stored and is dropped.
    if (!record_.has(Cmd) && !record_.has(Name)) return;
    record_.order = std::uint32_t(records_.size());
    records_.push_back(record_);
}

KSAlbumFileManger::FileListReader::Result KSAlbumFileManger::FileListReader::result() {
    if (!finished_ || !list_) return std::nullopt;
    finished_ = false;
    // The records in their keys' byte order, the last of a key kept, as the delegate path's
    // dictionary holds them. A camera lists its files in name order, so mostly nothing moves.
    auto before = [this](const Record& a, const Record& b) {
        const int c = key(a).compare(key(b));
        return c < 0 || (c == 0 && a.order < b.order);
    };
    if (!std::is_sorted(records_.begin(), records_.end(), before)) std::sort(records_.begin(), records_.end(), before);
    std::vector<Video> videos;
    videos.reserve(records_.size());
    for (std::size_t i = 0; i < records_.size(); ++i) {
        const Record& r = records_[i];
        if (i + 1 < records_.size() && key(records_[i + 1]) == key(r)) continue;  // a later record of this key wins
        videos.push_back(makeRecord({text(r, Name), text(r, Fpath), text(r, Size), text(r, Time), text(r, Timecode),
                                     text(r, Attr)},
                                    downloadFolder_));
    }
    records_.clear();
    texts_.clear();
    return sortFileRecords(std::move(videos));
}

void KSAlbumFileManger::requestFileList() {
    KSCarCameraCommand::commandGetAllFileList(std::make_shared<FileListReader>(KSFileUtil::getFilePath(kDownloadFolder)),
                                              std::function<void(FileListReader::Result)>([](FileListReader::Result records) {
                                                  shareFileManager().takeFileList(std::move(records));
                                              }));
}

void KSAlbumFileManger::takeFileList(std::optional<FileRecords> records) {
    // An answer that holds no file list leaves the album as it is, as on the delegate path.
    if (!records) return;
    // A list that arrives after the phone left the camera's Wi-Fi is not taken.
    if (KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) addFileRecords(std::move(*records));
    platform::NotificationCenter::defaultCenter().post(kFileListDidChangeNotification);
}

KSAlbumFileManger::Video KSAlbumFileManger::carCameraFileWithDictionary(const nlohmann::json& record) const {
    if (!record.is_object()) return nullptr;
    return makeRecord(JsonRecord(record).fields(), KSFileUtil::getFilePath(kDownloadFolder));
}

KSAlbumFileManger::Video KSAlbumFileManger::makeRecord(const FileFields& record, const std::string& downloadFolder) {
    const std::string_view fpath = record.fpath, stamp = record.time;
    auto skip = [&](const char* why) -> Video {
        JJLogFile::log2fileWithLog("相册文件记录不可用（" + std::string(why) + "）：NAME=" + std::string(record.name) +
                                   " FPATH=" + std::string(fpath) + " TIME=" + std::string(stamp));
        return nullptr;
    };
    if (fpath.size() < 2) return skip("path too short");
    const std::string_view base = KSCarCameraCmdAppending::kCameraBaseAddress;
    // The plain address: the camera's address and the path with "/" for "\".
    std::string videoPath;
    videoPath.reserve(base.size() + fpath.size() - 2);
    videoPath.append(base).append(fpath.substr(2));
    std::replace(videoPath.begin() + std::ptrdiff_t(base.size()), videoPath.end(), '\\', '/');
    const std::string_view path = std::string_view(videoPath).substr(base.size());
    // Only a path that begins with "/" keeps the camera's address as the URL's host.
    if (path.empty() || path.front() != '/') return skip("path leaves the camera's address");
    const auto blank = stamp.find(' ');
    if (blank == std::string_view::npos) return skip("no time part");
    const std::string_view date = stamp.substr(0, blank);
    const std::string_view rest = stamp.substr(blank + 1);
    const std::string_view clock = rest.substr(0, rest.find(' '));
    if (std::count(date.begin(), date.end(), '/') < 2) return skip("date too short");
    if (clock.size() < 5) return skip("time too short");

    // Each text is made at its size at once: a list makes ten thousand of these.
    auto v = std::make_shared<KSCarCameraVideo>();
    v->setMediaType(mediaTypeOf(fpath));
    // The camera path first: the download file is named after it.
    v->setOriginalPath(std::string(fpath));
    v->setVideoName(record.name, downloadFolder);
    v->setVideoSize(std::string(record.size));
    v->setVideoTimeCode(std::string(record.timecode));
    v->setVideoAttr(std::string(record.attr));
    // The path escaped strictly ("/" and ":" kept), so blanks, non-ASCII letters, "?" or "#" in
    // a camera name stay part of the path.
    const std::string escaped = platform::PercentEncoding::escape(path, "-._~/:");
    const std::string_view suffix = kThumbnailSuffix;
    std::string url, thumbnail;
    url.reserve(base.size() + escaped.size());
    url.append(base).append(escaped);
    thumbnail.reserve(url.size() + suffix.size());
    thumbnail.append(url).append(suffix);
    v->setVideoThumbnailUrl(std::move(thumbnail));
    v->setVideoUrl(std::move(url));
    v->setVideoPath(std::move(videoPath));
    v->setVideoDate(std::string(date));
    v->setVideoSubTime(std::string(clock));
    std::string display;
    display.reserve(date.size() + 1 + clock.size());
    display.append(date).append(" ").append(clock);
    v->setVideoDisplayTime(std::move(display));
    v->setVideoTime(std::string(stamp));
    return v;
}

void KSAlbumFileManger::addCarCameraFileWithDictionary(const nlohmann::json& fileList) {
    addFileRecords(readFileList(fileList, KSFileUtil::getFilePath(kDownloadFolder)));
}

KSAlbumFileManger::FileRecords KSAlbumFileManger::readFileList(const nlohmann::json& fileList,
                                                               const std::string& downloadFolder) {
    if (!fileList.is_object()) return {};
    std::vector<Video> videos;
    videos.reserve(fileList.size());
    for (const auto& record : fileList) {
        if (!record.is_object()) continue;
        videos.push_back(makeRecord(JsonRecord(record).fields(), downloadFolder));
    }
    return sortFileRecords(std::move(videos));
}

KSAlbumFileManger::FileRecords KSAlbumFileManger::sortFileRecords(std::vector<Video> videos) {
    FileRecords out;
    // Loop videos by the camera's date, each with its place in the list.
    std::map<std::string, std::vector<std::pair<std::size_t, Video>>> days;
    std::size_t place = 0;
    for (Video& v : videos) {
        if (!v) continue;
        switch (v->mediaType()) {
            case 0:
                v->setVideoSubTime(subTimeOf(v->videoSubTime()));
                days[v->videoDate()].emplace_back(place++, std::move(v));
                break;
            case 1:
            case 3:
                v->setVideoSubTime(subTimeOf(v->videoSubTime()));
                (v->mediaType() == 1 ? out.image : out.emergency).push_back(std::move(v));
                break;
            case 2: out.parking.push_back(std::move(v)); break;
            default: out.unknown.push_back(std::move(v)); break;
        }
    }
    for (auto& [date, list] : days) {
        sortNewestFirst(list);
        auto& day = out.loopDays[date];
        day.videos.reserve(list.size());
        day.places.reserve(list.size());
        for (auto& [at, v] : list) {
            day.places.push_back(at);
            day.videos.push_back(std::move(v));
        }
    }
    return out;
}

void KSAlbumFileManger::addFileRecords(FileRecords records) {
    // A card holds thousands of files over a few days: each day's text is made once.
    std::map<std::string, std::string> markedDays, plainDays;
    auto dayText = [&](const std::string& date, bool weekMark) -> const std::string& {
        auto& texts = weekMark ? markedDays : plainDays;
        auto it = texts.find(date);
        if (it == texts.end()) it = texts.emplace(date, videoDateWithVideoDate(date, weekMark)).first;
        return it->second;
    };
    std::map<std::string, FileRecords::Day> byText;
    for (auto& [date, day] : records.loopDays) {
        const std::string& text = dayText(date, true);
        for (const Video& v : day.videos) v->setVideoDate(text);
        auto [it, added] = byText.try_emplace(text, std::move(day));
        if (added) continue;
        // Two camera dates that read alike share a group: in the list's order, then newest first.
        std::vector<std::pair<std::size_t, Video>> merged;
        for (auto* part : {&it->second, &day})
            for (std::size_t i = 0; i < part->videos.size(); ++i) merged.emplace_back(part->places[i], part->videos[i]);
        std::sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        sortNewestFirst(merged);
        FileRecords::Day joined;
        for (auto& [at, v] : merged) {
            joined.places.push_back(at);
            joined.videos.push_back(std::move(v));
        }
        it->second = std::move(joined);
    }
    DayGroups groups;
    for (auto& [text, day] : byText) groups.emplace_hint(groups.end(), text, std::move(day.videos));
    for (auto* list : {&records.image, &records.emergency})
        for (const Video& v : *list) v->setVideoDate(dayText(v->videoDate(), false));
    loop_ = std::move(groups);
    emergency_ = std::move(records.emergency);
    parking_ = std::move(records.parking);
    image_ = std::move(records.image);
    unknown_ = std::move(records.unknown);
    present_ = true;
}

KSAlbumFileManger::DayGroups* KSAlbumFileManger::loopVideoFile() { return present_ ? &loop_ : nullptr; }

std::optional<KSAlbumFileManger::VideoList> KSAlbumFileManger::emergencyVideoFile() const {
    if (!present_) return std::nullopt;
    return sortedByNameDescending(emergency_);
}
std::optional<KSAlbumFileManger::VideoList> KSAlbumFileManger::parkingVideoFile() const {
    if (!present_) return std::nullopt;
    return sortedByNameDescending(parking_);
}
std::optional<KSAlbumFileManger::VideoList> KSAlbumFileManger::imageFile() const {
    if (!present_) return std::nullopt;
    return sortedByNameDescending(image_);
}
std::optional<KSAlbumFileManger::VideoList> KSAlbumFileManger::unknownFile() const {
    if (!present_) return std::nullopt;
    return sortedByNameDescending(unknown_);
}

KSAlbumFileManger::VideoList KSAlbumFileManger::allFiles() const {
    VideoList all;
    if (!present_) return all;
    for (const auto& [day, videos] : loop_) all.insert(all.end(), videos.begin(), videos.end());
    for (const VideoList* list : {&emergency_, &parking_, &image_, &unknown_})
        all.insert(all.end(), list->begin(), list->end());
    return all;
}

void KSAlbumFileManger::removeAllObject() {
    present_ = false;
    loop_.clear();
    emergency_.clear();
    parking_.clear();
    image_.clear();
    unknown_.clear();
}

void KSAlbumFileManger::removeAnObject(const Video& video) {
    if (!video || !present_) return;
    auto drop = [&](VideoList& list) { list.erase(std::remove(list.begin(), list.end(), video), list.end()); };
    switch (video->mediaType()) {
        case 0: {
            auto it = loop_.find(video->videoDate());
            if (it == loop_.end()) return;
            drop(it->second);
            if (it->second.empty()) loop_.erase(it);
            break;
        }
        case 1: drop(image_); break;
        case 2: drop(parking_); break;
        case 3: drop(emergency_); break;
        case 4: drop(unknown_); break;
        default: break;
    }
}

std::string KSAlbumFileManger::videoDateWithVideoDate(const std::string& date, bool apppendingWeekMark) const {
    const auto parts = platform::Strings::split(date, "/");
    const std::string year(parts.size() > 0 ? parts[0] : std::string_view());
    const std::string month(parts.size() > 1 ? parts[1] : std::string_view());
    const std::string day(parts.size() > 2 ? parts[2] : std::string_view());
    const std::string plain = fill(text("album_file_time_format"), {year, month, day});
    if (apppendingWeekMark) return fill("%@ %@", {weekMarkAppendingWithYear(year, month, day).value_or(""), plain});

    // The camera's clock runs on the phone's local time (3034 sets it so): compare with the
    // local date, not with UTC.
    const std::string dashed = platform::Strings::replaceAll(date, "/", "-");
    const platform::DateFormatter local("yyyy-MM-dd", "en_US_POSIX");
    const auto now = platform::WallClock::now();
    auto dayText = [&](int daysBack) { return local.format(now - std::chrono::seconds(86400LL * daysBack)).substr(0, 10); };
    if (dashed == dayText(0)) return text("album_today");
    if (dashed == dayText(1)) return text("album_yesterday");
    const std::string language = KSSystemInfoUtil::getCurrentLanguage();
    if (dashed == dayText(2) && (language == "zh-Hans" || language == "zh-Hant")) return text("album_the_today_before");
    return plain;
}

std::optional<std::string> KSAlbumFileManger::weekMarkAppendingWithYear(const std::string& year, const std::string& month,
                                                                       const std::string& day) const {
    static const char* const kDays[] = {"album_sunday",   "album_monday", "album_tuesday", "album_wednesday",
                                        "album_thursday", "album_friday", "album_saturday"};
    const long long days = daysFromCivil(intValue(year), intValue(month), intValue(day));
    const long long weekday = ((days % 7) + 7 + 4) % 7;  // 1970-01-01 was a Thursday; 0 = Sunday
    return text(kDays[weekday]);
}

std::string KSAlbumFileManger::videoSubTimeWithVideoSubTime(const std::string& time) const { return subTimeOf(time); }

std::int64_t KSAlbumFileManger::getMediaTypeFromFilePath(const std::string& path) const { return mediaTypeOf(path); }
