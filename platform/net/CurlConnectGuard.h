#pragma once
#include <optional>

#include "platform/Error.h"

struct curl_slist;

namespace platform {

// The connect guard on one libcurl transfer, the same for every HTTP reader of the app: the
// network map's entries as curl's CONNECT_TO (URLs keep their host), http and https only, no
// redirect followed by curl itself (it would resolve the next host before the guard could
// refuse it), and under the loopback rule no proxy and a socket opener that refuses any address
// outside loopback. A refused connect leaves the guard's error in the `refusal` given to
// `apply`; curl then fails the transfer with a connect error.
//
// Threads: `apply` where the handle is set up; the opener runs on the transfer's thread. The
// guard and `refusal` must outlive the handle's transfer.
class CurlConnectGuard {
public:
    CurlConnectGuard() = default;
    ~CurlConnectGuard();
    CurlConnectGuard(const CurlConnectGuard&) = delete;
    CurlConnectGuard& operator=(const CurlConnectGuard&) = delete;

    // `easy` is the transfer's CURL handle.
    void apply(void* easy, std::optional<Error>& refusal);

private:
    friend struct CurlConnectGuardOpener;
    curl_slist* connectTo_ = nullptr;
    std::optional<Error>* refusal_ = nullptr;
};

}  // namespace platform
