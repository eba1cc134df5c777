#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/KSCarCameraNotification.h"
#include "platform/Data.h"
#include "platform/Error.h"

namespace platform {
class TcpSocket;
}

// The camera's event socket (port 3333): keeps the connection alive with "01:001:0" every
// second (or lets the speed sender send the phone's speed instead), cuts what the camera
// sends into messages at each "</Function>", and posts each as "car_camera_notification".
// A lost connection is posted once, marked "car_camera_connect_failed"; it reconnects at once
// unless the app cut it, or the socket closed with an error or an orderly close with nothing
// left unread.
class KSSocketServer {
public:
    static constexpr const char* kKeepAlive = "01:001:0";
    static constexpr const char* kCameraHost = "192.168.1.254";
    static constexpr int kEventPort = 3333;
    static constexpr std::size_t kMaxBuffer = 64 * 1024;

    // Why a socket closed (its user data).
    enum CloseReason : long { kCloseUnknown = 0, kCloseByApp = 1, kCloseWithError = 2 };

    static KSSocketServer& sharedSocketServer();
    // Tests: cuts the socket quietly and drops the instance (before the main loop goes).
    static void resetShared();

    bool isConnect() const { return isConnected(); }
    bool isConnected() const;
    bool isHeartBeat() const { return isHeartBeat_; }

    void startConnectSocket(std::function<void(bool)> block);
    void cutOffSocket();
    bool SocketOpen(const std::string& host, long port);
    void socketSureDisconnectToSendNotificationAndStopHeart();

    void startHeartBeat();
    void stopHeartBeat();
    // A null text is sent as one blank. The time-out is not applied (writes wait as long as needed).
    void sendDataWithSocket(const std::optional<std::string>& text, int timeout, long tag);
    void sendDataWithSocket(const std::optional<std::string>& text) { sendDataWithSocket(text, 30, 128); }

    // Cuts the buffer into message dictionaries, in order, and leaves the unfinished tail in
    // it (nothing when there is none). Works on bytes, so a character split across reads
    // is kept whole; a tail larger than kMaxBuffer is dropped.
    static std::vector<nlohmann::json> paserData(std::optional<platform::Data>& buffer);

    const std::optional<platform::Data>& receiveSocketData() const { return receiveSocketData_; }
    long socketUserData() const;

private:
    KSSocketServer() = default;
    void didConnect(platform::TcpSocket* s);
    void didRead(platform::TcpSocket* s, const platform::Data& data, long tag);
    void willDisconnect(platform::TcpSocket* s, const platform::Error& e, const platform::Data& unread);
    void didDisconnect(platform::TcpSocket* s);
    void handleRead(const platform::Data& data);

    bool isHeartBeat_ = false;
    bool isconnected_ = false;
    std::shared_ptr<platform::TcpSocket> socket_;
    std::optional<platform::Data> receiveSocketData_;
    std::function<void(bool)> connectResultBlock_;
    std::uint64_t heartBeatTimer_ = 0;
};
