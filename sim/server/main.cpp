// server-sim: the maker's JSON API on loopback, for the demo and for manual runs. Its options,
// its control interface and every fault it injects: `server-sim --help` (ServerSim::helpText).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "sim/server/ServerSim.h"

namespace {
// Prints only the first line of the help text, to stderr, so that stdout stays free for regular
// output.
void usage() {
    const std::string help = sim::ServerSim::helpText();
    std::fprintf(stderr, "%s\nserver-sim --help: every option, control request and fault\n",
                 help.substr(0, help.find('\n')).c_str());
}
}  // namespace

int main(int argc, char** argv) {
    sim::ServerSim::Options options;
    std::string country, firmware, clip;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Moves i on to the option's value, and runs only once the option's name has matched. When
        // the value is missing it returns null, the condition fails, and the argument falls
        // through to usage() and exit code 2.
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* value = nullptr;
        if (arg == "--port" && (value = next())) {
            options.port = std::atoi(value);
        } else if (arg == "--public-base" && (value = next())) {
            options.publicBaseUrl = value;
        } else if (arg == "--tls-dir" && (value = next())) {
            options.tlsDirectory = value;
        } else if (arg == "--country" && (value = next())) {
            country = value;
        } else if (arg == "--firmware" && (value = next())) {
            firmware = value;
        } else if (arg == "--clip" && (value = next())) {
            clip = value;
        } else if (arg == "--help" || arg == "-h") {
            std::fputs(sim::ServerSim::helpText().c_str(), stdout);
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    // Signals are taken by this thread only, after the server's threads have them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Threads inherit the mask of the thread that creates them, so this has to come before the
    // server is built. A thread with SIGINT unblocked could take the signal and end the process
    // without stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    sim::ServerSim server(options);
    // Options not given stay empty and leave the server's own settings alone.
    if (!country.empty()) server.setCountry(country);
    if (!firmware.empty()) server.setFirmwareVersion(firmware);
    if (!clip.empty() && !server.setClipFile(clip)) {
        std::fprintf(stderr, "server-sim: cannot read %s\n", clip.c_str());
        return 1;
    }
    if (!server.start()) {
        std::fprintf(stderr, "server-sim: cannot listen on %s:%d\n", options.host.c_str(), options.port);
        return 1;
    }
    std::printf("server-sim listening on %s:%d\n", options.host.c_str(), server.port());
    if (server.httpsPort() > 0)
        std::printf("server-sim https on %s:%d ca-file=%s\n", options.host.c_str(), server.httpsPort(),
                    server.caFile().c_str());
    // Output to a pipe or file is held in a buffer, and the wait below would keep these lines from
    // a reader until shutdown.
    std::fflush(stdout);

    int sig = 0;
    // A signal that arrived during startup is still pending and ends this wait at once.
    sigwait(&signals, &sig);
    server.stop();
    std::printf("server-sim: stopped\n");
    return 0;
}
