/*
 * Turns script text into a list of steps, or into messages that say which lines are wrong. load
 * reads a file and hands its text to parse, which cuts it into lines; tokenize splits each line
 * into words and quoted texts, and parseStep picks the rule for its first word. The helpers report
 * through an error text, where empty means success, and fill the step as they go, so a step is
 * kept only when its error is empty. Whether a tab or view exists is not known here; that shows
 * when the step runs.
 */
#include "host/Script.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/Data.h"
#include "platform/Strings.h"

namespace {

// `quoted` keeps a text apart from a keyword with the same letters: type "erase" types the word,
// while type erase deletes.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into words and quoted texts; an error text when a quote is left open.
std::vector<Token> tokenize(std::string_view line, std::string& error) {
    // `error` must be empty on entry, since the nested call below is judged by it.
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            ++i;
            continue;
        }
        Token t;
        if (line[i] == '"') {
            t.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // Only \" and a doubled backslash are escapes. Before any other character the
                // backslash stays, so \n in a script is two characters, not a line break.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) c = line[i++];
                t.text += c;
            }
            if (!closed) {
                error = "a quoted text is not closed";
                return {};
            }
            // A word glued to a closing quote is a mistake, not a second word.
            if (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                error = "expected a blank after the quoted text \"" + t.text + "\"";
                return {};
            }
        } else {
            std::size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
                // A quote ends the word only right after a colon. Elsewhere, as in ab"c, it is an
                // ordinary character of the word.
                if (line[i] == '"' && i > start && line[i - 1] == ':') break;
                ++i;
            }
            t.text = std::string(line.substr(start, i - start));
            // id:"..." and key:"..." take the quoted text after the colon.
            if (t.text.back() == ':' && i < line.size() && line[i] == '"') {
                std::string prefix = t.text;
                // The rest of the line starts at the quote, so its first token is the quoted text
                // and the others are the words after it. For id:"a b" still, the rest is [a b] and
                // [still], and the result is [id:a b] and [still].
                std::vector<Token> rest = tokenize(line.substr(i), error);
                if (!error.empty()) return {};
                if (!rest.empty()) {
                    // The joined token stays unquoted, so parseTarget still sees the id: or key:
                    // in front and does not take it for a text to look for.
                    t.text = prefix + rest.front().text;
                    out.push_back(t);
                    for (std::size_t k = 1; k < rest.size(); ++k) out.push_back(rest[k]);
                }
                // The nested call has read to the end of the line; going on with the loop would
                // read the same part twice.
                return out;
            }
        }
        out.push_back(std::move(t));
    }
    return out;
}

// Accepts 0 to kMaxSeconds, both included, and only if the whole text is a number: "3.5s" gives
// nothing. Whether the token was quoted is for the caller to check.
std::optional<double> parseSeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || !end || *end != '\0' || !std::isfinite(v) || v < 0 || v > Script::kMaxSeconds)
        return std::nullopt;
    return v;
}

std::string quote(const std::string& s) { return "\"" + s + "\""; }

// Reads an optional "within S" from tokens[at...], the end of the line; an error text when
// something else is there.
std::string parseWithin(const std::vector<Token>& tokens, std::size_t at, ScriptStep& step) {
    // Leaves step.seconds alone, so the caller must have put the default there before.
    if (at == tokens.size()) return "";
    if (tokens[at].quoted || tokens[at].text != "within") {
        const char* after = step.kind == ScriptStep::Kind::SelectTab ? " after the tab" : " after the target";
        return "unexpected " + quote(tokens[at].text) + after;
    }
    if (tokens.size() <= at + 1) return "\"within\" needs a number of seconds";
    auto s = parseSeconds(tokens[at + 1].text);
    if (!s || tokens[at + 1].quoted)
        return "\"within\" needs a number of seconds from 0 to 3600, got " + quote(tokens[at + 1].text);
    step.seconds = *s;
    if (tokens.size() > at + 2) return "unexpected " + quote(tokens[at + 2].text) + " at the end";
    return "";
}

// Reads TARGET [STATE] [within S] from tokens[first...]; an error text when they do not fit.
// A state word is read only for expectations.
std::string parseTarget(const std::vector<Token>& tokens, std::size_t first, ScriptStep& step, double defaultWithin) {
    const std::string& verb = tokens[0].text;
    const std::string wanted = verb + " needs a target: id:NAME, key:NAME or \"TEXT\"";
    if (tokens.size() <= first) return wanted;
    const Token& t = tokens[first];
    if (t.quoted) {
        step.target = ScriptStep::Target::Text;
        step.value = t.text;
    } else if (t.text.rfind("id:", 0) == 0) {
        // Searching backwards from position 0 can match only there, which makes this a test for a
        // prefix.
        step.target = ScriptStep::Target::Identifier;
        step.value = t.text.substr(3);
    } else if (t.text.rfind("key:", 0) == 0) {
        step.target = ScriptStep::Target::Key;
        step.value = t.text.substr(4);
    } else {
        return wanted + ", got " + quote(t.text);
    }
    // Catches "" as well as a bare id: or key:. For a swipe this matters twice: the runner takes
    // an empty value to mean the whole screen.
    if (step.value.empty()) return verb + " has an empty target";
    step.seconds = defaultWithin;
    std::size_t i = first + 1;
    // For other steps a state word is left in place, and parseWithin then reports it as
    // unexpected.
    if (step.kind == ScriptStep::Kind::Expect && i < tokens.size() && !tokens[i].quoted) {
        if (tokens[i].text == "painted") {
            step.state = ScriptStep::State::Painted;
            ++i;
        } else if (tokens[i].text == "still") {
            step.state = ScriptStep::State::Still;
            ++i;
        }
    }
    // An index still at first + 1 means no state was read, so the message can list the states.
    // After expect id:a still, a stray word gets parseWithin's plainer message instead.
    if (i < tokens.size() && step.kind == ScriptStep::Kind::Expect && i == first + 1 &&
        (tokens[i].quoted || tokens[i].text != "within"))
        return "unexpected " + quote(tokens[i].text) + " after the target (states: painted, still; then within S)";
    return parseWithin(tokens, i, step);
}

// Fills a "type" step: a quoted text, erase [N] or return.
std::string parseType(const std::vector<Token>& tokens, ScriptStep& step) {
    // Provisional: erase and return replace it below.
    step.kind = ScriptStep::Kind::Type;
    const std::string wanted = "type needs a quoted text, erase [N] or return";
    if (tokens.size() < 2) return wanted;
    if (!tokens[1].quoted && tokens[1].text == "erase") {
        step.kind = ScriptStep::Kind::Erase;
        if (tokens.size() == 2) return "";
        const std::string& n = tokens[2].text;
        // The length and digit checks come before atoi, so it gets at most four digits and cannot
        // overflow. Zero, also written 0000, is refused because the runner reads an index of 0 as
        // all of the text.
        if (tokens[2].quoted || n.empty() || n.size() > 4 || n.find_first_not_of("0123456789") != std::string::npos ||
            std::atoi(n.c_str()) == 0)
            return "erase needs a number of characters from 1 to 9999 (none: all of the text), got " + quote(n);
        step.index = std::atoi(n.c_str());
        if (tokens.size() > 3) return "unexpected " + quote(tokens[3].text) + " at the end";
        return "";
    }
    if (!tokens[1].quoted && tokens[1].text == "return") {
        step.kind = ScriptStep::Kind::Return;
        if (tokens.size() > 2) return "unexpected " + quote(tokens[2].text) + " at the end";
        return "";
    }
    if (!tokens[1].quoted) return wanted + ", got " + quote(tokens[1].text);
    if (tokens.size() > 2) return "unexpected " + quote(tokens[2].text) + " at the end";
    // An empty text is accepted here, unlike an empty target.
    step.value = tokens[1].text;
    return "";
}

// Fills the step from one line's tokens; an error text when the line is not a step.
std::string parseStep(const std::vector<Token>& tokens, ScriptStep& step) {
    // Needs at least one token; parse skips lines that are empty once trimmed.
    const std::string& verb = tokens[0].text;
    auto onlyOne = [&](const std::string& what) -> std::string {
        if (tokens.size() < 2) return verb + " needs " + what;
        if (tokens.size() > 2) return "unexpected " + quote(tokens[2].text) + " at the end";
        return "";
    };
    if (tokens[0].quoted) return "a line starts with a step, not with a quoted text";
    if (verb == "tab") {
        step.kind = ScriptStep::Kind::SelectTab;
        step.seconds = Script::kDefaultTapWithin;
        if (tokens.size() < 2) return "tab needs the number of a tab (0 is the first)";
        const std::string& n = tokens[1].text;
        // Two digits at most, so 0 to 99. The runner compares the number with the tabs really
        // there.
        if (tokens[1].quoted || n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos)
            return "tab needs the number of a tab (0 is the first), got " + quote(n);
        step.index = std::atoi(n.c_str());
        return parseWithin(tokens, 2, step);
    }
    if (verb == "tap") {
        step.kind = ScriptStep::Kind::Tap;
        return parseTarget(tokens, 1, step, Script::kDefaultTapWithin);
    }
    if (verb == "expect") {
        step.kind = ScriptStep::Kind::Expect;
        return parseTarget(tokens, 1, step, Script::kDefaultExpectWithin);
    }
    if (verb == "type") return parseType(tokens, step);
    if (verb == "wait") {
        step.kind = ScriptStep::Kind::Wait;
        if (auto e = onlyOne("a number of seconds"); !e.empty()) return e;
        auto s = parseSeconds(tokens[1].text);
        if (!s || tokens[1].quoted) return "wait needs a number of seconds from 0 to 3600, got " + quote(tokens[1].text);
        step.seconds = *s;
        return "";
    }
    if (verb == "screenshot") {
        step.kind = ScriptStep::Kind::Screenshot;
        if (auto e = onlyOne("a file name ending in .png"); !e.empty()) return e;
        const std::string& f = tokens[1].text;
        // Five characters is the shortest name, as in a.png, so .png alone is refused. The ending
        // must be in small letters. A quoted name is fine and may hold blanks.
        if (f.size() < 5 || f.compare(f.size() - 4, 4, ".png") != 0)
            return "screenshot needs a file name ending in .png, got " + quote(f);
        step.value = f;
        return "";
    }
    if (verb == "swipe") {
        step.kind = ScriptStep::Kind::Swipe;
        if (tokens.size() < 2) return "swipe needs a direction: left, right, up or down";
        const std::string& d = tokens[1].text;
        if (tokens[1].quoted || (d != "left" && d != "right" && d != "up" && d != "down"))
            return "swipe needs a direction: left, right, up or down, got " + quote(d);
        step.direction = d;
        // A target makes the finger move within that view instead of across the screen.
        if (tokens.size() == 2) return "";
        // A time limit needs a target before it: in swipe up within 3, the word within is read as
        // the target and refused.
        return parseTarget(tokens, 2, step, Script::kDefaultTapWithin);
    }
    return "unknown step " + quote(verb) + " (steps: tab, tap, type, wait, screenshot, expect, swipe)";
}

}  // namespace

Script Script::parse(std::string_view text, std::string name) {
    Script script;
    script.name_ = std::move(name);
    // A byte-order mark some editors put first is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    int lineNumber = 0;
    std::size_t pos = 0;
    // Position equal to the size is still a round, so an empty text counts as one empty line.
    // After a final line break this gives one more empty line, which is skipped.
    while (pos <= text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string line(platform::Strings::trimmed(text.substr(pos, end - pos)));
        pos = end + 1;
        // Counted before blank lines and remarks are skipped, so the number matches what an editor
        // shows.
        ++lineNumber;
        if (line.empty() || line[0] == '#') continue;
        std::string error;
        std::vector<Token> tokens = tokenize(line, error);
        ScriptStep step;
        step.line = lineNumber;
        step.source = line;
        if (error.empty()) error = parseStep(tokens, step);
        // A bad line does not end the reading, so one run reports the mistakes of all lines. Good
        // steps are kept beside the errors; isValid looks at the errors alone.
        if (!error.empty())
            script.errors_.push_back({lineNumber, error});
        else
            script.steps_.push_back(std::move(step));
    }
    if (script.steps_.empty() && script.errors_.empty()) script.errors_.push_back({0, "the script has no steps"});
    return script;
}

Script Script::load(const std::string& path) {
    auto fail = [&](std::string message) {
        Script script;
        script.name_ = path;
        script.errors_.push_back({0, std::move(message)});
        return script;
    };
    // With an error code these checks do not throw; a path that cannot be examined counts as
    // absent.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return fail("no such file");
    if (!std::filesystem::is_regular_file(path, ec)) return fail("not a file");
    auto bytes = platform::readFile(path);
    if (!bytes) return fail("cannot read the file");
    const std::string text(bytes->begin(), bytes->end());
    // A zero byte marks a binary file. Plain English text saved as UTF-16 holds such bytes too and
    // is refused here.
    if (text.find('\0') != std::string::npos) return fail("not a text file");
    return parse(text, path);
}

std::string Script::errorReport() const {
    std::string out;
    for (const Error& e : errors_) {
        out += name_;
        // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on "literal" + string here.
        if (e.line > 0) {
            out += ':';
            out += std::to_string(e.line);
        }
        out += ": ";
        out += e.message;
        out += '\n';
    }
    return out;
}
