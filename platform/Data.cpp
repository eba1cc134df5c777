/*
 * Converts bytes to and from base64, computes MD5 digests as hexadecimal text, and reads and
 * writes whole files. The base64 pair works on groups of three bytes and four characters and keeps
 * no state between calls. Digests come from OpenSSL, either in one call or through an Md5 object
 * that is fed piece by piece. Decoding and file access report failure through their return values.
 */
#include "platform/Data.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>

#include "platform/Md5.h"

namespace platform {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int decodeChar(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

// Three bytes form a 24-bit number that is cut into four 6-bit indexes. One or two leftover bytes
// are filled up with zero bits and padded: the single byte 0x4D gives the indexes 19 and 16, so
// "TQ==".
std::string base64Encode(const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < size; i += 3) {
        std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < size) {
        std::uint32_t v = p[i] << 16;
        if (i + 1 < size) v |= p[i + 1] << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += (i + 1 < size) ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Data> base64Decode(std::string_view text) {
    // Unpadded text is refused here; empty text passes and gives empty data.
    if (text.size() % 4 != 0) return std::nullopt;
    Data out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + k];
            if (c == '=') {
                // Padding only at the very end, in the last two places.
                if (i + 4 != text.size() || k < 2) return std::nullopt;
                v[k] = 0;
                ++pad;
            } else {
                // A character after padding is refused, as in "TQ=A".
                if (pad) return std::nullopt;
                v[k] = decodeChar(c);
                if (v[k] < 0) return std::nullopt;
            }
        }
        // For "TQ==" the values 19, 16, 0 and 0 give a top byte of 19 * 4 + 1 = 77, or 0x4D. The
        // two pads then suppress the other two bytes.
        std::uint32_t n = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(n >> 16));
        if (pad < 2) out.push_back(static_cast<std::uint8_t>(n >> 8));
        if (pad < 1) out.push_back(static_cast<std::uint8_t>(n));
    }
    return out;
}

namespace {
std::string hexOf(const unsigned char* digest, unsigned int len) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}
}  // namespace

std::string md5Hex(const void* bytes, std::size_t size) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EVP_Digest(bytes, size, digest.data(), &len, EVP_md5(), nullptr);
    return hexOf(digest.data(), len);
}

// Owns the OpenSSL context, which is freed together with this struct.
struct Md5::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Md5::Md5() : context_(std::make_unique<Context>()) { EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr); }
// Defaulted here, after Context is complete, because destroying context_ needs its destructor.
Md5::~Md5() = default;

void Md5::update(const void* bytes, std::size_t size) { EVP_DigestUpdate(context_->ctx, bytes, size); }

std::string Md5::hexDigest() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    EVP_DigestFinal_ex(context_->ctx, digest.data(), &len);
    // A finished context takes no more updates, so it is started afresh. The next update() begins
    // a new message, and a second hexDigest() straight away gives the digest of empty input.
    EVP_DigestInit_ex(context_->ctx, EVP_md5(), nullptr);
    return hexOf(digest.data(), len);
}

// An empty file gives empty data, which differs from the nothing returned for a file that cannot
// be opened.
std::optional<Data> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    Data d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return d;
}

bool writeFileAtomically(const std::string& path, const void* bytes, std::size_t size) {
    // A generator per thread needs no lock, and the random suffix keeps concurrent writers of one
    // path off each other's temporary file.
    static thread_local std::mt19937_64 rng{std::random_device{}()};
    std::string tmp = path + ".tmp-" + std::to_string(rng());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto* p = static_cast<const char*>(bytes);
    std::size_t left = size;
    bool ok = true;
    // write() may take only part of the bytes, so the loop continues from where it stopped. With
    // size 0 it is skipped and the result is an empty file.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    // Flushing comes before the rename, so the target name is not switched to contents that have
    // yet to reach the disk. The file is closed even after a failure, to release the descriptor.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(tmp.c_str());
    return ok;
}

}  // namespace platform
