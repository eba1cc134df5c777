#pragma once
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// An MD5 digest fed piece by piece, for bytes too many to hold at once (md5Hex in Data.h
// digests one buffer). One thread at a time.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void update(const void* bytes, std::size_t size);
    // The digest of everything fed, as 32 lower-case hexadecimal digits; the digest starts afresh.
    std::string hexDigest();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace platform
