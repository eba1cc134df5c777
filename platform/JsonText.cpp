#include "platform/JsonText.h"

namespace platform {

namespace {

// nlohmann's own tree builder behind a depth count: an array or object opening past the bound
// stops the parse there, before anything deeper is built. The parse itself keeps its state on
// the heap, so only the value it hands back needs the bound.
class DepthBoundBuilder {
public:
    using json = nlohmann::json;

    explicit DepthBoundBuilder(json& result) : builder_(result, false) {}

    bool null() { return builder_.null(); }
    bool boolean(bool v) { return builder_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return builder_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return builder_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) { return builder_.number_float(v, s); }
    bool string(json::string_t& v) { return builder_.string(v); }
    bool binary(json::binary_t& v) { return builder_.binary(v); }
    bool start_object(std::size_t n) { return enter() && builder_.start_object(n); }
    bool key(json::string_t& k) { return builder_.key(k); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t n) { return enter() && builder_.start_array(n); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    bool parse_error(std::size_t position, const std::string& token, const json::exception& e) {
        return builder_.parse_error(position, token, e);
    }

    bool tooDeep() const { return tooDeep_; }
    bool errored() const { return builder_.is_errored(); }

private:
    bool enter() {
        if (++depth_ <= JsonText::kMaxDepth) return true;
        tooDeep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> builder_;
    int depth_ = 0;
    bool tooDeep_ = false;
};

}  // namespace

nlohmann::json JsonText::parse(std::string_view text, Outcome* outcome) {
    nlohmann::json result;
    DepthBoundBuilder builder(result);
    const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                                              true, false);
    Outcome got = Outcome::Parsed;
    if (builder.tooDeep()) got = Outcome::TooDeep;
    else if (!ok || builder.errored()) got = Outcome::Malformed;
    if (outcome) *outcome = got;
    if (got != Outcome::Parsed) return nlohmann::json(nlohmann::json::value_t::discarded);
    return result;
}

}  // namespace platform
