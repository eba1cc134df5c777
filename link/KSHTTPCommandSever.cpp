/*
 * Sends camera commands as XML GETs and hands their answers on by block, listener or main-loop
 * step. Block answers become a dictionary that is judged by its status. Delegate answers come back
 * to this object as parser events, which AnswerReader groups into records before deliver hands
 * them out. Reader answers are parsed on a serial queue, which posts their step to the main loop.
 * Request callbacks hold a weak pointer to alive_ and test it before touching the client, which
 * may have ended while the request was out.
 */
#include "link/KSHTTPCommandSever.h"

#include <climits>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include "foundation/JJLogFile.h"
#include "link/AFNetworkTool.h"
#include "link/KSCarCameraCommand.h"
#include "link/KSCarCameraWiFiUtil.h"
#include "link/KSSocketServer.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Shutdown.h"
#include "platform/Strings.h"
#include "platform/net/XmlDictionary.h"
#include "platform/services/SharedSlot.h"

namespace {

// The status codes of the table, in its order.
constexpr int kStatusCodes[] = {1,   2,   3,   4,   5,   6,   7,   -1,  -2,    -3,    -4,    -5,  -6,  -7,
                                -8,  -9,  -10, -11, -12, -13, -14, -15, -16,   -17,   -18,   -19, -20, -21,
                                -254, -256, -1000, -1001, -1002, -22, -23, -24};

// The leading integer of a text, as the camera's statuses are read: blanks, a sign, digits;
// 0 when there is none; clamped to the int range.
int intValue(const std::string& s) {
    std::size_t i = s.find_first_not_of(" \t\r\n");
    if (i == std::string::npos) return 0;
    bool negative = false;
    // The sign is consumed together with the test, so "-22" goes on at its first digit and comes
    // out as -22.
    if (s[i] == '-' || s[i] == '+') negative = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Stopping just past the int range keeps v from overflowing on a long run of digits, while
        // 2147483648 still passes so that its negative comes out exactly. For "99999999999" the
        // loop ends at 9999999999 and the clamp returns INT_MAX.
        if (v > (long long)INT_MAX + 1) break;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return int(v);
}

// The camera's Wi-Fi passphrase never goes into the log (the feedback form uploads it): the
// log shows this in its place, in the 3004 URL and in any answer's PASSPHRASE.
constexpr const char* kMaskedPassphrase = "********";

// Works on its own copy, so the caller's value stays as it was. It descends through objects and
// arrays, so a PASSPHRASE is masked at whatever depth it sits, and its value is replaced whole,
// text or not.
nlohmann::json withoutPassphrase(nlohmann::json j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "PASSPHRASE") *it = kMaskedPassphrase;
            else *it = withoutPassphrase(std::move(*it));
        }
    } else if (j.is_array()) {
        for (auto& e : j) e = withoutPassphrase(std::move(e));
    }
    return j;
}

std::string describe(const nlohmann::json& j) {
    // The replace handler substitutes invalid UTF-8 in the camera's text; with the default strict
    // handler dump would throw on it.
    return withoutPassphrase(j).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The URL as the log shows it: the value of a 3004 command (the new passphrase) masked.
std::string loggedUrl(const std::string& url) {
    const auto query = url.find('?');
    if (query == std::string::npos) return url;
    bool setsPassphrase = false;
    std::size_t valueBegin = std::string::npos, valueEnd = url.size();
    // The whole query is walked before anything is decided, because str= may stand before cmd=.
    // "?custom=1&cmd=3004&str=abc" comes out as "?custom=1&cmd=3004&str=********". The last field
    // has no '&' after it, so its end is the URL's end, and at then passes url.size() and ends the
    // loop.
    for (std::size_t at = query + 1; at <= url.size();) {
        std::size_t end = url.find('&', at);
        if (end == std::string::npos) end = url.size();
        std::string_view field(url.data() + at, end - at);
        if (field == "cmd=3004") setsPassphrase = true;
        if (field.starts_with("str=")) {
            valueBegin = at + 4;
            valueEnd = end;
        }
        at = end + 1;
    }
    if (!setsPassphrase || valueBegin == std::string::npos) return url;
    return url.substr(0, valueBegin) + kMaskedPassphrase + url.substr(valueEnd);
}

}  // namespace

// The delegate path's reading of an answer: records keyed by Cmd or file NAME.
class KSHTTPCommandSever::AnswerReader : public platform::XmlParserDelegate {
public:
    void parserDidStartDocument(platform::XmlParser&) override {
        tempReturn_ = nlohmann::json::object();
        singleValue_ = nlohmann::json::object();
        open_.clear();
        tempKey_.clear();
        finished_ = false;
    }

    void didStartElement(platform::XmlParser&, const std::string& name,
                         const std::map<std::string, std::string>&) override {
        // Nothing marks the end of a record, so the start of the next one closes it. With Cmd
        // 3016, Status 0, Cmd 3017, the second Cmd finds 3016 already held and stores that record
        // with its Status before collecting for 3017. A File element likewise closes whatever was
        // gathered before it.
        if ((name == "Cmd" && !singleValue_.empty() && singleValue_.contains("Cmd")) ||
            (name == "File" && !singleValue_.empty())) {
            storeRecord();
            singleValue_ = nlohmann::json::object();
        } else if (name == "Cmd" && !singleValue_.empty()) {
            singleValue_ = nlohmann::json::object();  // a record without Cmd: dropped
        }
        // Holds the element opened last, whatever its depth; take() reads it once the document is
        // over.
        tempKey_ = name;
        if (!open_.empty()) open_.back().hasChildren = true;
        open_.push_back(OpenElement{name, {}, false});
    }

    void foundCharacters(platform::XmlParser&, const std::string& text) override {
        // A parser may hand over one element's text in pieces, so they are joined here on the
        // innermost open element.
        if (!open_.empty()) open_.back().text += text;
    }

    void didEndElement(platform::XmlParser&, const std::string&) override {
        if (open_.empty()) return;
        OpenElement e = std::move(open_.back());
        open_.pop_back();
        // Text is kept whole and only for elements that hold no elements of their own.
        if (!e.hasChildren) singleValue_[e.name] = platform::Strings::trimmed(e.text);
    }

    void parserDidEndDocument(platform::XmlParser&) override {
        // Must be read before storeRecord, which empties singleValue_. The last record is stored
        // here because no further Cmd or File follows to close it.
        fileRecord_ = singleValue_.contains("NAME");
        if (singleValue_.contains("Cmd") || fileRecord_) storeRecord();
        finished_ = true;
    }

    // True once a whole document was read.
    bool finished() const { return finished_; }

    // The answer read, handed over once.
    Answer take() {
        Answer a;
        a.result = std::move(tempReturn_);
        // A list without files leaves no file record, but LIST is then the last element opened, so
        // the data source still hears of the empty list.
        a.toDataSource = fileRecord_ || tempKey_ == "LIST";
        tempReturn_ = nlohmann::json::object();
        finished_ = false;
        return a;
    }

private:
    struct OpenElement {
        std::string name;
        std::string text;
        bool hasChildren = false;
    };

    // Cmd is tried before NAME, so a record holding both is filed under Cmd. A later record with
    // the same key replaces the earlier one.
    void storeRecord() {
        // A record without its key cannot be stored and is dropped.
        for (const char* key : {"Cmd", "NAME"}) {
            auto it = singleValue_.find(key);
            if (it != singleValue_.end()) {
                // Moved, not copied: the record is done with (a new one starts, or the document ends).
                std::string id = it->get<std::string>();
                // The key was copied out first because the iterator points into singleValue_,
                // which is given away here.
                tempReturn_[std::move(id)] = std::move(singleValue_);
                singleValue_ = nlohmann::json::object();
                return;
            }
        }
    }

    std::string tempKey_;
    std::vector<OpenElement> open_;
    nlohmann::json singleValue_ = nlohmann::json::object();
    nlohmann::json tempReturn_ = nlohmann::json::object();
    bool fileRecord_ = false;
    bool finished_ = false;
};

KSHTTPCommandSever& KSHTTPCommandSever::shareHttpSever() {
    // The constructor is private, so the object is made with new here rather than make_shared. The
    // second function cancels the main-loop performs registered under a client's address, such as
    // the pending heartbeat.
    return *platform::sharedSlot<KSHTTPCommandSever>().get([] {
        std::shared_ptr<KSHTTPCommandSever> server(new KSHTTPCommandSever());
        server->isConnect_ = true;
        // Its answer queue is drained and joined at the process's orderly end, not by static
        // destruction.
        static const bool registered = [] {
            // A static local is initialised once, so a client made anew after resetShared
            // registers no second handler.
            platform::Shutdown::atShutdown("command client", [] { resetShared(); });
            return true;
        }();
        (void)registered;
        return server;
    }, [](KSHTTPCommandSever& old) { platform::RunLoop::main().cancelPerforms(&old); });
}

void KSHTTPCommandSever::resetShared() { platform::sharedSlot<KSHTTPCommandSever>().reset(); }

KSHTTPCommandSever::KSHTTPCommandSever() {
    // Keys are the numbers as text: -22 is kept under "-22" with the localized string for
    // "camera_status_-22".
    for (int code : kStatusCodes) {
        std::string key = std::to_string(code);
        errdiscription_[key] = platform::Localization::string("camera_status_" + key);
    }
}

KSHTTPCommandSever::~KSHTTPCommandSever() = default;

std::string KSHTTPCommandSever::descriptionForStatus(int status) const {
    auto it = errdiscription_.find(std::to_string(status));
    if (it != errdiscription_.end()) return it->second;
    return platform::Localization::string("app_unknow_error");
}

platform::Error KSHTTPCommandSever::error(int code, const std::string& text) const {
    return platform::Error{kErrorDomain, code, text};
}

// The cases are tried in a fixed order: unreadable, several commands, status "0", status "-256",
// an SSID, then any other status as an error. The order decides where an answer fits two cases:
// one with status "-256" and an SSID fails and asks for the socket to be cut.
KSHTTPCommandSever::Judgement KSHTTPCommandSever::judgeAnswer(const std::optional<nlohmann::json>& answer) const {
    Judgement j;
    auto unreadable = [&] {
        j.error = error(-1001, descriptionForStatus(-1001));
        return j;
    };
    if (!answer || !answer->is_object()) return unreadable();
    const nlohmann::json& d = *answer;

    auto cmd = d.find("Cmd");
    if (cmd != d.end() && cmd->is_array()) {
        // Several commands (all settings): code -> {Cmd, Status}, the status of the code's first place.
        nlohmann::json result = nlohmann::json::object();
        auto st = d.find("Status");
        // Codes and statuses are paired by position, so their counts must agree. When they don't,
        // the answer still succeeds, but with an empty object.
        if (st != d.end() && st->is_array() && st->size() == cmd->size()) {
            std::unordered_map<std::string, std::size_t> first;
            for (std::size_t i = 0; i < cmd->size(); ++i) {
                // get_ref below throws on a value that is not a string, so one such code makes the
                // whole answer unreadable here.
                if (!(*cmd)[i].is_string()) return unreadable();
                // emplace keeps the entry already there, so a repeated code holds on to its first
                // place: codes 3016, 3016 with statuses "0", "-1" give 3016 the status "0".
                first.emplace((*cmd)[i].get<std::string>(), i);
            }
            for (const auto& code : *cmd) {
                const std::string& c = code.get_ref<const std::string&>();
                result[c] = {{"Cmd", c}, {"Status", (*st)[first[c]]}};
            }
        }
        j.success = true;
        j.value = std::move(result);
        return j;
    }

    std::string status;
    // A missing Status is no error yet: status stays empty and an SSID may still make the answer
    // succeed. A Status that is not text is unreadable at this point.
    if (auto st = d.find("Status"); st != d.end()) {
        if (!st->is_string()) return unreadable();
        status = st->get<std::string>();
    }
    if (status == "0") {
        j.success = true;
        j.value = d;
        return j;
    }
    if (status == "-256") {
        j.error = error(-256, descriptionForStatus(-256));
        j.cutSocket = true;
        return j;
    }
    // An answer carrying a non-empty SSID succeeds whatever its remaining status, even with none
    // at all.
    if (auto ssid = d.find("SSID"); ssid != d.end() && ssid->is_string() && !ssid->get<std::string>().empty()) {
        j.success = true;
        j.value = d;
        return j;
    }
    // A missing or non-numeric status becomes code 0, which the table lacks, so the error carries
    // the unknown-error text. Callers must therefore go by success, not by a code of 0.
    int code = intValue(status);
    j.error = error(code, descriptionForStatus(code));
    return j;
}

// A refusal calls fail before this method returns, so a caller must be ready for its failure block
// during its own call. Either block may be empty.
void KSHTTPCommandSever::sendHttpCommand(const std::string& url, Success success, Failure fail) {
    JJLOGF("send command:%s", loggedUrl(url).c_str());
    if (!isConnect_) {
        JJLOG("忽略相机连接");
        if (fail) fail(error(-1002, "user has stop connected."));
        return;
    }
    if (!KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) {
        JJLOG("Wifi error,please make sure connected the camera wifi.");
        if (fail) fail(error(-1000, "Wifi error,please connect correct wifi."));
        return;
    }
    // The callbacks capture this as a plain pointer, which does not keep the client alive. The
    // weak pointer expires with the client's alive_ member and tells them to stop.
    std::weak_ptr<bool> alive = alive_;
    AFNetworkTool::XMLDataWithUrl(
        url,
        [this, alive, success, fail](std::shared_ptr<platform::XmlParser> parser) {
            if (alive.expired()) return;
            auto dict = platform::XmlDictionary::dictionaryWithParser(*parser);
            Judgement j = judgeAnswer(dict);
            JJLOGF("receive commanddata:%s", (j.success ? describe(j.value) : dict ? describe(*dict) : "(null)").c_str());
            if (j.success) {
                if (success) success(j.value);
                return;
            }
            if (j.error.code == -1001 || j.cutSocket) JJLOG(j.error.description);
            if (fail) fail(j.error);
            // The caller hears of the failure first; the socket is cut afterwards.
            if (j.cutSocket) KSSocketServer::sharedSocketServer().cutOffSocket();
        },
        [this, alive, fail] {
            if (alive.expired()) return;
            platform::Error e = error(-1000, descriptionForStatus(-1000));
            JJLOGF("通讯异常:{description = \"%s\";},code:%d", e.description.c_str(), -1000);
            if (fail) fail(e);
        });
}

void KSHTTPCommandSever::sendCommand(const std::string& url, const std::string& cmd) {
    // Set before the checks, so that listeners told of a refusal already read this command from
    // command().
    command_ = cmd;
    if (!isConnect_ || !KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) {
        commandSendErrorWithType(1);
        return;
    }
    JJLOGF("send command:%s,%s", loggedUrl(url).c_str(), cmd.c_str());
    std::weak_ptr<bool> alive = alive_;
    AFNetworkTool::XMLDataWithUrl(
        url,
        [this, alive](std::shared_ptr<platform::XmlParser> parser) {
            if (!alive.expired()) receiveAnswer(std::move(parser));
        },
        [this, alive] {
            if (!alive.expired()) commandSendErrorWithType(1);
        });
}

// On a refusal or a transport failure the work is never run; the listeners are told with type 1
// instead.
void KSHTTPCommandSever::sendCommand(const std::string& url, const std::string& cmd, AnswerWork work) {
    command_ = cmd;
    if (!isConnect_ || !KSCarCameraWiFiUtil::checkWetherCarCameraWifi()) {
        commandSendErrorWithType(1);
        return;
    }
    JJLOGF("send command:%s,%s", loggedUrl(url).c_str(), cmd.c_str());
    std::weak_ptr<bool> alive = alive_;
    AFNetworkTool::XMLDataWithUrl(
        url,
        [this, alive, work = std::move(work)](std::shared_ptr<platform::XmlParser> parser) mutable {
            // The lambda is mutable so that it can give its work away, which leaves it good for
            // one answer.
            if (!alive.expired()) receiveAnswer(std::move(parser), std::move(work));
        },
        [this, alive] {
            if (!alive.expired()) commandSendErrorWithType(1);
        });
}

void KSHTTPCommandSever::receiveAnswer(std::shared_ptr<platform::XmlParser> parser) {
    if (!parser) return;
    // This object is the delegate only while parse() runs. The callbacks further down fire inside
    // that call, so the listeners are told on the calling thread before this method returns.
    parser->setDelegate(this);
    parser->setShouldProcessNamespaces(true);
    parser->parse();
    parser->setDelegate(nullptr);
}

void KSHTTPCommandSever::receiveAnswer(std::shared_ptr<platform::XmlParser> parser, AnswerWork work) {
    // Without a parser or work the answer is dropped and no listener is told.
    if (!parser || !work) return;
    if (!parseQueue_) parseQueue_ = std::make_unique<platform::SerialQueue>("command client answers");
    std::weak_ptr<bool> alive = alive_;
    // The queue keeps the answers in their order; what the reader hands back reaches the main
    // loop in one post, where the client is looked at again.
    parseQueue_->async([this, alive, parser = std::move(parser), work = std::move(work)] {
        parser->setShouldProcessNamespaces(true);
        // Runs on the parse thread and uses only the parser and the work. The client's own members
        // wait for the main loop, where alive can be tested first.
        std::function<void()> step = work(*parser);
        platform::RunLoop::main().post([this, alive, step = std::move(step)] {
            if (alive.expired()) return;
            // An empty step is the work's sign that the answer could not be read, which is
            // reported as type 3, as on the delegate path.
            if (!step) {
                commandSendErrorWithType(3);
                return;
            }
            JJLOG("xmlreturn: read by the command's reader");
            step();
        });
    });
}

// Both listeners are told, whichever command failed, but only the delegate learns the type. They
// are held weakly, so one that has gone is skipped.
void KSHTTPCommandSever::commandSendErrorWithType(long type) {
    if (auto ds = dataSource_.lock()) ds->httpSeverGetFileFaild(*this);
    if (auto d = delegate_.lock()) d->httpRequestFaild(*this, type);
}

// Leaves command_ as it is and tells no listener, so a failed heartbeat passes silently.
void KSHTTPCommandSever::sendHeartBeatCommand(const std::string& url, const std::string&) {
    std::weak_ptr<bool> alive = alive_;
    AFNetworkTool::XMLDataWithUrl(
        url,
        [this, alive](std::shared_ptr<platform::XmlParser> parser) {
            if (alive.expired()) return;
            auto dict = platform::XmlDictionary::dictionaryWithParser(*parser);
            if (!dict) return;
            auto st = dict->find("Status");
            // Only status "0" schedules the next beat, 1000 seconds later. The perform is
            // registered under this client's address, which is what lets shareHttpSever's cancel
            // function find it.
            if (st != dict->end() && st->is_string() && st->get<std::string>() == "0")
                platform::RunLoop::main().performAfter(this, "heartBeat", std::chrono::seconds(1000), [this, alive] {
                    if (!alive.expired()) heartBeat();
                });
        },
        [] {});
}

void KSHTTPCommandSever::heartBeat() { KSCarCameraCommand::commandHeartBeat(); }

// ---- the delegate path's parser callbacks

void KSHTTPCommandSever::parserDidStartDocument(platform::XmlParser& parser) {
    // One reader serves one answer after another; the start of a document clears what the previous
    // one left.
    if (!reader_) reader_ = std::make_unique<AnswerReader>();
    reader_->parserDidStartDocument(parser);
}

void KSHTTPCommandSever::didStartElement(platform::XmlParser& parser, const std::string& name,
                                         const std::map<std::string, std::string>& attributes) {
    if (reader_) reader_->didStartElement(parser, name, attributes);
}

void KSHTTPCommandSever::foundCharacters(platform::XmlParser& parser, const std::string& text) {
    if (reader_) reader_->foundCharacters(parser, text);
}

void KSHTTPCommandSever::didEndElement(platform::XmlParser& parser, const std::string& name) {
    if (reader_) reader_->didEndElement(parser, name);
}

void KSHTTPCommandSever::parseErrorOccurred(platform::XmlParser&, const platform::Error&) {
    commandSendErrorWithType(3);
}

void KSHTTPCommandSever::parserDidEndDocument(platform::XmlParser& parser) {
    if (!reader_) return;
    reader_->parserDidEndDocument(parser);
    // The answer is moved out of the reader before any listener runs, so a listener that sets off
    // another parse cannot disturb it.
    Answer answer = reader_->take();
    deliver(answer);
}

void KSHTTPCommandSever::deliver(Answer& answer) {
    // The data source hears first, and only of files or lists, while the delegate gets every
    // answer. Both must be done before the log step below moves the result away.
    if (auto ds = dataSource_.lock(); ds && answer.toDataSource) ds->httpSeverGetFileSuccessed(*this, answer.result);
    if (auto d = delegate_.lock()) d->httpRequestSuccessed(*this, answer.result);
    // The whole answer goes into the log, written off the main thread: a card's file list runs
    // to megabytes of text.
    platform::BackgroundQueue::global().async([answer = std::move(answer.result), function = __PRETTY_FUNCTION__] {
        // The function name was captured outside, since __PRETTY_FUNCTION__ in here would name the
        // lambda. Masking and dumping also happen here, off the calling thread.
        JJLogFile::logWithFunction(function, __LINE__, "xmlreturn:" + describe(answer));
    });
}
