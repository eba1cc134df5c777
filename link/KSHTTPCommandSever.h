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
#include "link/KSHTTPCommandSeverHooks.h"
#include "platform/Error.h"
#include "platform/net/XmlParser.h"

namespace platform {
class SerialQueue;
}

// The one object every camera command goes through. It refuses a command at once when the
// app has given the camera up (-1002) or the phone is not on the camera's Wi-Fi (-1000),
// otherwise sends the command URL as an XML GET and turns the answer into a result:
// - block path: the answer dictionary, judged by its status, to a success or failure block;
// - delegate path: records keyed by Cmd or file NAME, to the delegate and data source. The
//   camera's file list (3015), which runs to megabytes, is parsed on a thread of the client's
//   own and handed to the main loop whole; every other answer is parsed as it arrives.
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

    // The delegate path's handling of a command's XML answer, as sendCommand does when it
    // arrives: the file list (cmd "3015") is parsed off the main thread and delivered through
    // the main loop, any other answer at once. Exposed for benchmarks.
    void receiveAnswer(std::shared_ptr<platform::XmlParser> parser, const std::string& cmd);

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
    void readFileListOffMain(std::shared_ptr<platform::XmlParser> parser);
    // Tells the data source and the delegate (inside `around` when given), then logs the answer.
    void deliver(Answer& answer, const KSHTTPCommandSeverHooks::AroundDelivery& around);

    std::atomic<bool> isConnect_{true};
    std::string command_;
    std::weak_ptr<KSHTTPCommandServerDelegate> delegate_;
    std::weak_ptr<KSHTTPCommandServerDataSource> dataSource_;
    std::map<std::string, std::string> errdiscription_;

    // The answer being read through the parser callbacks above.
    std::unique_ptr<AnswerReader> reader_;
    // Parses file lists; made on first use, joined when the client ends.
    std::unique_ptr<platform::SerialQueue> parseQueue_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
