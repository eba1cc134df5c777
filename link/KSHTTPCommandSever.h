#pragma once
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/KSHTTPCommandServerDataSource.h"
#include "link/KSHTTPCommandServerDelegate.h"
#include "platform/Error.h"
#include "platform/net/XmlParser.h"

namespace platform {
class SerialQueue;
}

// The one object every camera command goes through. It refuses a command at once when the
// app has given the camera up (-1002) or the phone is not on the camera's Wi-Fi (-1000),
// otherwise sends the command URL as an XML GET and turns the answer into a result:
// - block path: the answer dictionary, judged by its status, to a success or failure block;
// - delegate path: records keyed by Cmd or file NAME, to the delegate and data source, parsed
//   on the main thread as the answer arrives;
// - reader path: the answer read on a thread of the client's own by a reader the caller
//   passes, whose result reaches the caller through the main loop. The camera's file list
//   (3015), which runs to megabytes, comes this way. Refusals and failures go the delegate
//   path's way.
class KSHTTPCommandSever : public platform::XmlParserDelegate {
public:
    static constexpr const char* kErrorDomain = "commond server";
    using Success = std::function<void(const nlohmann::json&)>;
    using Failure = std::function<void(const platform::Error&)>;

    static KSHTTPCommandSever& shareHttpSever();
    // Tests: the next use makes a new client.
    static void resetShared();

    void sendHttpCommand(const std::string& url, Success success, Failure fail);
    void sendCommand(const std::string& url, const std::string& cmd);
    void sendHeartBeatCommand(const std::string& url, const std::string& cmd);
    // The reader path. A Reader is an XML parser delegate with `bool finished() const` (a whole
    // document was read) and `Result result()`; it is used on the client's parse thread only,
    // answers are read in the order they arrive, and `done` gets the result on the main loop
    // unless the client has ended meanwhile. `command` names `cmd` as on the delegate path; a
    // refusal or transport failure (type 1) and an unreadable answer (type 3) go to the data
    // source and the delegate.
    template <class Reader>
    void sendCommand(const std::string& url, const std::string& cmd, std::shared_ptr<Reader> reader,
                     std::function<void(typename Reader::Result)> done) {
        sendCommand(url, cmd, readWith(std::move(reader), std::move(done)));
    }
    // A reader's work on the parse thread: it reads the parser, then returns the step to run on
    // the main loop, or nothing when the answer could not be read.
    using AnswerWork = std::function<std::function<void()>(platform::XmlParser&)>;
    template <class Reader>
    static AnswerWork readWith(std::shared_ptr<Reader> reader, std::function<void(typename Reader::Result)> done) {
        return [reader = std::move(reader), done = std::move(done)](platform::XmlParser& parser) -> std::function<void()> {
            parser.setDelegate(reader.get());
            const bool read = parser.parse() && reader->finished();
            parser.setDelegate(nullptr);
            if (!read) return {};
            auto result = std::make_shared<typename Reader::Result>(reader->result());
            return [result, done] {
                if (done) done(std::move(*result));
            };
        };
    }
    void sendCommand(const std::string& url, const std::string& cmd, AnswerWork work);
    void heartBeat();
    void commandSendErrorWithType(long type);

    bool isConnect() const { return isConnect_; }
    void setIsConnect(bool on) { isConnect_ = on; }
    void setLocationConnectIdentifier(bool on) { isConnect_ = on; }
    // The code of the last delegate-path command.
    const std::string& command() const { return command_; }

    void setDelegate(std::weak_ptr<KSHTTPCommandServerDelegate> d) { delegate_ = std::move(d); }
    void setDataSource(std::weak_ptr<KSHTTPCommandServerDataSource> d) { dataSource_ = std::move(d); }
    std::shared_ptr<KSHTTPCommandServerDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<KSHTTPCommandServerDataSource> dataSource() const { return dataSource_.lock(); }

    // The status table: status text -> message.
    const std::map<std::string, std::string>& errdiscription() const { return errdiscription_; }
    // The table's text for a status, or the localized "app_unknow_error".
    std::string descriptionForStatus(int status) const;

    // Turns a block-path answer dictionary into the success value or the error (no logging,
    // no socket); exposed for tests and the fuzzer. Nothing: no dictionary could be read.
    struct Judgement {
        bool success = false;
        nlohmann::json value;   // on success
        platform::Error error;  // on failure
        bool cutSocket = false;
    };
    Judgement judgeAnswer(const std::optional<nlohmann::json>& answer) const;

    // The handling of a command's XML answer as it arrives, exposed for tests and benchmarks:
    // the delegate path's at once, the reader path's on the parse thread.
    void receiveAnswer(std::shared_ptr<platform::XmlParser> parser);
    void receiveAnswer(std::shared_ptr<platform::XmlParser> parser, AnswerWork work);

    // Delegate-path parser callbacks: the answer is delivered when its document ends.
    void parserDidStartDocument(platform::XmlParser&) override;
    void didStartElement(platform::XmlParser&, const std::string& name,
                         const std::map<std::string, std::string>& attributes) override;
    void foundCharacters(platform::XmlParser&, const std::string& text) override;
    void didEndElement(platform::XmlParser&, const std::string& name) override;
    void parseErrorOccurred(platform::XmlParser&, const platform::Error& error) override;
    void parserDidEndDocument(platform::XmlParser&) override;

    ~KSHTTPCommandSever() override;

private:
    // One delegate-path answer read: records keyed by Cmd or file NAME.
    struct Answer {
        nlohmann::json result = nlohmann::json::object();
        bool toDataSource = false;  // a file record or a list: the data source hears of it too
    };
    // Reads one delegate-path answer from a parser's events; any thread.
    class AnswerReader;

    KSHTTPCommandSever();
    platform::Error error(int code, const std::string& text) const;
    // Tells the data source and the delegate, then logs the answer.
    void deliver(Answer& answer);

    std::atomic<bool> isConnect_{true};
    std::string command_;
    std::weak_ptr<KSHTTPCommandServerDelegate> delegate_;
    std::weak_ptr<KSHTTPCommandServerDataSource> dataSource_;
    std::map<std::string, std::string> errdiscription_;

    // The answer being read through the parser callbacks above.
    std::unique_ptr<AnswerReader> reader_;
    // Runs the reader path's readers; made on first use, joined when the client ends.
    std::unique_ptr<platform::SerialQueue> parseQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
