/*
 * Sets up a curl handle so that the network map decides where it connects. `apply` installs the
 * options and passes the guard itself to the socket opener, which curl calls with the address
 * already resolved. The opener therefore judges the real destination, whatever host name the URL
 * carried.
 */
#include "platform/net/CurlConnectGuard.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/net/NetworkMap.h"

namespace platform {

struct CurlConnectGuardOpener {
    static curl_socket_t open(void* clientp, curlsocktype, curl_sockaddr* address) {
        auto* guard = static_cast<CurlConnectGuard*>(clientp);
        if (NetworkMap::loopbackOnly()) {
            bool loop = false;
            char text[INET6_ADDRSTRLEN] = {};
            if (address->family == AF_INET) {
                auto* sin = reinterpret_cast<sockaddr_in*>(&address->addr);
                loop = (ntohl(sin->sin_addr.s_addr) >> 24) == 127;
                inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text);
            } else if (address->family == AF_INET6) {
                auto* sin6 = reinterpret_cast<sockaddr_in6*>(&address->addr);
                inet_ntop(AF_INET6, &sin6->sin6_addr, text, sizeof text);
                loop = NetworkMap::isLoopbackHost(text);
            }
            // Address families other than IPv4 and IPv6 leave `loop` false and are refused too.
            if (!loop) {
                if (guard->refusal_) *guard->refusal_ = NetworkMap::checkTarget(Endpoint{text, 0}, "HTTP");
                return CURL_SOCKET_BAD;
            }
        }
        return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    }
};

CurlConnectGuard::~CurlConnectGuard() {
    if (connectTo_) curl_slist_free_all(connectTo_);
}

void CurlConnectGuard::apply(void* easy, std::optional<Error>& refusal) {
    CURL* e = static_cast<CURL*>(easy);
    refusal_ = &refusal;
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, &CurlConnectGuardOpener::open);
    curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, this);
    // An empty string turns proxies off, including those curl would take from the environment.
    if (NetworkMap::loopbackOnly()) curl_easy_setopt(e, CURLOPT_PROXY, "");
    if (connectTo_) {
        curl_slist_free_all(connectTo_);
        connectTo_ = nullptr;
    }
    // curl does not copy this list, so it stays in `connectTo_` until the next `apply` or the
    // destructor.
    for (const auto& c : NetworkMap::shared().curlConnectTo()) connectTo_ = curl_slist_append(connectTo_, c.c_str());
    if (connectTo_) curl_easy_setopt(e, CURLOPT_CONNECT_TO, connectTo_);
}

}  // namespace platform
