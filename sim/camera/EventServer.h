#pragma once
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace sim {

// A message the app sent on the event port: "01:001:0" (keep-alive), "02:003:100" (speed).
struct ReceivedMessage {
    std::string type;   // "01", "02"
    std::string value;  // "0", "100", "-1"
    std::string raw;
    std::chrono::steady_clock::time_point at;
};

// The camera's event port (3333) on its own thread: accepts the app, reads its keep-alive and
// speed messages, pushes events. Every control call has taken effect when it returns.
class EventServer {
public:
    EventServer();
    ~EventServer();
    // Listens on host:port (0: a free port); false when it cannot.
    bool start(const std::string& host, int port);
    void stop();
    int port() const;

    // Writes to every connected app, in `parts` writes of about equal size (a pause between).
    void push(const std::string& bytes, int parts = 1, std::chrono::milliseconds pause = std::chrono::milliseconds(20));
    // Writes, then closes every connection in an orderly way: the bytes and the close arrive together.
    void pushAndClose(const std::string& bytes);
    void dropConnections(bool reset = false);
    // Refused: connections are refused (the port is closed). Close on accept: accepted then closed at once.
    void setRefuse(bool on);
    void setCloseOnAccept(bool on);
    // Whether the port is closed (refusing), as after a restart until the camera is up again.
    bool refusing() const;

    int connectionCount() const;
    int acceptedCount() const;
    std::vector<ReceivedMessage> received() const;
    void clearReceived();
    // Splits the app's byte stream into its messages: "TT:00L:V..." (the rest waits for more).
    static std::vector<ReceivedMessage> splitMessages(std::string& buffer);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
