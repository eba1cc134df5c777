// server-sim: the maker's JSON API on loopback, for the demo and for manual runs.
//
//   server-sim [--port N] [--public-base URL] [--tls-dir DIR] [--country CC] [--firmware VERSION] [--clip FILE]
//   (--clip: FILE served as static/clip.mp4, for benchmarks)
//
// Prints "server-sim listening on 127.0.0.1:<port>" (and "server-sim https on 127.0.0.1:<port>
// ca-file=<pem>" for the web hosts' https listener) and serves until interrupted. The control
// interface lives under /__control/ on the same port:
//   state                                     what the server holds
//   fault?endpoint=E&kind=K[&code=C][&times=N] inject a fault (K: code, content-type,
//                                             malformed-json, not-object, stall, truncate, http-status,
//                                             corrupt: one byte changed, slow: C bytes every 50 ms)
//   clear-faults, release                     clear faults, let stalled requests go
//   country?code=CC, firmware?version=V[&memo=M][&md5=TEXT|upper|][&omit=firmwareUrl|][&oversized=1|0]
//                                             (oversized: an image that unpacks past 64 MiB)
//   requests, uploads, clear-records          what was asked and uploaded
//   answer?endpoint=E[&type=T] (POST body)    serve the body verbatim for E (a feed, with or without
//                                             its query); clear-answers forgets them. Faults also:
//                                             throttle: C bytes a second, stall-after: C bytes then
//                                             nothing until release, ignore-range: 200 with the whole
//                                             body, endless: no length and no end (chunked; C=1
//                                             unframed), announce: a length of C bytes
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <pthread.h>

#include "sim/server/ServerSim.h"

namespace {
void usage() {
    std::fprintf(stderr, "usage: server-sim [--port N] [--public-base URL] [--tls-dir DIR] [--country CC] [--firmware VERSION] [--clip FILE]\n");
}
}  // namespace

int main(int argc, char** argv) {
    sim::ServerSim::Options options;
    std::string country, firmware, clip;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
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
        } else {
            usage();
            return arg == "--help" || arg == "-h" ? 0 : 2;
        }
    }

    // Signals are taken by this thread only, after the server's threads have them blocked.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    sim::ServerSim server(options);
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
    std::fflush(stdout);

    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
    std::printf("server-sim: stopped\n");
    return 0;
}
