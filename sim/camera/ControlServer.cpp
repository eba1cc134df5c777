#include <httplib.h>

#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "sim/camera/CameraSim.h"
#include "sim/camera/FileContent.h"

// Control interface of the camera simulator (all answers JSON; POSTs carry an empty body,
// e.g. curl -d "" URL):
//   GET  /control/state                         mode, recording, card, settings, Wi-Fi, clock, files
//   GET  /control/requests                      command requests received, in order
//   GET  /control/messages                      keep-alive and speed messages received
//   POST /control/clear                         forget faults, requests and messages
//   POST /control/status?cmd=3001&status=-13    answer a command with a status ("none" to stop)
//   POST /control/stall?cmd=3014&ms=40000       answer a command late
//   POST /control/malformed?cmd=3014&on=1       answer a command with XML no element can be read from
//   POST /control/content-type?cmd=3014&type=text/html
//   POST /control/http-status?cmd=3014&status=404
//   POST /control/card?present=0                take the memory card out (1 puts it back)
//   POST /control/files?loops=20&photos=5&emergencies=3
//   POST /control/files  with a JSON list body: [{"name", "fpath", "time", "attr", "content":
//        "synthetic|photo|file", "size", "seed", "source", "listedSize"}, ...]
//   POST /control/strict-lock?on=1              4009 deletes only emergency or locked files
//   POST /control/download?path=/CARDV/MOVIE/x.MP4|*&ignoreRange=1&status=N&truncateAfter=B
//        &stallAfter=B&ms=M&rate=BYTES_PER_S&noLength=1&body=TEXT&rangeStart=K   (clear=1 removes)
//   GET  /control/downloads                     file requests served: range, status, bytes, cut
//   GET  /control/md5?path=/CARDV/MOVIE/x.MP4   the MD5 of a file's bytes
//   POST /control/event?cmd=3020&status=8&parts=1   push an event (or the request body as is)
//   POST /control/drop[?reset=1]                close the event connections (with a reset)
//   POST /control/refuse?on=1                   refuse event connections
//   POST /control/close-on-accept?on=1          accept event connections and close them at once
//   POST /control/settings-omit?codes=2050,2051,3041   settings the camera lacks (none: all listed)
//   POST /control/ap-restart?on=1               drop the event connections after 3018
//   POST /control/reboot?refuseMs=2000          how long the event port stays closed after 3036
//   POST /control/stream/end                    end the live streams being played
//   POST /control/stream/stall?ms=4000          send nothing on the live streams for a while
//   POST /control/stream/size?width=320&height=180   change the live picture size
//   POST /control/stream/hold?request=DESCRIBE&on=1  leave DESCRIBE (SETUP, PLAY) unanswered
//   POST /control/stream/shared?on=1            one live stream that later clients join
// The live stream is on the air in recording mode only (3001 1); in playback mode or while the
// firmware is updated its streams end and new requests are answered 503.
// Under /control/firmware/ the firmware update's own endpoints (FirmwareService.cpp), when the
// simulator has one.

namespace sim {

namespace {
using nlohmann::json;

void reply(httplib::Response& res, const json& j) { res.set_content(j.dump(2) + "\n", "application/json"); }

int intParam(const httplib::Request& req, const char* name, int fallback) {
    if (!req.has_param(name)) return fallback;
    try {
        return std::stoi(req.get_param_value(name));
    } catch (...) {
        return fallback;
    }
}

json stateJson(const CameraState& s) {
    json files = json::array();
    for (const auto& f : s.files)
        files.push_back({{"NAME", f.name}, {"FPATH", f.fpath}, {"SIZE", f.size}, {"TIME", f.time}, {"ATTR", f.attr},
                         {"content", f.content}, {"path", FileService::servedPath(f.fpath)}});
    return {{"mode", s.mode},           {"recording", s.recording}, {"cardPresent", s.cardPresent},
            {"settings", s.settings},   {"model", s.model},         {"serialNumber", s.serialNumber},
            {"firmwareVersion", s.firmwareVersion}, {"ssid", s.ssid}, {"passphrase", s.passphrase},
            {"clock", s.clock},         {"files", files},           {"reboots", s.reboots},
            {"factoryResets", s.factoryResets}, {"formats", s.formats}, {"omittedSettings", s.omittedSettings},
            {"apRestartDropsLink", s.apRestartDropsLink}};
}
// What the camera knows and what it was asked, and a reset of both.
void addStateRoutes(httplib::Server& s, CameraSim& sim) {
    s.Get("/control/state", [&sim](const httplib::Request&, httplib::Response& res) {
        json j = stateJson(sim.state());
        j["httpPort"] = sim.httpPort();
        j["eventPort"] = sim.eventPort();
        j["rtspUrl"] = sim.rtspUrl();
        j["eventConnections"] = sim.events().connectionCount();
        reply(res, j);
    });
    s.Get("/control/requests", [&sim](const httplib::Request&, httplib::Response& res) { reply(res, sim.requests()); });
    s.Get("/control/messages", [&sim](const httplib::Request&, httplib::Response& res) {
        json out = json::array();
        for (const auto& m : sim.events().received()) out.push_back(m.raw);
        reply(res, out);
    });
    s.Post("/control/clear", [&sim](const httplib::Request&, httplib::Response& res) {
        sim.clearFaults();
        sim.clearRequests();
        sim.events().clearReceived();
        reply(res, {{"ok", true}});
    });
}

// Faults of the command server, per command.
void addCommandFaultRoutes(httplib::Server& s, CameraSim& sim) {
    s.Post("/control/status", [&sim](const httplib::Request& req, httplib::Response& res) {
        std::string v = req.get_param_value("status");
        if (v == "none" || v.empty()) sim.setCommandStatus(req.get_param_value("cmd"), std::nullopt);
        else sim.setCommandStatus(req.get_param_value("cmd"), intParam(req, "status", 0));
        reply(res, {{"ok", true}});
    });
    s.Post("/control/stall", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.setStall(req.get_param_value("cmd"), std::chrono::milliseconds(intParam(req, "ms", 0)));
        reply(res, {{"ok", true}});
    });
    s.Post("/control/malformed", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.setMalformed(req.get_param_value("cmd"), intParam(req, "on", 1) != 0);
        reply(res, {{"ok", true}});
    });
    s.Post("/control/content-type", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.setContentType(req.get_param_value("cmd"), req.get_param_value("type"));
        reply(res, {{"ok", true}});
    });
    s.Post("/control/http-status", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.setHttpStatus(req.get_param_value("cmd"), intParam(req, "status", 0));
        reply(res, {{"ok", true}});
    });
}

// The card, its files and their downloads.
void addCardAndFileRoutes(httplib::Server& s, CameraSim& sim) {
    s.Post("/control/card", [&sim](const httplib::Request& req, httplib::Response& res) {
        const bool present = intParam(req, "present", 1) != 0;
        const bool pulled = !present && sim.state().cardPresent;
        sim.setCardPresent(present);
        // A camera whose card is pulled tells its app at once: event 3020, status -23 (card removed).
        if (pulled) sim.events().push(CameraSim::eventXml("3020", "-23"));
        reply(res, {{"ok", true}, {"event", pulled}});
    });
    s.Post("/control/files", [&sim](const httplib::Request& req, httplib::Response& res) {
        if (!req.body.empty()) {
            json list = json::parse(req.body, nullptr, false);
            if (!list.is_array()) return void(res.status = 400);
            std::vector<CameraFile> files;
            for (const auto& j : list) {
                CameraFile f;
                f.name = j.value("name", "");
                f.fpath = j.value("fpath", "A:\\CARDV\\MOVIE\\" + f.name);
                f.time = j.value("time", "2016/05/04 18:07:09");
                f.timecode = j.value("timecode", "1462385229");
                f.attr = j.value("attr", "32");
                f.content = j.value("content", "synthetic");
                f.size = j.value("size", std::int64_t(1048576));
                f.seed = j.value("seed", std::uint64_t(files.size() + 1));
                f.source = j.value("source", "");
                f.listedSize = j.value("listedSize", std::int64_t(-1));
                files.push_back(std::move(f));
            }
            sim.setFiles(std::move(files));
            return reply(res, {{"ok", true}});
        }
        sim.setFiles(CameraState::sampleFiles(intParam(req, "loops", 6), intParam(req, "photos", 3),
                                              intParam(req, "emergencies", 2)));
        reply(res, {{"ok", true}});
    });
    s.Post("/control/strict-lock", [&sim](const httplib::Request& req, httplib::Response& res) {
        const bool on = intParam(req, "on", 1) != 0;
        sim.updateState([on](CameraState& st) { st.strictLock = on; });
        reply(res, {{"ok", true}});
    });
    s.Post("/control/download", [&sim](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.has_param("path") ? req.get_param_value("path") : "*";
        if (intParam(req, "clear", 0)) return sim.setDownloadFaults(path, std::nullopt), reply(res, {{"ok", true}});
        auto number = [&](const char* name) -> std::optional<std::int64_t> {
            if (!req.has_param(name)) return std::nullopt;
            try {
                return std::stoll(req.get_param_value(name));
            } catch (...) {
                return std::nullopt;
            }
        };
        DownloadFaults f;
        f.ignoreRange = intParam(req, "ignoreRange", 0) != 0;
        if (auto v = number("status")) f.status = int(*v);
        f.truncateAfter = number("truncateAfter");
        f.stallAfter = number("stallAfter");
        f.stallMs = std::chrono::milliseconds(number("ms").value_or(0));
        f.rate = number("rate").value_or(0);
        f.noLength = intParam(req, "noLength", 0) != 0;
        if (req.has_param("body")) f.body = req.get_param_value("body");
        f.rangeStart = number("rangeStart");
        sim.setDownloadFaults(path, f);
        reply(res, {{"ok", true}});
    });
    s.Get("/control/downloads", [&sim](const httplib::Request&, httplib::Response& res) {
        json out = json::array();
        for (const auto& d : sim.downloads())
            out.push_back({{"method", d.method}, {"target", d.target}, {"range", d.range}, {"status", d.status},
                           {"bytes", d.bytesSent}, {"cut", d.cut}});
        reply(res, out);
    });
    s.Get("/control/md5", [&sim](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.get_param_value("path");
        for (const auto& f : sim.state().files)
            if (FileService::servedPath(f.fpath) == path) return reply(res, {{"md5", FileContent::md5(f)}, {"size", f.size}});
        res.status = 404;
    });
}

// The event socket: pushed events, dropped and refused connections.
void addEventSocketRoutes(httplib::Server& s, CameraSim& sim) {
    s.Post("/control/event", [&sim](const httplib::Request& req, httplib::Response& res) {
        std::string bytes = req.body.empty() ? CameraSim::eventXml(req.get_param_value("cmd"), req.get_param_value("status"))
                                             : req.body;
        sim.events().push(bytes, intParam(req, "parts", 1));
        reply(res, {{"ok", true}, {"connections", sim.events().connectionCount()}});
    });
    s.Post("/control/drop", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.events().dropConnections(intParam(req, "reset", 0) != 0);
        reply(res, {{"ok", true}});
    });
    s.Post("/control/refuse", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.events().setRefuse(intParam(req, "on", 1) != 0);
        reply(res, {{"ok", true}});
    });
    s.Post("/control/close-on-accept", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.events().setCloseOnAccept(intParam(req, "on", 1) != 0);
        reply(res, {{"ok", true}});
    });
}

// The camera's settings list, access point and restart.
void addCameraRoutes(httplib::Server& s, CameraSim& sim) {
    s.Post("/control/settings-omit", [&sim](const httplib::Request& req, httplib::Response& res) {
        std::set<std::string> codes;
        const std::string list = req.get_param_value("codes");
        for (std::size_t at = 0; at <= list.size();) {
            std::size_t comma = list.find(',', at);
            if (comma == std::string::npos) comma = list.size();
            if (comma > at) codes.insert(list.substr(at, comma - at));
            at = comma + 1;
        }
        sim.updateState([&](CameraState& st) { st.omittedSettings = codes; });
        reply(res, {{"ok", true}});
    });
    s.Post("/control/ap-restart", [&sim](const httplib::Request& req, httplib::Response& res) {
        const bool on = intParam(req, "on", 1) != 0;
        sim.updateState([&](CameraState& st) { st.apRestartDropsLink = on; });
        reply(res, {{"ok", true}});
    });
    s.Post("/control/reboot", [&sim](const httplib::Request& req, httplib::Response& res) {
        sim.setRebootRefusal(std::chrono::milliseconds(intParam(req, "refuseMs", 2000)));
        reply(res, {{"ok", true}});
    });
}

// The live stream: its end, stalls, size, held requests and sharing.
void addStreamRoutes(httplib::Server& s, CameraSim& sim) {
    s.Post("/control/stream/end", [&sim](const httplib::Request&, httplib::Response& res) {
        auto controls = sim.streamControls();
        if (!controls.end) return void(res.status = 404);
        controls.end();
        reply(res, {{"ok", true}});
    });
    s.Post("/control/stream/stall", [&sim](const httplib::Request& req, httplib::Response& res) {
        auto controls = sim.streamControls();
        if (!controls.stall) return void(res.status = 404);
        controls.stall(std::chrono::milliseconds(intParam(req, "ms", 0)));
        reply(res, {{"ok", true}});
    });
    s.Post("/control/stream/size", [&sim](const httplib::Request& req, httplib::Response& res) {
        auto controls = sim.streamControls();
        if (!controls.setResolution) return void(res.status = 404);
        const bool ok = controls.setResolution(intParam(req, "width", 0), intParam(req, "height", 0));
        if (!ok) res.status = 400;
        reply(res, {{"ok", ok}});
    });
    s.Post("/control/stream/hold", [&sim](const httplib::Request& req, httplib::Response& res) {
        auto controls = sim.streamControls();
        if (!controls.hold) return void(res.status = 404);
        const bool ok = controls.hold(req.get_param_value("request"), intParam(req, "on", 1) != 0);
        if (!ok) res.status = 400;
        reply(res, {{"ok", ok}});
    });
    s.Post("/control/stream/shared", [&sim](const httplib::Request& req, httplib::Response& res) {
        auto controls = sim.streamControls();
        if (!controls.setShared) return void(res.status = 404);
        controls.setShared(intParam(req, "on", 1) != 0);
        reply(res, {{"ok", true}});
    });
}

}  // namespace

struct ControlServer::Impl {
    CameraSim* sim = nullptr;
    httplib::Server server;
    std::thread thread;
    int port = 0;
};

ControlServer::ControlServer(CameraSim& sim) : impl_(std::make_unique<Impl>()) { impl_->sim = &sim; }
ControlServer::~ControlServer() { stop(); }

bool ControlServer::start(const std::string& host, int port) {
    auto& s = impl_->server;
    CameraSim& sim = *impl_->sim;
    addStateRoutes(s, sim);
    addCommandFaultRoutes(s, sim);
    addCardAndFileRoutes(s, sim);
    addEventSocketRoutes(s, sim);
    addCameraRoutes(s, sim);
    addStreamRoutes(s, sim);
    auto extra = [&sim](const httplib::Request& req, httplib::Response& res) {
        SimHttpRequest r{req.method, req.path, req.target, {}, {}, req.body, {}};
        for (const auto& [k, v] : req.params) r.params[k] = v;
        SimHttpResponse out;
        if (!sim.handleControlRequest(r, out)) return void(res.status = 404);
        res.status = out.status;
        res.set_content(out.body, out.contentType);
    };
    s.Get(R"(/control/firmware/.*)", extra);
    s.Post(R"(/control/firmware/.*)", extra);
    impl_->port = port ? (s.bind_to_port(host, port) ? port : -1) : s.bind_to_any_port(host);
    if (impl_->port <= 0) return false;
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
    while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void ControlServer::stop() {
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int ControlServer::port() const { return impl_->port; }

}  // namespace sim
