/*
 * Writes a JSON value as a fixed header followed by its CBOR encoding, and reads it back only when
 * that header matches. unarchive feeds the bytes after the header through BoundedReader, which
 * passes the parser's events on to the library's tree builder while counting open arrays and
 * objects. A failed read ends as nullopt, with the partly built value dropped.
 */
#include "platform/KeyedArchive.h"

#include <cstring>

#include <nlohmann/json.hpp>

namespace platform {

namespace {
constexpr char kMagic[] = "DCKA\x01";
// Leaves out the literal's closing zero byte: the array has 6 bytes, the header 5.
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
// Archived records are shallow; a deeper nesting is a damaged or hostile archive, refused
// before the recursive reader could exhaust the stack.
constexpr std::size_t kMaxDepth = 256;

using Json = nlohmann::json;

// Builds the value like the library's own DOM reader, with a nesting limit.
class BoundedReader {
public:
    // The false turns off exceptions for parse errors, so they arrive as a flag that failed()
    // reports.
    explicit BoundedReader(Json& out) : dom_(out, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
    bool key(Json::string_t& k) { return dom_.key(k); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    bool parse_error(std::size_t pos, const std::string& token, const nlohmann::detail::exception& e) {
        failed_ = true;
        return dom_.parse_error(pos, token, e);
    }
    bool failed() const { return failed_ || dom_.is_errored(); }

private:
    bool enter() {
        // Level 256 still passes and level 257 is refused; returning false stops the parse before
        // the deeper value is built.
        if (++depth_ > kMaxDepth) {
            failed_ = true;
            return false;
        }
        return true;
    }
    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t depth_ = 0;
    bool failed_ = false;
};
}  // namespace

Data KeyedArchive::archive(const nlohmann::json& object) {
    Data out(kMagic, kMagic + kMagicSize);
    auto body = nlohmann::json::to_cbor(object);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::optional<nlohmann::json> KeyedArchive::unarchive(const Data& data) {
    // A header with nothing after it is refused too. The shortest archive is 6 bytes: a null adds
    // one CBOR byte, and comes back as a JSON null, not as nullopt.
    if (data.size() <= kMagicSize || std::memcmp(data.data(), kMagic, kMagicSize) != 0) return std::nullopt;
    Json value;
    BoundedReader reader(value);
    try {
        // The last argument demands that the value use up all the bytes, so trailing data fails
        // the read.
        bool ok = Json::sax_parse(data.begin() + kMagicSize, data.end(), &reader, Json::input_format_t::cbor, true);
        if (!ok || reader.failed() || value.is_discarded()) return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;  // the reader's own limits (sizes beyond memory) end up here
    }
    return value;
}

}  // namespace platform
