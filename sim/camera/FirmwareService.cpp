/*
 * Simulates a camera's firmware update: an image posted to "/" is kept, command 3013 accepts it,
 * and a worker thread plays the chosen script of reports and reboot. Requests and commands arrive
 * on the simulator's callbacks, which reach the shared Impl through weak pointers and change its
 * fields under one mutex. An accepted 3013 only queues a job; the worker runs the jobs in turn,
 * waiting on the same condition variable that wakes held answers. The camera state has its own
 * lock, which is taken before the mutex, so the mutex is released before the state is updated.
 */
#include "sim/camera/FirmwareService.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/Data.h"
#include "platform/Strings.h"
#include "sim/camera/CameraSim.h"

namespace sim {

namespace {

// Gives nothing when the parameter is absent, does not start with a number or overflows a long.
// Trailing text is ignored, as std::stol does: "12ms" reads as 12.
std::optional<long> number(const SimHttpRequest& r, const char* name) {
    auto it = r.params.find(name);
    if (it == r.params.end()) return std::nullopt;
    try {
        return std::stol(it->second);
    } catch (...) {
        return std::nullopt;
    }
}

// A camera up to this version installs an update without progress reports. Versions compare
// with runs of digits by value, as the camera's firmware compares them.
constexpr const char* kUpdatesWithoutReports = "V-0.07.010";

const char* scriptName(FirmwareService::Script s) {
    switch (s) {
        case FirmwareService::Script::Manual: return "manual";
        case FirmwareService::Script::Auto: return "auto";
        case FirmwareService::Script::Fail28: return "fail28";
        case FirmwareService::Script::Fail29: return "fail29";
    }
    // Reached only by a value outside the enumerators; the switch has no default.
    return "manual";
}

// A control answer: the status and the JSON on one line.
void answerJson(SimHttpResponse& out, int status, const nlohmann::json& j) {
    // The content type is left alone: control() has set it to JSON before any handler answers.
    out.status = status;
    out.body = j.dump() + "\n";
}

void answerOk(SimHttpResponse& out) { answerJson(out, 200, {{"ok", true}}); }

nlohmann::json uploadSummary(const std::optional<FirmwareService::Upload>& u) {
    // A missing image becomes JSON null, so the state answer keeps its keys before any upload.
    if (!u) return nullptr;
    return {{"field", u->fieldName}, {"fileName", u->fileName}, {"contentType", u->contentType},
            {"size", u->bytes.size()}, {"md5", platform::md5Hex(u->bytes)}};
}

}  // namespace

std::optional<FirmwareService::Script> FirmwareService::scriptFromName(const std::string& name) {
    // The names live in scriptName() alone. A new script must also be added to this list, or its
    // name is not recognised.
    for (Script s : {Script::Manual, Script::Auto, Script::Fail28, Script::Fail29})
        if (name == scriptName(s)) return s;
    return std::nullopt;
}

struct FirmwareService::Impl {
    CameraSim& sim;
    // Guards the mutable fields below. The 3013 hook takes it with the camera state's lock already
    // held, so calling updateState() under it would reverse the order and could deadlock.
    mutable std::mutex mutex;
    // Shared by the worker, its pauses and the held answers, each with its own predicate, so it is
    // signalled with notify_all: notify_one could wake a waiter that has nothing to do.
    std::condition_variable wake;
    bool stopping = false;
    Script script = Script::Manual;
    Timing timing;
    // 0 stands for no fault, which route() answers as 200.
    int uploadStatus = 0;
    std::optional<std::string> uploadAnswer;
    // Taken by the reboot, whereas lastUpload stays for later inspection.
    std::optional<Upload> upload;
    std::optional<Upload> lastUpload;
    int uploads = 0;
    int updates = 0;
    bool holdAnswers = false;
    int heldAnswers = 0;
    // A count and not a flag, so that a quick off and on still frees the waiters: an answer held
    // at 0 sees 1 and goes, even if holding is on again by the time it wakes.
    std::uint64_t holdsEnded = 0;  // each end of holding sends the answers held before it
    std::uint64_t reboots = 0;     // each reboot drops the answers held before it
    // Each job is called with the mutex locked and must return with it locked; in between it may
    // release it.
    std::deque<std::function<void(std::unique_lock<std::mutex>&)>> jobs;
    std::thread worker;

    explicit Impl(CameraSim& s) : sim(s) {}

    // Waits for d unless the service stops; false when it stops.
    bool pause(std::unique_lock<std::mutex>& lock, std::chrono::milliseconds d) {
        // wait_for gives the predicate's value, so a timeout yields true here. A wake-up meant for
        // another waiter only checks the predicate again and does not shorten the pause.
        return !wake.wait_for(lock, d, [&] { return stopping; });
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [&] { return stopping || !jobs.empty(); });
            // Jobs still queued at the stop are abandoned.
            if (stopping) return;
            // Moved out and popped before the call, because the job releases the mutex and
            // updateAccepted() may append to the queue meanwhile. A second update starts once the
            // first, with its reboot, is over.
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job(lock);
        }
    }

    // Uses no field guarded by the mutex; the callers here call it with the mutex released.
    void push(int status) { sim.events().push(CameraSim::eventXml("3020", std::to_string(status))); }

    // An accepted 3013's answer while holding (the mutex held by the caller): it waits for the
    // end of holding (sent), or a reboot or the service's end (dropped mid-answer).
    static std::function<bool()> heldAnswerLocked(const std::shared_ptr<Impl>& self) {
        // Counted when the command is accepted, not when the wait begins; the returned function
        // takes it off again, so it has to be run once for the count to balance.
        ++self->heldAnswers;
        // Both counters are captured as they stand now, so only a later change ends the wait. The
        // shared pointer keeps Impl alive for a wait that outlasts the service.
        return [self, ended = self->holdsEnded, rebooted = self->reboots] {
            std::unique_lock lock(self->mutex);
            self->wake.wait(lock,
                            [&] { return self->stopping || self->holdsEnded != ended || self->reboots != rebooted; });
            --self->heldAnswers;
            // A reboot wins over an end of holding: if both happened before the waiter woke, the
            // answer is dropped.
            return !self->stopping && self->reboots == rebooted;
        };
    }

    // Entered and left with the mutex locked, but releases it on the way, so callers must not rely
    // on fields they read before the call.
    void rebootLocked(std::unique_lock<std::mutex>& lock) {
        std::optional<Upload> image = std::move(upload);
        // A moved-from optional still holds a value; without the reset an emptied image would
        // count as uploaded.
        upload.reset();
        // Copied at the start, so a setScript() during the reboot does not change its refusal
        // window.
        std::chrono::milliseconds refuse = timing.refuse;
        lock.unlock();
        // Closed to newcomers and restarted before the app sees its connection end.
        sim.events().setRefuse(true);
        std::string version = image ? versionOf(image->bytes) : std::string();
        sim.updateState([&](CameraState& s) {
            // An image without a recognisable version line still reboots the camera, which then
            // keeps its old version.
            if (!version.empty()) s.firmwareVersion = version;
            s.mode = 1;
            s.recording = s.cardPresent;
            ++s.reboots;
        });
        sim.events().dropConnections();
        lock.lock();
        // Counted after the connections are dropped; held answers compare this number with the one
        // they captured and give up.
        ++reboots;
        wake.notify_all();
        // The result is not needed: a stop merely cuts the window short, and connections are
        // admitted again either way.
        pause(lock, refuse);
        lock.unlock();
        sim.events().setRefuse(false);
        lock.lock();
    }

    // After an accepted 3013 (the state's lock is held by the caller: only queue work here).
    void updateAccepted(const std::string& cameraVersion) {
        std::lock_guard lock(mutex);
        // Counted for every script, Manual included.
        ++updates;
        if (script == Script::Manual) return;
        // The job gets copies of script and timing, so a later setScript() affects only updates
        // accepted after it.
        Script s = script;
        Timing t = timing;
        // "V-0.07.010" compares equal and takes this silent path; "V-0.08.001" is above it and
        // reports. On the silent path the failure scripts do nothing at all.
        if (platform::Strings::compareNumeric(cameraVersion, kUpdatesWithoutReports) <= 0) {
            // An old camera installs without a word and reboots, dropping the link.
            if (s != Script::Auto) return;
            jobs.push_back([this, t](std::unique_lock<std::mutex>& lock) {
                if (!pause(lock, t.install + t.done)) return;
                rebootLocked(lock);
            });
            wake.notify_all();
            return;
        }
        // With the default timing, report 10 goes out about 300 ms after the 3013 and report 11 at
        // about 600 ms; the reboot follows at once and refuses connections until about 1100 ms.
        jobs.push_back([this, s, t](std::unique_lock<std::mutex>& lock) {
            if (!pause(lock, t.install)) return;
            lock.unlock();
            if (s == Script::Fail28 || s == Script::Fail29) {
                // A failure ends without a reboot, so the image stays kept and a further 3013 can
                // be accepted.
                push(s == Script::Fail28 ? -28 : -29);
                lock.lock();
                return;
            }
            push(10);
            lock.lock();
            if (!pause(lock, t.done)) return;
            lock.unlock();
            push(11);
            lock.lock();
            rebootLocked(lock);
        });
        wake.notify_all();
    }

    void holdUpdateAnswers(bool on) {
        {
            std::lock_guard lock(mutex);
            holdAnswers = on;
            // Turning holding off counts as an end even when no answer is waiting.
            if (!on) ++holdsEnded;
        }
        wake.notify_all();
    }

    // The control interface's firmware endpoints, one handler each (see control()).
    bool control(const SimHttpRequest& r, SimHttpResponse& out);
    void controlState(const SimHttpRequest& r, SimHttpResponse& out);
    void controlUpload(const SimHttpRequest& r, SimHttpResponse& out);
    void controlScript(const SimHttpRequest& r, SimHttpResponse& out);
    void controlUploadFault(const SimHttpRequest& r, SimHttpResponse& out);
    void controlHoldAnswer(const SimHttpRequest& r, SimHttpResponse& out);
    void controlReport(const SimHttpRequest& r, SimHttpResponse& out);
    void controlReboot(const SimHttpRequest& r, SimHttpResponse& out);
    void controlVersion(const SimHttpRequest& r, SimHttpResponse& out);

    bool route(const SimHttpRequest& r, SimHttpResponse& out) {
        if (r.method != "POST" || r.path != "/") return false;
        // Read before the mutex is taken, to keep the order of the two locks.
        int mode = sim.state().mode;
        out.contentType = "text/plain";
        std::lock_guard lock(mutex);
        auto file = r.files.find("uploadFile");
        // An empty file is refused like a missing one. A refused upload leaves an image kept
        // earlier in place.
        bool accepted = (mode == 2 || mode == 3) && file != r.files.end() && !file->second.content.empty();
        if (accepted) {
            upload = Upload{"uploadFile", file->second.filename, file->second.contentType, file->second.content};
            lastUpload = upload;
            ++uploads;
        }
        // The faults change only the answer: with status 500 a valid image is still kept and
        // counted, and the next 3013 finds it.
        out.status = uploadStatus ? uploadStatus : 200;
        out.body = uploadAnswer ? *uploadAnswer : (accepted ? "Upload ok" : "Upload fail");
        return true;
    }
};

// The control interface's firmware endpoints (answers JSON unless told):
//   GET  /control/firmware/state        script, timing, uploads, accepted 3013s, the kept image
//                                       and the last received one (name, type, size, md5)
//   GET  /control/firmware/upload       the last received image's bytes (404 before any)
//   POST /control/firmware/script?name=auto|manual|fail28|fail29[&installMs=&doneMs=&refuseMs=]
//   POST /control/firmware/upload-fault?status=500&answer=TEXT   (neither: no fault)
//   POST /control/firmware/hold-answer?on=1                      hold the answers to accepted 3013s
//                                       (their reports go first); on=0 sends them, a reboot drops them
//   POST /control/firmware/report?status=10                      push a 3020 report
//   POST /control/firmware/reboot                                reboot now (answers once back)
//   POST /control/firmware/version?version=V-0.08.001            the version the camera reports
bool FirmwareService::Impl::control(const SimHttpRequest& r, SimHttpResponse& out) {
    static const std::string kPrefix = "/control/firmware/";
    using Handler = void (Impl::*)(const SimHttpRequest&, SimHttpResponse&);
    static const struct {
        const char* method;
        const char* what;
        Handler handler;
    } kRoutes[] = {
        {"GET", "state", &Impl::controlState},
        {"GET", "upload", &Impl::controlUpload},
        {"POST", "script", &Impl::controlScript},
        {"POST", "upload-fault", &Impl::controlUploadFault},
        {"POST", "hold-answer", &Impl::controlHoldAnswer},
        {"POST", "report", &Impl::controlReport},
        {"POST", "reboot", &Impl::controlReboot},
        {"POST", "version", &Impl::controlVersion},
    };
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    if (r.path.rfind(kPrefix, 0) != 0) return false;
    const std::string what = r.path.substr(kPrefix.size());
    // Defaults that a handler may override, as the image download does with its content type.
    out.status = 200;
    out.contentType = "application/json";
    for (const auto& route : kRoutes) {
        if (r.method == route.method && what == route.what) {
            (this->*route.handler)(r, out);
            return true;
        }
    }
    // A known name with the wrong method ends here too, for example GET on "script".
    answerJson(out, 404, {{"error", "no such firmware endpoint"}});
    return true;
}

void FirmwareService::Impl::controlState(const SimHttpRequest&, SimHttpResponse& out) {
    std::lock_guard lock(mutex);
    out.body = nlohmann::json{{"script", scriptName(script)},
                              {"installMs", timing.install.count()},
                              {"doneMs", timing.done.count()},
                              {"refuseMs", timing.refuse.count()},
                              {"uploads", uploads},
                              {"updateCommands", updates},
                              {"holdAnswers", holdAnswers},
                              {"heldAnswers", heldAnswers},
                              {"uploaded", uploadSummary(upload)},
                              {"lastUpload", uploadSummary(lastUpload)}}
                   .dump(2) +
               "\n";
}

void FirmwareService::Impl::controlUpload(const SimHttpRequest&, SimHttpResponse& out) {
    std::lock_guard lock(mutex);
    // Returned before the content type changes, so the error still goes out as JSON.
    if (!lastUpload) return answerJson(out, 404, {{"error", "nothing uploaded"}});
    out.contentType = "application/octet-stream";
    out.body = lastUpload->bytes;
}

void FirmwareService::Impl::controlScript(const SimHttpRequest& r, SimHttpResponse& out) {
    auto it = r.params.find("name");
    auto chosen = it == r.params.end() ? std::nullopt : scriptFromName(it->second);
    // Checked before anything is stored: a bad name leaves both script and timing as they were.
    if (!chosen) return answerJson(out, 400, {{"error", "name: auto, manual, fail28 or fail29"}});
    std::lock_guard lock(mutex);
    script = *chosen;
    // A time that is absent or unreadable keeps its current value, unlike setScript(script), which
    // restores the defaults. Negative values become 0.
    if (auto v = number(r, "installMs")) timing.install = std::chrono::milliseconds(std::max(0L, *v));
    if (auto v = number(r, "doneMs")) timing.done = std::chrono::milliseconds(std::max(0L, *v));
    if (auto v = number(r, "refuseMs")) timing.refuse = std::chrono::milliseconds(std::max(0L, *v));
    answerOk(out);
}

void FirmwareService::Impl::controlUploadFault(const SimHttpRequest& r, SimHttpResponse& out) {
    std::lock_guard lock(mutex);
    // Each call replaces both faults, so a parameter left out clears its fault. An empty answer
    // text still counts as one and sends an empty body.
    uploadStatus = static_cast<int>(number(r, "status").value_or(0));
    auto it = r.params.find("answer");
    uploadAnswer = it == r.params.end() ? std::nullopt : std::optional<std::string>(it->second);
    answerOk(out);
}

void FirmwareService::Impl::controlHoldAnswer(const SimHttpRequest& r, SimHttpResponse& out) {
    auto on = number(r, "on");
    if (!on) return answerJson(out, 400, {{"error", "on=1 or on=0"}});
    holdUpdateAnswers(*on != 0);
    answerOk(out);
}

void FirmwareService::Impl::controlReport(const SimHttpRequest& r, SimHttpResponse& out) {
    auto status = number(r, "status");
    if (!status) return answerJson(out, 400, {{"error", "status needed"}});
    push(static_cast<int>(*status));
    answerOk(out);
}

void FirmwareService::Impl::controlReboot(const SimHttpRequest&, SimHttpResponse& out) {
    std::unique_lock lock(mutex);
    // Blocks this request for the whole refusal window. Update jobs already queued stay queued.
    rebootLocked(lock);
    answerOk(out);
}

void FirmwareService::Impl::controlVersion(const SimHttpRequest& r, SimHttpResponse& out) {
    auto it = r.params.find("version");
    if (it == r.params.end() || it->second.empty()) return answerJson(out, 400, {{"error", "version needed"}});
    // The next 3013 passes this version to updateAccepted(), so it also decides between the silent
    // and the reporting update.
    sim.updateState([&](CameraState& s) { s.firmwareVersion = it->second; });
    answerOk(out);
}

FirmwareService::FirmwareService(CameraSim& sim) : impl_(std::make_shared<Impl>(sim)) {
    // The callbacks stay registered with the simulator, so they hold weak pointers: once the
    // service is gone, lock() fails and they decline the request or command.
    std::weak_ptr<Impl> weak = impl_;
    sim.addControlRoute([weak](const SimHttpRequest& r, SimHttpResponse& out) {
        auto d = weak.lock();
        return d && d->control(r, out);
    });
    sim.addRoute([weak](const SimHttpRequest& r, SimHttpResponse& out) {
        auto d = weak.lock();
        return d && d->route(r, out);
    });
    sim.addCommandHook([weak](CameraState& state, const std::string& cmd, const std::optional<std::string>&,
                              const std::optional<std::string>&) -> std::optional<CommandAnswer> {
        auto d = weak.lock();
        if (!d || cmd != "3013") return std::nullopt;
        CommandAnswer a;
        int status = 0;
        // The mode is checked first, so mode 1 gives -22 whether or not an image is kept.
        if (state.mode != 2 && state.mode != 3) {
            status = -22;
        } else {
            std::lock_guard lock(d->mutex);
            status = d->upload ? 0 : -1;
            // Prepared before updateAccepted() queues the job, so the reboot that job leads to is
            // always counted after the capture and drops the answer.
            if (status == 0 && d->holdAnswers) a.heldUntil = Impl::heldAnswerLocked(d);
        }
        a.body = statusXml(cmd, status);
        // Called after the block above has released the mutex, which updateAccepted() locks itself
        // and which is not recursive.
        if (status == 0) d->updateAccepted(state.firmwareVersion);
        return a;
    });
    // A raw pointer is enough, as the destructor joins the worker before it lets go of impl_.
    impl_->worker = std::thread([d = impl_.get()] { d->run(); });
}

FirmwareService::~FirmwareService() {
    {
        std::lock_guard lock(impl_->mutex);
        // Set under the mutex so that a waiter between its check and its sleep cannot miss the
        // signal. The join then waits for a running job to return, so a reboot under way still
        // lifts its refusal.
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    if (impl_->worker.joinable()) impl_->worker.join();
}

void FirmwareService::setScript(Script script) { setScript(script, Timing{}); }

void FirmwareService::setScript(Script script, Timing timing) {
    std::lock_guard lock(impl_->mutex);
    impl_->script = script;
    // A queued job keeps its own install and done times, but its reboot reads the refusal window
    // from here when it starts.
    impl_->timing = timing;
}

void FirmwareService::setUploadHttpStatus(int status) {
    std::lock_guard lock(impl_->mutex);
    impl_->uploadStatus = status;
}

void FirmwareService::setUploadAnswer(std::optional<std::string> body) {
    std::lock_guard lock(impl_->mutex);
    impl_->uploadAnswer = std::move(body);
}

void FirmwareService::holdUpdateAnswers(bool on) { impl_->holdUpdateAnswers(on); }

int FirmwareService::heldUpdateAnswers() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->heldAnswers;
}

std::optional<FirmwareService::Upload> FirmwareService::uploadedFirmware() const {
    // The image is copied out under the lock, so the caller's copy is unaffected by a later
    // reboot.
    std::lock_guard lock(impl_->mutex);
    return impl_->upload;
}

std::optional<FirmwareService::Upload> FirmwareService::lastUpload() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastUpload;
}

int FirmwareService::uploadCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->uploads;
}

int FirmwareService::updateCommands() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->updates;
}

std::string FirmwareService::versionOf(const std::string& image) {
    // 21 characters, so for "DASHCAM-K27 FIRMWARE V-0.08.001" the line break is at index 31 and
    // the 10 characters from 21 on are the version.
    static const std::string kHead = "DASHCAM-K27 FIRMWARE ";
    if (image.compare(0, kHead.size(), kHead) != 0) return {};
    auto end = image.find('\n');
    // The first line must end by index 64, which limits the version to 43 characters and keeps
    // binary data from being taken for one.
    if (end == std::string::npos || end > 64) return {};
    return image.substr(kHead.size(), end - kHead.size());
}

void FirmwareService::pushUpdateReport(int status) { impl_->push(status); }

void FirmwareService::reboot() {
    // Runs on the caller's thread, not the worker's, and so blocks the caller until the refusal
    // window is over.
    std::unique_lock lock(impl_->mutex);
    impl_->rebootLocked(lock);
}

}  // namespace sim
