/*
 * Runs the simulated camera on an httplib server: a request is recorded, then offered to the
 * command handler, the added routes and the file service in that order. A command looks up its
 * injected faults and works out its answer while the state is locked; callbacks, distortions and a
 * dropped link follow once the lock is free. Stalled commands and the wait of a restart sleep on
 * the same condition variable, which is how stop() wakes them. The setters take the same lock, so
 * tests can change state and faults while the server runs.
 */
#include "sim/camera/CameraSim.h"

#include <httplib.h>

#include "platform/Strings.h"
#include "sim/camera/FileContent.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace sim {

namespace {
// The faults injected under one key. An unset optional, a zero, an empty text or false means that
// kind of fault is absent, which lets faultsFor lay several entries over one another.
struct Faults {
    std::optional<int> status;
    std::chrono::milliseconds stall{0};
    bool malformed = false;
    std::string contentType;
    int httpStatus = 0;
    std::optional<std::string> rawAnswer;
};
}  // namespace

struct CameraSim::Impl {
    Options options;
    httplib::Server http;
    std::thread httpThread;
    int httpPort = 0;
    EventServer events;
    std::unique_ptr<ControlServer> control;

    // Guards the state, faults, logs, routes, hooks, stream settings and restart fields below. It
    // is not recursive: code that runs with it held must not call a method that takes it again,
    // and the file service takes it through findFile, so that service is called with the lock
    // free.
    mutable std::mutex mutex;
    std::condition_variable stopping;
    bool stopped = false;
    std::uint64_t stallReleases = 0;  // counts releaseStalls(): a stalled answer waits for its change
    CameraState state = CameraState::makeDefault();
    std::map<std::string, Faults> faults;
    std::vector<std::string> requests;
    std::vector<std::string> codes;
    std::vector<Route> routes;
    std::vector<Route> controlRoutes;
    std::vector<CameraSim::CommandHook> commandHooks;
    std::string rtspUrl;
    CameraSim::StreamControls streamControls;
    FileService files{[this](const std::string& path, bool& card) { return findFile(path, card); }};

    // Gives back a copy, so a download can go on after the list has changed. The card flag is set
    // even when no file matches, which lets the caller tell a missing card from a missing file.
    std::optional<CameraFile> findFile(const std::string& path, bool& card) {
        std::lock_guard lock(mutex);
        card = state.cardPresent;
        for (const auto& f : state.files)
            if (FileService::servedPath(f.fpath) == path) return f;
        return std::nullopt;
    }

    // A restart (3036): the event port is closed for this long after the answer went out.
    std::chrono::milliseconds rebootRefusal{2000};
    std::thread rebootThread;
    // Rises with each restart, so that the waiting thread of an earlier one sees it has been
    // replaced.
    std::uint64_t rebootGeneration = 0;

    // Runs once the answer to a restart has been written: the camera goes down, dropping the
    // app's event connection, and takes new ones again after rebootRefusal.
    void reboot() {
        {
            std::lock_guard lock(mutex);
            if (stopped) return;
        }
        events.setRefuse(true);
        events.dropConnections();
        std::thread previous;
        {
            // Raising the number and taking over the old thread happen under one lock, but the
            // join below runs without it: the old thread needs the mutex to come out of its wait,
            // and joining with it held would hang both.
            std::lock_guard lock(mutex);
            ++rebootGeneration;
            previous = std::move(rebootThread);
        }
        stopping.notify_all();  // an earlier restart's wait ends without reopening the port
        if (previous.joinable()) previous.join();
        std::lock_guard lock(mutex);
        // stop() may have run while the lock was free. It has already collected the thread it will
        // join, so one started now would be left behind.
        if (stopped) return;
        rebootThread = std::thread([this, generation = rebootGeneration] {
            std::unique_lock lock(mutex);
            stopping.wait_for(lock, rebootRefusal, [&] { return stopped || generation != rebootGeneration; });
            if (stopped || generation != rebootGeneration) return;
            lock.unlock();
            events.setRefuse(false);
        });
    }

    // Faults for "*", then the code, then "code:par" (one value of the code), then "code:str"
    // (one file of a removal), the later winning.
    Faults faultsFor(const std::string& cmd, const std::optional<std::string>& par,
                     const std::optional<std::string>& str) {
        // Example: with a stall of 500 ms under "*" and status -13 under "3001:1", command 3001
        // with par 1 gets both, while par 2 gets the stall alone. A status of 0 counts as set and
        // replaces a wider one, but a zero stall or a false flag cannot switch off what a wider
        // key turned on.
        Faults f;
        if (auto it = faults.find("*"); it != faults.end()) f = it->second;
        for (const std::string& key :
             {cmd, par ? cmd + ":" + *par : std::string(), str ? cmd + ":" + *str : std::string()}) {
            auto it = faults.find(key);
            if (key.empty() || it == faults.end()) continue;
            const Faults& g = it->second;
            if (g.status) f.status = g.status;
            if (g.stall.count()) f.stall = g.stall;
            if (g.malformed) f.malformed = true;
            if (!g.contentType.empty()) f.contentType = g.contentType;
            if (g.httpStatus) f.httpStatus = g.httpStatus;
            if (g.rawAnswer) f.rawAnswer = g.rawAnswer;
        }
        return f;
    }

    // The first taker answers: a GET of "/" with a cmd parameter is a command, other requests go
    // through the added routes, then to the file service, and end as 404. The target is logged
    // before that choice, so unanswered requests show up in requests() too.
    void handle(const httplib::Request& req, httplib::Response& res) {
        {
            std::lock_guard lock(mutex);
            requests.push_back(req.target);
        }
        if (req.method == "GET" && req.path == "/" && req.has_param("cmd")) {
            command(req, res);
            return;
        }
        SimHttpRequest r{req.method, req.path, req.target, {}, {}, req.body, {}};
        for (const auto& [name, f] : req.files) r.files[name] = SimFormFile{f.filename, f.content_type, f.content};
        for (const auto& [k, v] : req.params) r.params[k] = v;
        for (const auto& [k, v] : req.headers) r.headers[platform::Strings::lowercasedAscii(k)] = v;
        // The routes run on a copy with the lock free, so a route may call state(), updateState()
        // or addRoute() without locking itself out.
        std::vector<Route> copy;
        {
            std::lock_guard lock(mutex);
            copy = routes;
        }
        for (const auto& route : copy) {
            // A fresh response for each route, so what a declining route wrote into it does not
            // reach the next one.
            SimHttpResponse out;
            if (route(r, out)) {
                res.status = out.status;
                for (const auto& [k, v] : out.headers) res.set_header(k, v);
                res.set_content(out.body, out.contentType);
                return;
            }
        }
        if (files.serve(req, res)) return;
        res.status = 404;
        res.set_content("Not Found", "text/plain");
    }

    // The live stream is on the air in recording mode only.
    void modeChanged(int mode) {
        // Copied out under the lock and called without it, so the callback can use the simulator
        // and a slow one does not hold up commands.
        std::function<void(bool)> setOnAir;
        {
            std::lock_guard lock(mutex);
            setOnAir = streamControls.setOnAir;
        }
        if (setOnAir) setOnAir(mode == 1);
    }

    // Works in two phases. With the lock held it logs the code, sits out a stall and computes the
    // answer; with the lock free it reports a mode change, waits for heldUntil, applies the
    // distortions and sends.
    void command(const httplib::Request& req, httplib::Response& res) {
        std::string cmd = req.get_param_value("cmd");
        std::optional<std::string> par, str;
        if (req.has_param("par")) par = req.get_param_value("par");
        if (req.has_param("str")) str = req.get_param_value("str");
        Faults f;
        CommandAnswer answer;
        int modeBefore = 0, modeAfter = 0;
        {
            std::unique_lock lock(mutex);
            modeBefore = state.mode;
            codes.push_back(cmd);
            f = faultsFor(cmd, par, str);
            if (f.stall.count()) {
                // The wait gives up the mutex, so other commands are served meanwhile. It ends
                // early when the counter moves from the value noted here: a release during the
                // wait ends it, while one made before it began does not.
                const std::uint64_t release = stallReleases;
                stopping.wait_for(lock, f.stall, [&] { return stopped || stallReleases != release; });
                if (stopped) return;
            }
            // A raw answer beats a forced status, and both beat the hooks and the normal handler.
            // With either of them the command does not run, so the state stays as it was.
            if (f.rawAnswer) {
                answer.body = *f.rawAnswer;
            } else if (f.status) {
                answer.body = statusXml(cmd, *f.status);
            } else {
                std::optional<CommandAnswer> hooked;
                for (const auto& hook : commandHooks)
                    if ((hooked = hook(state, cmd, par, str))) break;
                answer = hooked ? *hooked : handleCommand(state, cmd, par, str);
            }
            modeAfter = state.mode;
        }
        if (modeBefore != modeAfter) modeChanged(modeAfter);
        if (answer.heldUntil && !answer.heldUntil()) {
            // Gone mid-answer: the length is announced and the connection closes without the body.
            res.status = answer.httpStatus;
            res.set_content_provider(answer.body.size(), answer.contentType.c_str(),
                                     [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
            return;
        }
        // The distortions come after the command has taken effect: with malformed set for 3001 the
        // mode does change, although the app receives broken XML.
        if (f.malformed) answer.body = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<<Function Cmd=" + cmd + " ???";
        if (!f.contentType.empty()) answer.contentType = f.contentType;
        if (f.httpStatus) answer.httpStatus = f.httpStatus;
        // Answers that take the camera's link down once they have been sent.
        const bool succeeded =
            !f.malformed && answer.httpStatus == 200 && answer.body.find("<Status>0</Status>") != std::string::npos;
        bool dropAfter = false, rebootAfter = false;
        // A raw answer or a forced status has bypassed the handler, so even a "0" in it takes no
        // link down.
        if (succeeded && !f.rawAnswer && !f.status) {
            std::lock_guard lock(mutex);
            rebootAfter = cmd == "3036";
            dropAfter = cmd == "3018" && state.apRestartDropsLink;
        }
        if (dropAfter || rebootAfter) {
            // The content provider is used for its closing callback, which httplib runs when it is
            // done with the response; dropping the link here would cut off the answer itself. The
            // body is copied into the lambda because the local answer is gone by the time it is
            // sent.
            const std::string body = answer.body;
            res.status = answer.httpStatus;
            res.set_content_provider(
                body.size(), answer.contentType.c_str(),
                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    sink.write(body.data() + offset, length);
                    return true;
                },
                [this, rebootAfter](bool) {
                    if (rebootAfter) reboot();
                    else events.dropConnections();
                });
            return;
        }
        res.status = answer.httpStatus;
        res.set_content(answer.body, answer.contentType.c_str());
    }
};

CameraSim::CameraSim() : CameraSim(Options{}) {}
CameraSim::CameraSim(Options options) : impl_(std::make_unique<Impl>()) { impl_->options = std::move(options); }
CameraSim::~CameraSim() { stop(); }

// Brings up the command server, then the event port, then the control interface if one is wanted.
// When a later step fails, stop() takes down what already runs, so a false result leaves no server
// thread behind.
bool CameraSim::start() {
    auto& d = *impl_;
    auto handler = [&d](const httplib::Request& req, httplib::Response& res) { d.handle(req, res); };
    d.http.Get(".*", handler);
    d.http.Post(".*", handler);
    d.http.Put(".*", handler);
    d.http.Delete(".*", handler);
    d.http.set_payload_max_length(1u << 30);
    d.http.set_keep_alive_timeout(2);
    d.http.set_tcp_nodelay(true);  // answers in one go, without waiting for delayed acknowledgements
    // A fixed port yields itself or -1, port 0 yields the free port that was bound or a negative
    // number, so one test for a positive value covers both.
    d.httpPort = d.options.httpPort ? (d.http.bind_to_port(d.options.host, d.options.httpPort) ? d.options.httpPort : -1)
                                    : d.http.bind_to_any_port(d.options.host);
    if (d.httpPort <= 0) return false;
    // Listening blocks, hence the thread of its own. The loop below waits until the server runs,
    // because httplib's stop() has no effect on a server that is not running yet, and the join in
    // stop() would then not return.
    d.httpThread = std::thread([&d] { d.http.listen_after_bind(); });
    while (!d.http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!d.events.start(d.options.host, d.options.eventPort)) {
        stop();
        return false;
    }
    if (d.options.controlPort >= 0) {
        d.control = std::make_unique<ControlServer>(*this);
        if (!d.control->start(d.options.host, d.options.controlPort)) {
            stop();
            return false;
        }
    }
    return true;
}

// Can run twice, as when start() fails and the destructor follows: the joinable() tests skip
// threads that are already gone. The flag is set before the wake-up, so stalled commands and the
// restart's wait find it and leave.
void CameraSim::stop() {
    auto& d = *impl_;
    std::thread reboot;
    {
        std::lock_guard lock(d.mutex);
        d.stopped = true;
        reboot = std::move(d.rebootThread);  // a restart starting now sees `stopped` and starts none
    }
    d.stopping.notify_all();
    d.files.stop();
    // Joined before the event server stops, so the restart thread no longer touches it, and
    // without the mutex, which that thread needs to finish.
    if (reboot.joinable()) reboot.join();
    if (d.control) d.control->stop();
    d.events.stop();
    d.http.stop();
    if (d.httpThread.joinable()) d.httpThread.join();
}

// 0 before start(), negative after a failed bind.
int CameraSim::httpPort() const { return impl_->httpPort; }
int CameraSim::eventPort() const { return impl_->events.port(); }
int CameraSim::controlPort() const { return impl_->control ? impl_->control->port() : -1; }
std::string CameraSim::baseUrl() const { return "http://" + impl_->options.host + ":" + std::to_string(httpPort()); }

std::string CameraSim::connectToMapping() const {
    const std::string& h = impl_->options.host;
    // Entries have the form from=to and are separated by commas. The ports are the ones really
    // bound, so the text is of use only after start().
    std::string mapping = "192.168.1.254:80=" + h + ":" + std::to_string(httpPort()) + ",192.168.1.254:3333=" + h + ":" +
                       std::to_string(eventPort());
    // The live stream's port, from "rtsp://HOST:PORT/path", for the app's "rtsp://192.168.1.254/xxxx.mp4".
    const std::string url = rtspUrl();
    const auto hostStart = url.find("://");
    const auto colon = hostStart == std::string::npos ? std::string::npos : url.find(':', hostStart + 3);
    if (colon != std::string::npos) {
        mapping += ",192.168.1.254:554=" + h + ":" + url.substr(colon + 1, url.find('/', colon) - colon - 1);
    }
    return mapping;
}

void CameraSim::setRtspUrl(std::string url) {
    std::lock_guard lock(impl_->mutex);
    impl_->rtspUrl = std::move(url);
}
std::string CameraSim::rtspUrl() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->rtspUrl;
}

void CameraSim::setStreamControls(StreamControls controls) {
    int mode;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->streamControls = std::move(controls);
        // Read under the same lock that installs the controls, so the call below tells them the
        // mode that held at that moment.
        mode = impl_->state.mode;
    }
    impl_->modeChanged(mode);
}

CameraSim::StreamControls CameraSim::streamControls() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->streamControls;
}

CameraState CameraSim::state() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->state;
}

// The change runs with the state locked, so it must not call the simulator's own methods.
// Comparing the mode before and after lets the stream follow a change made here just as it follows
// command 3001.
void CameraSim::updateState(const std::function<void(CameraState&)>& change) {
    int before, after;
    {
        std::lock_guard lock(impl_->mutex);
        before = impl_->state.mode;
        change(impl_->state);
        after = impl_->state.mode;
    }
    if (before != after) impl_->modeChanged(after);
}

void CameraSim::setCardPresent(bool present) {
    updateState([&](CameraState& s) {
        s.cardPresent = present;
        // Taking the card out ends recording; putting it back does not resume it.
        if (!present) s.recording = false;
    });
}

void CameraSim::setFiles(std::vector<CameraFile> files) {
    // Done before the state is locked, so commands are not held up while the sizes are worked out.
    for (auto& f : files) FileContent::settle(f);
    updateState([&](CameraState& s) { s.files = std::move(files); });
}

void CameraSim::setDownloadFaults(const std::string& path, std::optional<DownloadFaults> faults) {
    impl_->files.setFaults(path, std::move(faults));
}
void CameraSim::releaseDownloadStalls() { impl_->files.releaseStalls(); }
std::vector<DownloadRecord> CameraSim::downloads() const { return impl_->files.log(); }
void CameraSim::clearDownloads() { impl_->files.clearLog(); }

void CameraSim::setCommandStatus(const std::string& cmd, std::optional<int> status) {
    std::lock_guard lock(impl_->mutex);
    // The entry is created on first use. An empty optional takes away this fault alone and leaves
    // others under the same key in place.
    impl_->faults[cmd].status = status;
}
void CameraSim::setStall(const std::string& cmd, std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[cmd].stall = delay;
}
void CameraSim::releaseStalls() {
    std::lock_guard lock(impl_->mutex);
    // Clearing the stalls frees later commands only: one that already waits holds its own copy of
    // the delay, and the counter is what wakes it.
    for (auto& [cmd, f] : impl_->faults) f.stall = {};
    ++impl_->stallReleases;
    impl_->stopping.notify_all();
}
void CameraSim::setMalformed(const std::string& cmd, bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[cmd].malformed = on;
}
void CameraSim::setContentType(const std::string& cmd, const std::string& type) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[cmd].contentType = type;
}
void CameraSim::setHttpStatus(const std::string& cmd, int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[cmd].httpStatus = status;
}
void CameraSim::setRawAnswer(const std::string& cmd, std::optional<std::string> body) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[cmd].rawAnswer = std::move(body);
}
// A command that is already stalled keeps the faults it looked up on arrival; releaseStalls() is
// what ends its wait. The file service is cleared after the lock is released, as it takes that
// lock itself when it looks up files.
void CameraSim::clearFaults() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->faults.clear();
    }
    impl_->files.clearFaults();
}

std::vector<std::string> CameraSim::requests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}
std::vector<std::string> CameraSim::commandCodes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->codes;
}
void CameraSim::clearRequests() {
    std::lock_guard lock(impl_->mutex);
    impl_->requests.clear();
    impl_->codes.clear();
}

EventServer& CameraSim::events() { return impl_->events; }

void CameraSim::setRebootRefusal(std::chrono::milliseconds refusal) {
    std::lock_guard lock(impl_->mutex);
    impl_->rebootRefusal = refusal;
}

// Both texts are escaped. Unlike a command's answer, the message ends without a line break.
std::string CameraSim::eventXml(const std::string& cmd, const std::string& status) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<Function>\n<Cmd>" + escapeXml(cmd) + "</Cmd>\n<Status>" +
           escapeXml(status) + "</Status>\n</Function>";
}

void CameraSim::addRoute(Route route) {
    std::lock_guard lock(impl_->mutex);
    impl_->routes.push_back(std::move(route));
}

void CameraSim::addControlRoute(Route route) {
    std::lock_guard lock(impl_->mutex);
    impl_->controlRoutes.push_back(std::move(route));
}

bool CameraSim::handleControlRequest(const SimHttpRequest& request, SimHttpResponse& response) {
    std::vector<Route> copy;
    {
        std::lock_guard lock(impl_->mutex);
        copy = impl_->controlRoutes;
    }
    // The routes share one response object, so a route that declines should leave it untouched.
    // They run on a copy with the lock free, like the routes of the command server.
    for (const auto& route : copy)
        if (route(request, response)) return true;
    return false;
}

void CameraSim::addCommandHook(CommandHook hook) {
    std::lock_guard lock(impl_->mutex);
    // Hooks are asked in the order they were added, so an earlier one wins over a later one for
    // the same command.
    impl_->commandHooks.push_back(std::move(hook));
}

}  // namespace sim
