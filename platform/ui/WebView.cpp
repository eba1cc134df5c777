#include "platform/ui/WebView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "platform/Data.h"
#include "platform/RunLoop.h"
#include "platform/ui/Animation.h"

namespace platform {

namespace {

WebView::PageProvider& provider() {
    static WebView::PageProvider p;
    return p;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Position of `needle` in `hay` from `from`, ignoring case; npos when absent.
std::size_t findNoCase(const std::string& hay, const std::string& needle, std::size_t from = 0) {
    std::string h = lower(hay), n = lower(needle);
    return h.find(n, from);
}

// The value of an attribute of an opening tag ("" when absent or without a value).
std::string attribute(const std::string& tag, const std::string& name) {
    std::string t = lower(tag);
    std::size_t pos = 0;
    while ((pos = t.find(lower(name), pos)) != std::string::npos) {
        bool startOk = pos > 0 && std::isspace(static_cast<unsigned char>(t[pos - 1]));
        std::size_t after = pos + name.size();
        std::size_t k = after;
        while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
        if (!startOk || k >= t.size() || t[k] != '=') {
            pos = after;
            continue;
        }
        ++k;
        while (k < t.size() && std::isspace(static_cast<unsigned char>(t[k]))) ++k;
        if (k >= t.size()) return "";
        char q = tag[k];
        if (q == '"' || q == '\'') {
            std::size_t end = tag.find(q, k + 1);
            return end == std::string::npos ? "" : tag.substr(k + 1, end - k - 1);
        }
        std::size_t end = k;
        while (end < tag.size() && !std::isspace(static_cast<unsigned char>(tag[end])) && tag[end] != '>') ++end;
        return tag.substr(k, end - k);
    }
    return "";
}

// Whether an opening tag carries a bare or valued attribute.
bool hasAttribute(const std::string& tag, const std::string& name) {
    std::string t = lower(tag), n = lower(name);
    std::size_t pos = 0;
    while ((pos = t.find(n, pos)) != std::string::npos) {
        std::size_t after = pos + n.size();
        bool startOk = pos > 0 && std::isspace(static_cast<unsigned char>(t[pos - 1]));
        bool endOk = after >= t.size() || std::isspace(static_cast<unsigned char>(t[after])) || t[after] == '=' ||
                     t[after] == '>' || t[after] == '/';
        if (startOk && endOk) return true;
        pos = after;
    }
    return false;
}

bool consume(const std::string& s, std::size_t& pos, const std::string& token) {
    if (s.compare(pos, token.size(), token) != 0) return false;
    pos += token.size();
    return true;
}

bool readNumber(const std::string& s, std::size_t& pos, std::size_t& out) {
    std::size_t start = pos;
    while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
    if (pos == start || pos - start > 9) return false;
    out = std::stoul(s.substr(start, pos - start));
    return true;
}

// As the page's Number.toFixed writes a number: of two equally near results, the larger.
std::string formatNumber(double v, int decimals) {
    char buf[64];
    if (decimals >= 0) {
        double scale = std::pow(10.0, decimals);
        double n = std::floor(v * scale + 0.5);
        std::snprintf(buf, sizeof buf, "%.*f", decimals, n / scale);
    } else {
        std::snprintf(buf, sizeof buf, "%.15g", v);
    }
    return buf;
}

}  // namespace

double WebView::Video::currentTime() const {
    double t = startTime + (paused ? 0 : mediaTime() - playingSince);
    return duration > 0 ? std::min(t, duration) : t;
}

WebView::WebView(const Rect& frame) : View(frame) { setBackgroundColor(Color::whiteColor()); }

WebView::~WebView() { RunLoop::main().cancelPerforms(this); }

void WebView::setPageProvider(PageProvider p) { provider() = std::move(p); }

void WebView::parse(const std::string& html) {
    html_ = html;
    title_.clear();
    videos_.clear();
    std::size_t t = findNoCase(html, "<title");
    if (t != std::string::npos) {
        std::size_t open = html.find('>', t);
        std::size_t close = open == std::string::npos ? open : findNoCase(html, "</title", open);
        if (close != std::string::npos) {
            std::string text = html.substr(open + 1, close - open - 1);
            auto b = text.find_first_not_of(" \t\r\n");
            auto e = text.find_last_not_of(" \t\r\n");
            title_ = b == std::string::npos ? "" : text.substr(b, e - b + 1);
        }
    }
    std::size_t pos = 0;
    while ((pos = findNoCase(html, "<video", pos)) != std::string::npos) {
        std::size_t after = pos + 6;
        if (after < html.size() && std::isalnum(static_cast<unsigned char>(html[after]))) {
            pos = after;
            continue;
        }
        std::size_t end = html.find('>', after);
        std::string tag = html.substr(pos, end == std::string::npos ? std::string::npos : end - pos + 1);
        Video v;
        v.duration = std::atof(attribute(tag, "data-duration").c_str());
        v.startTime = std::atof(attribute(tag, "data-current-time").c_str());
        if (hasAttribute(tag, "autoplay")) {
            v.paused = false;
            v.playingSince = mediaTime();
        }
        videos_.push_back(v);
        pos = after;
    }
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseURL) {
    url_ = baseURL.empty() ? "about:blank" : baseURL;
    loading_ = true;
    if (auto d = delegate.lock()) d->didStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().performAfter(this, "load", RunLoop::Duration::zero(), [weak, html] {
        if (auto self = weak.lock()) static_cast<WebView*>(self.get())->finishLoad(html);
    });
}

void WebView::loadRequest(const std::string& url) {
    if (auto d = delegate.lock())
        if (!d->shouldStartLoad(*this, url)) return;
    url_ = url;
    loading_ = true;
    if (auto d = delegate.lock()) d->didStartLoad(*this);
    std::weak_ptr<View> weak = weak_from_this();
    RunLoop::main().performAfter(this, "load", RunLoop::Duration::zero(), [weak, url] {
        auto self = weak.lock();
        if (!self) return;
        auto* web = static_cast<WebView*>(self.get());
        std::optional<std::string> page;
        if (url.rfind("file://", 0) == 0) {
            if (auto data = readFile(url.substr(7))) page = stringFromData(*data);
        } else if (provider()) {
            page = provider()(url);
        }
        if (page)
            web->finishLoad(*page);
        else
            web->failLoad(Error{"WebView", -1009, "The page could not be loaded: " + url});
    });
}

void WebView::finishLoad(const std::string& html) {
    auto keep = weak_from_this().lock();
    parse(html);
    loading_ = false;
    if (auto d = delegate.lock()) d->didFinishLoad(*this);
}

void WebView::failLoad(const Error& e) {
    auto keep = weak_from_this().lock();
    loading_ = false;
    if (auto d = delegate.lock()) d->didFailLoad(*this, e);
}

void WebView::reload() {
    if (url_ == "about:blank")
        loadHTMLString(html_);
    else
        loadRequest(url_);
}

void WebView::stopLoading() {
    RunLoop::main().cancelPerforms(this, "load");
    loading_ = false;
}

std::string WebView::stringByEvaluatingJavaScript(const std::string& script) {
    std::string s = script;
    s.erase(std::remove_if(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c); }), s.end());
    if (!s.empty() && s.back() == ';') s.pop_back();
    if (s == "document.title") return title_;
    // document[.documentElement].getElementsByTagName("video") followed by a member.
    std::size_t pos = 0;
    if (!consume(s, pos, "document")) return "";
    consume(s, pos, ".documentElement");
    if (!consume(s, pos, ".getElementsByTagName(")) return "";
    if (pos >= s.size() || (s[pos] != '"' && s[pos] != '\'')) return "";
    char quote = s[pos++];
    std::size_t close = s.find(quote, pos);
    if (close == std::string::npos) return "";
    std::string tagName = lower(s.substr(pos, close - pos));
    pos = close + 1;
    if (!consume(s, pos, ")")) return "";
    std::size_t count = tagName == "video" ? videos_.size() : 0;
    if (s.compare(pos, std::string::npos, ".length") == 0) return std::to_string(count);
    std::size_t index = 0;
    if (!consume(s, pos, "[") || !readNumber(s, pos, index) || !consume(s, pos, "].")) return "";
    if (index >= count) return "";  // the script throws in the page
    std::size_t nameEnd = pos;
    while (nameEnd < s.size() && std::isalpha(static_cast<unsigned char>(s[nameEnd]))) ++nameEnd;
    std::string name = s.substr(pos, nameEnd - pos);
    pos = nameEnd;
    bool call = consume(s, pos, "()");
    int decimals = -1;
    if (consume(s, pos, ".toFixed(")) {
        std::size_t d = 0;
        if (!readNumber(s, pos, d) || d > 20 || !consume(s, pos, ")")) return "";
        decimals = static_cast<int>(d);
    }
    if (pos != s.size()) return "";
    Video& v = videos_[index];
    if (call) {
        if (name == "play") {
            if (v.paused) {
                v.paused = false;
                v.playingSince = mediaTime();
            }
        } else if (name == "pause") {
            if (!v.paused) {
                v.startTime = v.currentTime();
                v.paused = true;
            }
        }
        return "";
    }
    if (name == "duration") return formatNumber(v.duration, decimals);
    if (name == "currentTime") return formatNumber(v.currentTime(), decimals);
    if (name == "paused" && decimals < 0) return v.paused ? "true" : "false";
    return "";
}

}  // namespace platform
