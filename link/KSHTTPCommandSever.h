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

// The one object every camera command goes through. It refuses a command at once when the
// app has given the camera up (-1002) or the phone is not on the camera's Wi-Fi (-1000),
// otherwise sends the command URL as an XML GET and turns the answer into a result:
// - block path: the answer dictionary, judged by its status, to a success or failure block;
// - delegate path: records keyed by Cmd or file NAME, to the delegate and data source.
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

    // Delegate-path parser callbacks.
    void parserDidStartDocument(platform::XmlParser&) override;
    void didStartElement(platform::XmlParser&, const std::string& name,
                         const std::map<std::string, std::string>& attributes) override;
    void foundCharacters(platform::XmlParser&, const std::string& text) override;
    void didEndElement(platform::XmlParser&, const std::string& name) override;
    void parseErrorOccurred(platform::XmlParser&, const platform::Error& error) override;
    void parserDidEndDocument(platform::XmlParser&) override;

    ~KSHTTPCommandSever() override;

private:
    KSHTTPCommandSever();
    void storeRecord();
    platform::Error error(int code, const std::string& text) const;

    std::atomic<bool> isConnect_{true};
    std::string command_;
    std::weak_ptr<KSHTTPCommandServerDelegate> delegate_;
    std::weak_ptr<KSHTTPCommandServerDataSource> dataSource_;
    std::map<std::string, std::string> errdiscription_;

    // Delegate-path parse state.
    struct OpenElement {
        std::string name;
        std::string text;
        bool hasChildren = false;
    };
    std::string tempKey_;
    std::vector<OpenElement> open_;
    nlohmann::json singleValue_ = nlohmann::json::object();
    nlohmann::json tempReturn_ = nlohmann::json::object();
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
