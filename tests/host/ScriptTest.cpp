// The UI script's reading and the dashcam command line.
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostOptions.h"
#include "host/Script.h"
#include "support/TestHome.h"

namespace {

using Kind = ScriptStep::Kind;
using Target = ScriptStep::Target;

// One good script line and the step it has to become. The last two fields have defaults because
// only swipe rows carry a direction and only some expect rows a state, so the other rows can stop
// after seconds.
struct StepCase {
    std::string line;
    Kind kind;
    Target target;
    std::string value;
    // The tab's number for "tab", or how many characters to remove for "type erase 3". A bare
    // "type erase" reads as 0, and so does each step that has no number of this sort.
    int index;
    // The length of a "wait", or the limit after "within" for a step that looks for something. A
    // step without that word gets the default for its kind: kDefaultExpectWithin for "expect",
    // kDefaultTapWithin for "tab", "tap" and a swipe on a target. Typing, screenshots and a swipe
    // without a target hold 0.
    double seconds;
    std::string direction = "";  // a swipe's
    ScriptStep::State state = ScriptStep::State::Shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// the type. A failing row is then shown by its script line.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.line; }

class ScriptStepTest : public ::testing::TestWithParam<StepCase> {};

// Runs once per row. The fields are compared one by one, so a wrong row names the field that
// differs.
TEST_P(ScriptStepTest, ReadsTheStep) {
    const StepCase& c = GetParam();
    // Puts the case on the third line, after a comment and an empty line, with blanks around it
    // and a carriage return at its end. Each row thereby also proves that skipped lines are
    // counted and that the padding is stripped.
    Script script = Script::parse("# a comment\n\n  " + c.line + "  \r\n", "t");
    ASSERT_TRUE(script.isValid()) << script.errorReport();
    // Asserted and not just expected, because steps()[0] is read next and an empty list has no
    // first element.
    ASSERT_EQ(script.steps().size(), 1u);
    const ScriptStep& s = script.steps()[0];
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.line, 3);
    // The source is the line as written, with its quotes and escapes, but without the indentation,
    // the trailing blanks and the carriage return.
    EXPECT_EQ(s.source, c.line);
    EXPECT_EQ(s.value, c.value);
    // Other steps have no target, and their rows hold Target::Text only to fill the field. A swipe
    // has one only when it names where to swipe, which shows as a value that is not empty.
    if (c.kind == Kind::Tap || c.kind == Kind::Expect || (c.kind == Kind::Swipe && !c.value.empty())) {
        EXPECT_EQ(s.target, c.target);
    }
    EXPECT_EQ(s.direction, c.direction);
    EXPECT_EQ(s.state, c.state);
    EXPECT_EQ(s.index, c.index);
    EXPECT_DOUBLE_EQ(s.seconds, c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ScriptStepTest,
    ::testing::Values(
        StepCase{"tab 2", Kind::SelectTab, Target::Text, "", 2, Script::kDefaultTapWithin},
        StepCase{"tab 0 within 40", Kind::SelectTab, Target::Text, "", 0, 40},
        StepCase{"tap id:connect-button", Kind::Tap, Target::Identifier, "connect-button", 0, Script::kDefaultTapWithin},
        StepCase{"tap key:use_at_once within 30", Kind::Tap, Target::Key, "use_at_once", 0, 30},
        StepCase{"tap \"Album\"", Kind::Tap, Target::Text, "Album", 0, Script::kDefaultTapWithin},
        StepCase{"tap \"say \\\"hi\\\" \\\\ now\" within 0", Kind::Tap, Target::Text, "say \"hi\" \\ now", 0, 0},
        StepCase{"tap id:\"two words\"", Kind::Tap, Target::Identifier, "two words", 0, Script::kDefaultTapWithin},
        StepCase{"type \"ZU_CarCam 2\"", Kind::Type, Target::Text, "ZU_CarCam 2", 0, 0},
        StepCase{"type \"\"", Kind::Type, Target::Text, "", 0, 0},
        StepCase{"wait 3", Kind::Wait, Target::Text, "", 0, 3},
        StepCase{"wait 0.25", Kind::Wait, Target::Text, "", 0, 0.25},
        StepCase{"screenshot live/01-tab.png", Kind::Screenshot, Target::Text, "live/01-tab.png", 0, 0},
        StepCase{"screenshot \"with space.png\"", Kind::Screenshot, Target::Text, "with space.png", 0, 0},
        StepCase{"expect \"Connected\"", Kind::Expect, Target::Text, "Connected", 0, Script::kDefaultExpectWithin},
        StepCase{"expect key:app_title within 2.5", Kind::Expect, Target::Key, "app_title", 0, 2.5},
        StepCase{"expect id:live-picture", Kind::Expect, Target::Identifier, "live-picture", 0,
                 Script::kDefaultExpectWithin},
        StepCase{"expect id:mall-web painted within 60", Kind::Expect, Target::Identifier, "mall-web", 0, 60, "",
                 ScriptStep::State::Painted},
        StepCase{"expect \"Latest\" still", Kind::Expect, Target::Text, "Latest", 0, Script::kDefaultExpectWithin, "",
                 ScriptStep::State::Still},
        StepCase{"expect \"still\"", Kind::Expect, Target::Text, "still", 0, Script::kDefaultExpectWithin},
        StepCase{"type erase", Kind::Erase, Target::Text, "", 0, 0},
        StepCase{"type erase 3", Kind::Erase, Target::Text, "", 3, 0},
        StepCase{"type return", Kind::Return, Target::Text, "", 0, 0},
        StepCase{"type \"erase\"", Kind::Type, Target::Text, "erase", 0, 0},
        StepCase{"swipe left", Kind::Swipe, Target::Text, "", 0, 0, "left"},
        StepCase{"swipe down", Kind::Swipe, Target::Text, "", 0, 0, "down"},
        StepCase{"swipe up id:picker.wheel", Kind::Swipe, Target::Identifier, "picker.wheel", 0, Script::kDefaultTapWithin,
                 "up"},
        StepCase{"swipe right \"Pages\" within 2", Kind::Swipe, Target::Text, "Pages", 0, 2, "right"}));

// A bad script line with a piece of the message it has to cause. Only a piece is compared, so the
// wording around it may change without touching the rows.
struct ErrorCase {
    std::string line;
    std::string message;  // part of the error
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.line; }

class ScriptErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ScriptErrorTest, ReportsTheLine) {
    const ErrorCase& c = GetParam();
    Script script = Script::parse("wait 1\n" + c.line + "\nwait 2\n", "demo.script");
    ASSERT_FALSE(script.isValid()) << c.line;
    // Exactly one error per bad line: the parser may not add a second complaint about the rest of
    // the same line.
    ASSERT_EQ(script.errors().size(), 1u);
    EXPECT_EQ(script.errors()[0].line, 2);
    EXPECT_NE(script.errors()[0].message.find(c.message), std::string::npos) << script.errors()[0].message;
    // The report puts the script's name and the line number in front of the message, in the form
    // name:line: message.
    EXPECT_NE(script.errorReport().find("demo.script:2: "), std::string::npos) << script.errorReport();
    // The good lines are still read.
    EXPECT_EQ(script.steps().size(), 2u);
}

// Numbers fail in two ways. "1e9" is read as a number and then refused by the range from 0 to
// 3600, while "nan", "3s" and "soon" are refused as words and quoted back. A number in quotes is
// refused too, as "tab" shows. Words left over after a complete step are errors and are not
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptErrorTest,
    ::testing::Values(ErrorCase{"clik id:x", "unknown step \"clik\""},
                      ErrorCase{"\"tap\" id:x", "starts with a step"},
                      ErrorCase{"tab", "tab needs the number of a tab"},
                      ErrorCase{"tab two", "got \"two\""},
                      ErrorCase{"tab -1", "got \"-1\""},
                      ErrorCase{"tab 1 2", "unexpected \"2\" after the tab"},
                      ErrorCase{"tab \"1\"", "got \"1\""},
                      ErrorCase{"tab 1 within", "\"within\" needs a number"},
                      ErrorCase{"tab 1 within 5 more", "unexpected \"more\" at the end"},
                      ErrorCase{"tap", "tap needs a target"},
                      ErrorCase{"tap Album", "got \"Album\""},
                      ErrorCase{"tap id:", "empty target"},
                      ErrorCase{"tap \"\"", "empty target"},
                      ErrorCase{"tap \"Album", "quoted text is not closed"},
                      ErrorCase{"tap \"Al\"bum", "expected a blank after"},
                      ErrorCase{"tap id:x soon", "unexpected \"soon\""},
                      ErrorCase{"tap id:x within", "\"within\" needs a number"},
                      ErrorCase{"expect \"x\" within -1", "got \"-1\""},
                      ErrorCase{"expect \"x\" within 5 more", "unexpected \"more\""},
                      ErrorCase{"type hello", "type needs a quoted text"},
                      ErrorCase{"type", "type needs a quoted text"},
                      ErrorCase{"wait", "wait needs a number of seconds"},
                      ErrorCase{"wait soon", "got \"soon\""},
                      ErrorCase{"wait 1e9", "from 0 to 3600"},
                      ErrorCase{"wait nan", "got \"nan\""},
                      ErrorCase{"wait 3s", "got \"3s\""},
                      ErrorCase{"screenshot", "needs a file name"},
                      ErrorCase{"screenshot shot.jpg", "ending in .png"},
                      ErrorCase{"swipe", "needs a direction"},
                      ErrorCase{"swipe sideways", "got \"sideways\""},
                      ErrorCase{"swipe up picker", "swipe needs a target"},
                      ErrorCase{"swipe up id:", "empty target"},
                      ErrorCase{"swipe up id:list within", "\"within\" needs a number"},
                      ErrorCase{"swipe up id:list still", "unexpected \"still\" after the target"},
                      ErrorCase{"expect id:web loaded", "states: painted, still"},
                      ErrorCase{"expect id:web painted still", "unexpected \"still\" after the target"},
                      ErrorCase{"tap id:web painted", "unexpected \"painted\" after the target"},
                      ErrorCase{"type erase all", "erase needs a number of characters"},
                      ErrorCase{"type erase 0", "got \"0\""},
                      ErrorCase{"type erase 2 3", "unexpected \"3\""},
                      ErrorCase{"type return now", "unexpected \"now\""},
                      ErrorCase{"type \"a\" \"b\"", "unexpected \"b\""}));

TEST(ScriptTest, EveryBadLineIsReported) {
    Script script = Script::parse("tap\nwait 1\nnope\n", "s");
    ASSERT_EQ(script.errors().size(), 2u);
    EXPECT_EQ(script.errors()[0].line, 1);
    EXPECT_EQ(script.errors()[1].line, 3);
    // Comparing with position 0 means the report starts directly with the first error and has no
    // heading before it.
    EXPECT_EQ(script.errorReport().find("s:1: "), 0u) << script.errorReport();
}

TEST(ScriptTest, AByteOrderMarkIsSkipped) {
    // The three bytes are the UTF-8 byte order mark. If they stayed, they would be part of the
    // first word and "tab" would not be recognised. The hex escape ends at the t because t is no
    // hex digit; a first word starting with a letter from a to f would be swallowed by it.
    Script script = Script::parse("\xEF\xBB\xBFtab 1\r\nwait 1\r\n", "bom");
    ASSERT_TRUE(script.isValid()) << script.errorReport();
    ASSERT_EQ(script.steps().size(), 2u);
    EXPECT_EQ(script.steps()[0].kind, Kind::SelectTab);
    EXPECT_EQ(script.steps()[1].line, 2);
}

// An empty text, blank lines and a lone comment all parse without a bad line, so the lack of steps
// has to be an error of its own. Otherwise a script that does nothing would count as valid.
TEST(ScriptTest, AScriptWithoutStepsIsAnError) {
    for (const char* text : {"", "\n\n", "# only a comment\n"}) {
        Script script = Script::parse(text, "empty");
        EXPECT_FALSE(script.isValid()) << text;
        EXPECT_NE(script.errorReport().find("no steps"), std::string::npos) << script.errorReport();
    }
}

class ScriptFileTest : public testing_support::TestHome {};

TEST_F(ScriptFileTest, LoadsAFileAndNamesItInErrors) {
    const std::string path = home() + "/run.script";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // load opens the file.
    std::ofstream(path) << "tab 2\nwait x\n";
    Script script = Script::load(path);
    EXPECT_EQ(script.steps().size(), 1u);
    // Errors from a loaded file carry the full path as it was given to load, where parse uses the
    // name passed to it.
    EXPECT_NE(script.errorReport().find(path + ":2: "), std::string::npos) << script.errorReport();
}

TEST_F(ScriptFileTest, AFileThatCannotBeReadIsOneError) {
    const std::string binary = home() + "/binary.script";
    // Six characters and two zero bytes make the 8. The length is given because streaming the
    // literal with << would stop at the first zero byte, and the file would then be an ordinary
    // script.
    std::ofstream(binary, std::ios::binary).write("tab 1\n\0\0", 8);
    struct Case {
        std::string path;
        std::string message;
    };
    // The three ways to fail are a path that does not exist, a directory, and a file with zero
    // bytes in it. The last one begins with a good "tab 1", which may not be read as a step with
    // errors after it.
    for (const Case& c : std::vector<Case>{{home() + "/missing.script", "no such file"},
                                           {home(), "not a file"},
                                           {binary, "not a text file"}}) {
        Script script = Script::load(c.path);
        ASSERT_EQ(script.errors().size(), 1u) << c.path;
        EXPECT_EQ(script.errors()[0].line, 0);
        EXPECT_EQ(script.errorReport(), c.path + ": " + c.message + "\n");
    }
}

// A command line without the program's name, and what has to come of it. The fields after error
// are compared only when error is empty; in the failing rows they are just filled in.
struct OptionsCase {
    std::vector<const char*> args;
    std::string error;  // part of it; empty: the line is fine
    bool headless;
    std::string script;
    std::string shots;
    // Empty when the option is not given, which has to stay distinct from an explicit 0.
    std::optional<double> seconds;
};

void PrintTo(const OptionsCase& c, std::ostream* os) {
    *os << "dashcam";
    for (const char* a : c.args) *os << " " << a;
}

class HostOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(HostOptionsTest, ReadsTheCommandLine) {
    const OptionsCase& c = GetParam();
    // The first element stands for the program's name, as in main, and the parser has to step over
    // it.
    std::vector<const char*> argv{"dashcam"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The array has no closing null pointer as main's argv has, so the parser has to go by the
    // count.
    HostOptions o = HostOptions::parse(static_cast<int>(argv.size()), argv.data());
    if (c.error.empty()) {
        EXPECT_EQ(o.error, "");
        EXPECT_EQ(o.headless, c.headless);
        EXPECT_EQ(o.script, c.script);
        EXPECT_EQ(o.shots, c.shots);
        EXPECT_EQ(o.seconds, c.seconds);
    } else {
        EXPECT_NE(o.error.find(c.error), std::string::npos) << o.error;
    }
}

// The failing rows also fix which options go together: --seconds needs --headless and excludes
// --script, and --shots needs --script. An empty file name after --script counts as none given.
INSTANTIATE_TEST_SUITE_P(
    Lines, HostOptionsTest,
    ::testing::Values(OptionsCase{{}, "", false, "", "", std::nullopt},
                      OptionsCase{{"--headless"}, "", true, "", "", std::nullopt},
                      OptionsCase{{"--headless", "--seconds", "0"}, "", true, "", "", 0.0},
                      OptionsCase{{"--headless", "--seconds", "1.5"}, "", true, "", "", 1.5},
                      OptionsCase{{"--headless", "--script", "a.script", "--shots", "out"}, "", true, "a.script", "out",
                                  std::nullopt},
                      OptionsCase{{"--script", "a.script"}, "", false, "a.script", "", std::nullopt},
                      OptionsCase{{"--verbose"}, "unknown option --verbose", false, "", "", std::nullopt},
                      OptionsCase{{"--headless", "--script"}, "--script needs a script file", true, "", "", std::nullopt},
                      OptionsCase{{"--script", ""}, "--script needs a script file", false, "", "", std::nullopt},
                      OptionsCase{{"--headless", "--seconds", "-1"}, "--seconds needs", true, "", "", std::nullopt},
                      OptionsCase{{"--headless", "--seconds", "soon"}, "--seconds needs", true, "", "", std::nullopt},
                      OptionsCase{{"--seconds", "3"}, "goes with --headless", false, "", "", std::nullopt},
                      OptionsCase{{"--headless", "--script", "a", "--seconds", "3"}, "goes with --headless and no --script",
                                  true, "", "", std::nullopt},
                      OptionsCase{{"--shots", "out"}, "--shots needs --script", false, "", "", std::nullopt}));

TEST(HostOptionsHelpTest, HelpIsAskedAndTheUsageNamesEveryOption) {
    const char* argv[] = {"dashcam", "--help"};
    EXPECT_TRUE(HostOptions::parse(2, argv).help);
    const std::string usage = HostOptions::usage();
    for (const char* o : {"--headless", "--script", "--shots", "--seconds"}) EXPECT_NE(usage.find(o), std::string::npos) << o;
    // Every environment variable the app reads.
    for (const char* v : {"DASHCAM_HOME", "DASHCAM_RESOURCES", "DASHCAM_GENERATED_RESOURCES", "DASHCAM_CONNECT_TO",
                          "DASHCAM_LOOPBACK_ONLY", "DASHCAM_CA_FILE", "DASHCAM_WIFI_SSID", "DASHCAM_WIFI_BSSID",
                          "DASHCAM_SYSTEM_VERSION", "DASHCAM_DEVICE_NAME", "DASHCAM_MACHINE", "DASHCAM_LANGUAGES",
                          "DASHCAM_AUDIO", "DASHCAM_SHARE_APPS", "DASHCAM_LOCATION_SERVICES", "DASHCAM_LOCATION_REPLAY"})
        EXPECT_NE(usage.find(std::string("  ") + v + " "), std::string::npos) << v;
}

}  // namespace
