// Camera link benchmarks against one in-process camera simulator on loopback.
//   link_bench [--benchmark_filter=...]
// Needs nothing but loopback: the camera's address is mapped to the simulator.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <expat.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "link/KSCarCameraCommand.h"
#include "link/KSHTTPCommandSever.h"
#include "platform/Home.h"
#include "platform/RunLoop.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/NetworkMap.h"
#include "platform/net/XmlDictionary.h"
#include "platform/net/XmlParser.h"
#include "sim/camera/CameraSim.h"

// POSIX leaves this declaration to the program; posix_spawnp below passes it on so that curl
// inherits the environment.
extern char** environ;

namespace {

// The three round-trip benchmarks request this same address, so their times differ by client and
// not by command.
const char* kUrl = "http://192.168.1.254/?custom=1&cmd=3016";

// Started on first use and never deleted, so it outlives every benchmark; main stops it
// explicitly. A simulator that cannot start aborts the run, since the round trips would have
// nothing to talk to.
sim::CameraSim& camera() {
    static sim::CameraSim* c = [] {
        auto* s = new sim::CameraSim();
        if (!s->start()) std::abort();
        return s;
    }();
    return *c;
}

// The library may call a benchmark function several times while it settles the iteration count, so
// the set-up is guarded to run once. The mapping needs the simulator's port, which is why camera()
// is started from here.
void setUpApp() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::NetworkMap::setLoopbackOnly(true);
    platform::NetworkMap::shared().parse(camera().connectToMapping());
    platform::NetworkInterfaces::setCurrentWiFi(std::make_pair(std::string("ZU_CarCam_0001"), std::string("")));
    platform::RunLoop::main().bindToCurrentThread();
}

// Built once and kept, so the list benchmarks parse the same bytes; each fetches it before its
// timed loop.
const std::string& fileList10000() {
    static const std::string xml = sim::fileListXml(sim::CameraState::sampleFiles(10000, 0, 0));
    return xml;
}

// ---- one command, three ways

void BM_CommandClientRoundTrip(benchmark::State& state) {
    setUpApp();
    auto& loop = platform::RunLoop::main();
    for (auto _ : state) {
        // `done` ends the wait on either outcome and `ok` tells them apart. A timeout leaves both
        // false and is reported as a failure too.
        bool done = false, ok = false;
        KSHTTPCommandSever::shareHttpSever().sendHttpCommand(
            kUrl, [&](const nlohmann::json&) { done = ok = true; }, [&](const platform::Error&) { done = true; });
        loop.runUntil([&] { return done; }, std::chrono::seconds(10));
        if (!ok) state.SkipWithError("command failed");
    }
}
BENCHMARK(BM_CommandClientRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_CurlCommandLineRoundTrip(benchmark::State& state) {
    setUpApp();
    std::string connectTo = "192.168.1.254:80:127.0.0.1:" + std::to_string(camera().httpPort());
    // -f turns HTTP errors into a non-zero exit status, which the check below relies on.
    // --connect-to redirects the connection while the URL stays the camera's.
    const char* argv[] = {"curl", "-s", "-f", "-o", "/dev/null", "--noproxy", "*", "--connect-to", connectTo.c_str(), kUrl, nullptr};
    // Each iteration pays for a new process as well as the request, so this measures the whole
    // cost of running the tool.
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("curl not found");
            break;
        }
        int status = 0;
        // Waits for the exit, so the timing covers the full run and no finished child is left
        // unreaped.
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("curl failed");
    }
}
BENCHMARK(BM_CurlCommandLineRoundTrip)->Unit(benchmark::kMicrosecond);

// libcurl takes any other return value as a write error and fails the transfer; with no callback
// set it would write the body to stdout.
size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

void BM_BareLibcurlRoundTrip(benchmark::State& state) {
    setUpApp();
    // One handle serves every iteration, so libcurl can reuse the connection if the server keeps
    // it open.
    CURL* e = curl_easy_init();
    std::string connectTo = "192.168.1.254:80:127.0.0.1:" + std::to_string(camera().httpPort());
    curl_slist* list = curl_slist_append(nullptr, connectTo.c_str());
    curl_easy_setopt(e, CURLOPT_URL, kUrl);
    curl_easy_setopt(e, CURLOPT_CONNECT_TO, list);
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &discard);
    for (auto _ : state)
        if (curl_easy_perform(e) != CURLE_OK) state.SkipWithError("libcurl failed");
    // libcurl does not copy the list, so it must live until the last transfer has ended.
    curl_slist_free_all(list);
    curl_easy_cleanup(e);
}
BENCHMARK(BM_BareLibcurlRoundTrip)->Unit(benchmark::kMicrosecond);

// ---- the 10,000-file list

void BM_FileListToDictionary(benchmark::State& state) {
    const std::string& xml = fileList10000();
    for (auto _ : state) {
        auto dict = platform::XmlDictionary::dictionaryWithData(xml);
        benchmark::DoNotOptimize(dict);
    }
    // Reported as throughput, as in the other list benchmarks, so the parsers can be compared
    // directly.
    state.SetBytesProcessed(std::int64_t(state.iterations() * xml.size()));
}
BENCHMARK(BM_FileListToDictionary)->Unit(benchmark::kMillisecond);

// Stands in for a real data source and keeps only the record count, so its own work adds almost
// nothing to the measured time.
struct NullDelegate : KSHTTPCommandServerDataSource {
    std::size_t files = 0;
    void httpSeverGetFileSuccessed(KSHTTPCommandSever&, const nlohmann::json& r) override { files = r.size(); }
    void httpSeverGetFileFaild(KSHTTPCommandSever&) override {}
};

void BM_FileListDelegatePath(benchmark::State& state) {
    const std::string& xml = fileList10000();
    auto& client = KSHTTPCommandSever::shareHttpSever();
    auto ds = std::make_shared<NullDelegate>();
    client.setDataSource(ds);
    for (auto _ : state) {
        // The client is the parser's delegate directly, so neither the network nor the main loop
        // is part of this figure. Each pass needs a fresh parser over the same text.
        platform::XmlParser parser(xml);
        parser.setDelegate(&client);
        parser.setShouldProcessNamespaces(true);
        parser.parse();
    }
    // Checks the last delivered list, so a parse that drops records does not pass as a fast one.
    if (ds->files != 10000) state.SkipWithError("wrong file count");
    // The client is shared and outlives this function, so the local data source is detached before
    // leaving.
    client.setDataSource({});
    state.SetBytesProcessed(std::int64_t(state.iterations() * xml.size()));
}
BENCHMARK(BM_FileListDelegatePath)->Unit(benchmark::kMillisecond);

void BM_FileListBareExpat(benchmark::State& state) {
    const std::string& xml = fileList10000();
    for (auto _ : state) {
        // The floor for the other two: expat with handlers that only count start tags and build no
        // records.
        XML_Parser p = XML_ParserCreate(nullptr);
        std::size_t elements = 0;
        XML_SetUserData(p, &elements);
        XML_SetElementHandler(
            p, [](void* ud, const XML_Char*, const XML_Char**) { ++*static_cast<std::size_t*>(ud); },
            [](void*, const XML_Char*) {});
        // Does nothing with the text, but makes expat deliver it as a real reader would need.
        XML_SetCharacterDataHandler(p, [](void*, const XML_Char*, int) {});
        if (XML_Parse(p, xml.data(), int(xml.size()), XML_TRUE) != XML_STATUS_OK) state.SkipWithError("parse");
        XML_ParserFree(p);
        benchmark::DoNotOptimize(elements);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * xml.size()));
}
BENCHMARK(BM_FileListBareExpat)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The app's home (its log file) in a temporary folder unless one is given.
    if (!std::getenv("DASHCAM_HOME")) {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/dashcam-bench-XXXXXX";
        if (char* dir = mkdtemp(tmpl)) platform::Home::setRoot(dir);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // If the filter selected no round trip, this call itself starts the simulator before stopping
    // it.
    camera().stop();
    return 0;
}
