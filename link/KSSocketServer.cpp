/*
 * Runs the TCP connection on which the camera reports events. startConnectSocket makes a socket
 * whose callbacks drive the rest: didConnect starts the keep-alive and the first read, didRead
 * collects bytes, and paserData cuts them into messages that are posted as notifications. On a
 * close, willDisconnect runs before didDisconnect and may record a reason in the socket's user
 * data, which then decides whether to reconnect. The isconnected_ flag guards against a second
 * connection and a second loss notice.
 */
#include "link/KSSocketServer.h"

#include <algorithm>
#include <mutex>

#include "foundation/JJLogFile.h"
#include "link/DDGPSSender.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/net/Location.h"
#include "platform/net/TcpSocket.h"
#include "platform/net/XmlDictionary.h"
#include "platform/services/SharedSlot.h"

namespace {

constexpr std::string_view kEndTag = "</Function>";

bool isControl(std::uint8_t c) { return c < 0x20 || c == 0x7f; }

}  // namespace

KSSocketServer& KSSocketServer::sharedSocketServer() {
    return *platform::sharedSlot<KSSocketServer>().get(
        [] { return std::shared_ptr<KSSocketServer>(new KSSocketServer()); },
        [](KSSocketServer& old) {
            // Timer and callbacks both capture the raw object, so they are removed before it goes.
            // Callbacks are cleared ahead of disconnect, so that the close cannot start a
            // reconnect.
            old.stopHeartBeat();
            if (old.socket_) {
                old.socket_->clearCallbacks();
                old.socket_->disconnect();
                old.socket_.reset();
            }
        });
}

void KSSocketServer::resetShared() { platform::sharedSlot<KSSocketServer>().reset(); }

bool KSSocketServer::isConnected() const { return isconnected_ && socket_ && socket_->isConnected(); }

long KSSocketServer::socketUserData() const { return socket_ ? socket_->userData() : 0; }

void KSSocketServer::startConnectSocket(std::function<void(bool)> block) {
    // An empty block leaves the earlier one in place, so the automatic reconnect, which passes
    // nullptr, still reports to the last caller. When already connected, the new block is stored
    // but not called now.
    if (block) connectResultBlock_ = std::move(block);
    if (isconnected_) return;
    JJLOG("startConnectSocket");
    // A new socket for every attempt; the callbacks ignore any socket but the current one.
    socket_ = platform::TcpSocket::create({});
    // The raw pointer serves only for comparison with socket_; capturing the shared pointer would
    // let the socket own itself through its callbacks.
    platform::TcpSocket* s = socket_.get();
    socket_->setCallbacks({
        [this, s] { didConnect(s); },
        [this, s](const platform::Data& d, long tag) { didRead(s, d, tag); },
        {},
        [this, s](const platform::Error& e, const platform::Data& unread) { willDisconnect(s, e, unread); },
        [this, s] { didDisconnect(s); },
    });
    SocketOpen(kCameraHost, kEventPort);
}

bool KSSocketServer::SocketOpen(const std::string& host, long port) {
    if (socket_ && !socket_->isConnected()) {
        JJLOGF("connectToHost,ip:%s,port:%ld", host.c_str(), port);
        // A refusal of the attempt itself (the loopback guard) is ignored: nothing follows.
        if (auto refused = socket_->connect(host, int(port), std::chrono::seconds(20)))
            JJLOG(refused->description);
    }
    return false;
}

void KSSocketServer::didConnect(platform::TcpSocket* s) {
    if (s != socket_.get()) return;
    isconnected_ = true;
    JJLOG("didConnectToHost");
    if (platform::LocationManager::locationServicesEnabled())
        DDGPSSender::shareDDGpsSender().startSynchronousGPSData();
    else
        startHeartBeat();
    // Each read is asked for singly: this is the first, and didRead asks for the next. Without
    // either call, events stop arriving.
    socket_->read(0);
    if (connectResultBlock_) connectResultBlock_(true);
}

void KSSocketServer::startHeartBeat() {
    if (isHeartBeat_) return;
    isHeartBeat_ = true;
    // One timer at a time: a stop and a restart can never leave two loops.
    sendDataWithSocket(kKeepAlive, 30, 1000);
    heartBeatTimer_ = platform::RunLoop::main().every(std::chrono::seconds(1), [this] {
        if (isHeartBeat_) sendDataWithSocket(kKeepAlive, 30, 1000);
    });
}

void KSSocketServer::stopHeartBeat() {
    isHeartBeat_ = false;
    if (heartBeatTimer_) platform::RunLoop::main().cancel(heartBeatTimer_);
    // Zero means that no timer is running, which makes a repeated stop harmless.
    heartBeatTimer_ = 0;
}

void KSSocketServer::sendDataWithSocket(const std::optional<std::string>& text, int, long tag) {
    std::string t = text ? *text : std::string(" ");
    JJLOGF("sendDataWithSocket,data:%s", t.c_str());
    if (socket_) socket_->write(t, tag);
}

void KSSocketServer::didRead(platform::TcpSocket* s, const platform::Data& data, long tag) {
    JJLOGF("didReadData:%s,tag:%ld", platform::stringFromData(data).c_str(), tag);
    if (s != socket_.get()) return;
    handleRead(data);
    socket_->read(0);
}

void KSSocketServer::handleRead(const platform::Data& data) {
    if (!receiveSocketData_) receiveSocketData_.emplace();
    receiveSocketData_->insert(receiveSocketData_->end(), data.begin(), data.end());
    // The whole batch is cut and the buffer trimmed before the first post, so an observer that
    // looks at receiveSocketData sees only the unfinished tail.
    for (auto& message : paserData(receiveSocketData_)) {
        message[KSCarCameraNotification::kTypeKey] = KSCarCameraNotification::kTypePush;
        platform::NotificationCenter::defaultCenter().post(KSCarCameraNotification::kName, message);
    }
}

void KSSocketServer::willDisconnect(platform::TcpSocket* s, const platform::Error& e, const platform::Data& unread) {
    if (s != socket_.get()) return;
    JJLOGF("willDisconnectWithError,error:%s,debugdescroption:%s", e.description.c_str(),
           (e.domain + " " + std::to_string(e.code)).c_str());
    if (!unread.empty()) {
        // Unread data is handled as a read; the close then counts as unknown (reconnect).
        JJLOGF("didReadData:%s,tag:%ld", platform::stringFromData(unread).c_str(), 0L);
        handleRead(unread);
    } else {
        // An error, or an orderly close, with nothing left to read: the camera ended it.
        socket_->setUserData(kCloseWithError);
    }
    // The block is kept after use, so it also gets false when an established connection is lost,
    // not just when an attempt fails.
    if (connectResultBlock_) connectResultBlock_(false);
}

void KSSocketServer::didDisconnect(platform::TcpSocket* s) {
    if (s != socket_.get()) return;
    // This has to come before the reconnect: it clears isconnected_, and startConnectSocket
    // returns at once while that is set.
    socketSureDisconnectToSendNotificationAndStopHeart();
    long reason = socket_->userData();
    JJLOGF("socketDidDisconnect,userData:%ld", reason);
    if (reason == kCloseUnknown) startConnectSocket(nullptr);
}

void KSSocketServer::socketSureDisconnectToSendNotificationAndStopHeart() {
    // Both cutOffSocket and didDisconnect end up here; the flag lets only the first of them post.
    // It is cleared before posting, so an observer can start a new connection straight away.
    if (!isconnected_) return;
    isconnected_ = false;
    stopHeartBeat();
    platform::NotificationCenter::defaultCenter().post(KSCarCameraNotification::kName, nlohmann::json{{KSCarCameraNotification::kTypeKey, KSCarCameraNotification::kTypeConnectFailed}});
}

void KSSocketServer::cutOffSocket() {
    JJLOG("cutOffSocket");
    if (socket_) {
        // The reason is set before disconnecting, so didDisconnect finds it and does not
        // reconnect.
        socket_->setUserData(kCloseByApp);
        socket_->disconnect();
    }
    socketSureDisconnectToSendNotificationAndStopHeart();
}

std::vector<nlohmann::json> KSSocketServer::paserData(std::optional<platform::Data>& buffer) {
    std::vector<nlohmann::json> out;
    if (!buffer) return out;
    platform::Data bytes;
    bytes.reserve(buffer->size());
    // Zero bytes are removed first, since one inside an end tag would hide it from the search.
    std::copy_if(buffer->begin(), buffer->end(), std::back_inserter(bytes), [](std::uint8_t c) { return c != 0; });

    std::size_t start = 0;
    for (;;) {
        // For "<Function>a</Function><Fun" the tag is found at 11 and ends at 22, so bytes 0 to 22
        // form a message. The next search finds nothing, and the 4 bytes "<Fun" stay for the next
        // read.
        auto it = std::search(bytes.begin() + std::ptrdiff_t(start), bytes.end(), kEndTag.begin(), kEndTag.end());
        if (it == bytes.end()) break;
        std::size_t end = std::size_t(it - bytes.begin()) + kEndTag.size();
        std::size_t b = start, e = end;
        while (b < e && isControl(bytes[b])) ++b;
        while (e > b && isControl(bytes[e - 1])) --e;
        std::string_view message(reinterpret_cast<const char*>(bytes.data()) + b, e - b);
        // Text that does not parse is skipped, and start still moves past it, so one bad message
        // cannot block those behind it.
        if (auto dict = platform::XmlDictionary::dictionaryWithData(message)) out.push_back(std::move(*dict));
        start = end;
    }
    if (start >= bytes.size()) {
        // The limit applies to the tail alone, after complete messages are taken out: 65536 bytes
        // are kept, 65537 are dropped.
        buffer.reset();
    } else if (bytes.size() - start > kMaxBuffer) {
        JJLOGF("receive buffer over %zu bytes without a message end, dropped", kMaxBuffer);
        buffer.reset();
    } else {
        buffer = platform::Data(bytes.begin() + std::ptrdiff_t(start), bytes.end());
    }
    return out;
}
