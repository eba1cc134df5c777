// rtsp-sim [--port N] [clip options]: serves the camera's live stream on loopback and prints
// its address. Commands on standard input, one a line:
//   end            end every stream being played
//   stall MS       send nothing for MS milliseconds
//   size W H       change the picture size
//   quit           stop (so does the end of input)
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/rtsp/RtspServer.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    sim::RtspServerOptions options;
    std::string error;
    if (!sim::SampleMedia::takeArguments(args, options.media, &error)) {
        std::fprintf(stderr, "rtsp-sim: %s\n", error.c_str());
        return 2;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--port" && i + 1 < args.size()) {
            options.port = std::stoi(args[++i]);
        } else {
            std::fprintf(stderr, "rtsp-sim: unknown option %s\n", args[i].c_str());
            return 2;
        }
    }
    sim::RtspServer server(options);
    if (!server.start(&error)) {
        std::fprintf(stderr, "rtsp-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("rtsp-sim: serving %s\n", server.url().c_str());
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string command;
        in >> command;
        if (command == "end") {
            server.endStream();
        } else if (command == "stall") {
            long ms = 0;
            in >> ms;
            server.stall(std::chrono::milliseconds(ms));
        } else if (command == "size") {
            int w = 0, h = 0;
            in >> w >> h;
            if (!server.setResolution(w, h, &error)) {
                std::fprintf(stderr, "rtsp-sim: %s\n", error.c_str());
            }
        } else if (command == "quit") {
            break;
        } else if (!command.empty()) {
            std::fprintf(stderr, "rtsp-sim: unknown command %s\n", command.c_str());
        }
        std::printf("ok\n");
        std::fflush(stdout);
    }
    server.stop();
    return 0;
}
