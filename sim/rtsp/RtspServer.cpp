#include "sim/rtsp/RtspServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <poll.h>

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;

// How often a prepared stream looks whether its client's PLAY has come.
constexpr std::chrono::milliseconds kPlayPoll{2};
// After the end of a stream, the camera closes the connection of the clients that played it.
constexpr guint kCloseAfterEndMs = 300;

// GLib's and GStreamer's criticals in this process: each one is a fault of the server's (a
// watch left reading a closed connection logs one per loop turn), so they are counted for tests.
std::atomic<int> criticalCount{0};

void countCritical(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    criticalCount.fetch_add(1);
    g_log_default_handler(domain, level, message, nullptr);
}

void initGStreamer() {
    static std::once_flag once;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        for (const char* domain : {"GLib", "GLib-GIO", "GLib-GObject", "GStreamer", "GStreamer-RTSP",
                                   "GStreamer-RTSP-Server"}) {
            g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR), countCritical,
                              nullptr);
        }
    });
}

double clipLength(const std::vector<EncodedPacket>& packets) {
    if (packets.empty()) {
        return 0.0;
    }
    return packets.back().pts + packets.back().duration - packets.front().pts;
}

}  // namespace

// One client's stream: a thread that pushes the clip's packets into the media's two sources
// in real time, looping the clip, until the media goes away, the stream is ended or the
// server stops.
struct Feeder {
    GstRTSPMedia* media = nullptr;  // identity only; not referenced
    GstElement* video = nullptr;
    GstElement* audio = nullptr;
    std::thread thread;
    bool stop = false;    // under Impl::mutex
    bool end = false;     // under Impl::mutex: send the end of stream, then stop
    bool done = false;    // under Impl::mutex

    ~Feeder() {
        if (video) gst_object_unref(video);
        if (audio) gst_object_unref(audio);
    }
};

struct RtspServer::Impl : std::enable_shared_from_this<RtspServer::Impl> {
    RtspServerOptions options;

    mutable std::mutex mutex;
    std::condition_variable wake;
    std::shared_ptr<const EncodedClip> videoClip;
    std::shared_ptr<const EncodedClip> audioClip;
    Clock::time_point stallUntil{};
    std::vector<std::shared_ptr<Feeder>> feeders;
    std::set<GstRTSPMedia*> endedMedia;
    int started = 0;
    // Set-up requests: counted, held unanswered on request, refused while off the air.
    int received[3] = {};
    int held[3] = {};
    bool holding[3] = {};
    bool onAir = true;
    bool stopping = false;
    mutable std::condition_variable heldChanged;

    GstRTSPMediaFactory* factory = nullptr;  // owned by the mount points

    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;
    GstRTSPServer* server = nullptr;
    GSource* source = nullptr;
    std::thread loopThread;
    int port = 0;
    bool running = false;
    int criticalsAtStart = 0;
    std::FILE* sendLog = nullptr;  // options.sendLog, open while running; written by the feeders

    ~Impl() {
        if (sendLog) std::fclose(sendLog);
    }
    // Logs a picture (its time within the clip) as sent at `sent`.
    void stampSend(double pts, int fps, Clock::time_point sent);
    static std::optional<Clock::time_point> playingSince(GstElement* element);
    void feed(const std::shared_ptr<Feeder>& feeder);
    // The feed's steps; each is called with `lock` held on `mutex`, and may wait on it.
    struct FeedState;
    void awaitPlay(const Feeder& f, FeedState& st, std::unique_lock<std::mutex>& lock);
    bool waitOutStall(const Feeder& f, FeedState& st, std::unique_lock<std::mutex>& lock, Clock::time_point now);
    bool waitUntilDue(const Feeder& f, const FeedState& st, std::unique_lock<std::mutex>& lock, Clock::time_point now,
                      double pts);
    void endFeed(Feeder& f, std::unique_lock<std::mutex>& lock);
    void configure(GstRTSPMedia* media);
    void reapLocked();
    void closeEndedClients();
    void endStreams();
    GstRTSPStatusCode onRequest(RtspRequest request, GstRTSPClient* client);
    void watchClient(GstRTSPClient* client);
    void keepUntilCallbacksRan(GstRTSPClient* client);
    // Start-up steps: the clips the stream loops, its pipeline line, the server with its mount.
    bool encodeClips(std::string* error);
    std::string launchLine() const;
    void makeServer(const std::string& launch);
    template <RtspRequest R>
    static GstRTSPStatusCode preRequest(GstRTSPClient* client, GstRTSPContext*, gpointer data) {
        auto self = static_cast<std::weak_ptr<Impl>*>(data)->lock();
        return self ? self->onRequest(R, client) : GST_RTSP_STS_OK;
    }
};

namespace {

GstElement* findElement(GstRTSPMedia* media, const char* name) {
    GstElement* bin = gst_rtsp_media_get_element(media);
    GstElement* e = gst_bin_get_by_name_recurse_up(GST_BIN(bin), name);
    gst_object_unref(bin);
    return e;
}

bool push(GstElement* src, const EncodedPacket& p, double pts) {
    GstBuffer* b = gst_buffer_new_memdup(p.data.data(), p.data.size());
    GST_BUFFER_PTS(b) = GST_BUFFER_DTS(b) = static_cast<GstClockTime>(pts * GST_SECOND);
    GST_BUFFER_DURATION(b) = static_cast<GstClockTime>(p.duration * GST_SECOND);
    if (!p.key) {
        GST_BUFFER_FLAG_SET(b, GST_BUFFER_FLAG_DELTA_UNIT);
    }
    return gst_app_src_push_buffer(GST_APP_SRC(src), b) == GST_FLOW_OK;
}

}  // namespace

void RtspServer::Impl::stampSend(double pts, int fps, Clock::time_point sent) {
    if (!sendLog) return;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sent.time_since_epoch()).count();
    std::fprintf(sendLog, "%ld %lld\n", std::lround(pts * fps), static_cast<long long>(ns));
    std::fflush(sendLog);
}

// The steady clock's time at which the stream's time 0 was sent, once the stream plays: its
// pipeline sends each packet when the pipeline clock's running time reaches the packet's time,
// and the running time starts at 0 when the pipeline begins to play (the client's PLAY).
std::optional<Clock::time_point> RtspServer::Impl::playingSince(GstElement* element) {
    GstState state = GST_STATE_NULL;
    if (!element || gst_element_get_state(element, &state, nullptr, 0) == GST_STATE_CHANGE_FAILURE ||
        state != GST_STATE_PLAYING) {
        return std::nullopt;
    }
    GstClock* clock = gst_element_get_clock(element);
    if (!clock) {
        return std::nullopt;
    }
    const GstClockTime base = gst_element_get_base_time(element);
    const GstClockTime now = gst_clock_get_time(clock);
    const Clock::time_point steadyNow = Clock::now();
    gst_object_unref(clock);
    const auto running = std::chrono::nanoseconds(now > base ? static_cast<std::int64_t>(now - base) : 0);
    return steadyNow - std::chrono::duration_cast<Clock::duration>(running);
}

// One feed's place in its clips; touched by the feeder's thread only.
struct RtspServer::Impl::FeedState {
    std::shared_ptr<const EncodedClip> v;
    std::shared_ptr<const EncodedClip> a;
    std::size_t vi = 0, ai = 0;
    double vBase = 0.0, aBase = 0.0;  // media time of the current loop's start, per stream
    double lastVideoEnd = 0.0;
    double stalled = 0.0;
    bool hasVideo = false, hasAudio = false;
    bool videoPrimed = false, audioPrimed = false;  // the packets that prepare the stream
    std::optional<Clock::time_point> origin;        // when time 0 was sent
    double firstPicture = -1.0;                      // its time in the clip, stamped at the PLAY; -1: none

    FeedState(std::shared_ptr<const EncodedClip> video, std::shared_ptr<const EncodedClip> audio, const Feeder& f)
        : v(std::move(video)), a(std::move(audio)) {
        hasVideo = v && !v->video.empty() && f.video;
        hasAudio = a && !a->audio.empty() && f.audio;
        videoPrimed = !hasVideo;
        audioPrimed = !hasAudio;
    }

    // A new picture size takes over at the next picture, with its key frame.
    void takeVideoClip(const std::shared_ptr<const EncodedClip>& clip) {
        v = clip;
        vi = 0;
        vBase = lastVideoEnd - v->video.front().pts;
    }

    // `packet` went out at `pts`: on to the next one, looping the clip at its end.
    void sent(bool video, const EncodedPacket& packet, double pts) {
        if (video) {
            if (!origin) firstPicture = packet.pts;
            videoPrimed = true;
            lastVideoEnd = pts + packet.duration;
            if (++vi == v->video.size()) {
                vi = 0;
                vBase += clipLength(v->video);
            }
        } else {
            audioPrimed = true;
            if (++ai == a->audio.size()) {
                ai = 0;
                aBase += clipLength(a->audio);
            }
        }
    }
};

// A live camera's stream: the server prepares the stream with its first picture (a key frame)
// and first sound block, which wait in its pipeline for the client's PLAY and leave at once then;
// from there on every packet is handed over when its time comes (time 0 being the PLAY), and the
// server's pipeline sends it at that same time. So nothing is pushed ahead of its time, no
// backlog gathers before PLAY, and a picture's stamp is the time it leaves for the client.
void RtspServer::Impl::feed(const std::shared_ptr<Feeder>& f) {
    std::unique_lock lock(mutex);
    FeedState st(videoClip, audioClip, *f);
    while (!f->stop && !f->end) {
        if (st.videoPrimed && st.audioPrimed && !st.origin) {
            awaitPlay(*f, st, lock);
            continue;
        }
        const Clock::time_point now = Clock::now();
        if (waitOutStall(*f, st, lock, now)) {
            continue;
        }
        if (st.hasVideo && videoClip != st.v && videoClip && !videoClip->video.empty()) {
            st.takeVideoClip(videoClip);
        }
        const double vNext = st.hasVideo ? st.vBase + st.v->video[st.vi].pts : 1e300;
        const double aNext = st.hasAudio ? st.aBase + st.a->audio[st.ai].pts : 1e300;
        // Preparing: the first picture, then the first sound block; playing: in time order.
        const bool takeVideo = st.origin ? vNext <= aNext : !st.videoPrimed;
        if (takeVideo ? !st.hasVideo : !st.hasAudio) {
            break;  // nothing to send
        }
        const double pts = std::max(0.0, takeVideo ? vNext : aNext);
        if (st.origin && waitUntilDue(*f, st, lock, now, pts)) {
            continue;
        }
        const EncodedPacket& packet = takeVideo ? st.v->video[st.vi] : st.a->audio[st.ai];
        GstElement* src = takeVideo ? f->video : f->audio;
        const int fps = st.v ? st.v->options.fps : 0;
        lock.unlock();
        if (takeVideo && st.origin) stampSend(packet.pts, fps, Clock::now());
        const bool ok = push(src, packet, pts + st.stalled);
        lock.lock();
        if (!ok) {
            break;  // the media went away
        }
        st.sent(takeVideo, packet, pts);
    }
    endFeed(*f, lock);
}

// Waiting for the client's PLAY once the stream is prepared; at the PLAY, the first picture is
// stamped as sent.
void RtspServer::Impl::awaitPlay(const Feeder& f, FeedState& st, std::unique_lock<std::mutex>& lock) {
    st.origin = playingSince(st.hasVideo ? f.video : f.audio);
    if (!st.origin) {
        // The client's PLAY is a network round trip away; it is looked for every few ms.
        wake.wait_for(lock, kPlayPoll, [&] { return f.stop || f.end; });
        return;
    }
    if (st.firstPicture >= 0.0) {
        // It leaves as the pipeline begins to play (the stream is let go just after the
        // state change, which the base time above precedes).
        const double picture = st.firstPicture;
        lock.unlock();
        stampSend(picture, st.v->options.fps, Clock::now());
        lock.lock();
        st.firstPicture = -1.0;
    }
}

// While the server is stalled, the feed waits it out and counts the time, which shifts every
// later packet; true when it waited.
bool RtspServer::Impl::waitOutStall(const Feeder& f, FeedState& st, std::unique_lock<std::mutex>& lock,
                                    Clock::time_point now) {
    if (now >= stallUntil) {
        return false;
    }
    const Clock::time_point until = stallUntil;
    wake.wait_until(lock, until, [&] { return f.stop || f.end || stallUntil != until; });
    st.stalled += std::chrono::duration<double>(std::min(Clock::now(), stallUntil) - now).count();
    return true;
}

// Waits until the packet at `pts` is due (or a stall begins); true when it waited.
bool RtspServer::Impl::waitUntilDue(const Feeder& f, const FeedState& st, std::unique_lock<std::mutex>& lock,
                                    Clock::time_point now, double pts) {
    const auto due =
        *st.origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pts + st.stalled));
    if (now >= due) {
        return false;
    }
    wake.wait_until(lock, due, [&] { return f.stop || f.end || Clock::now() < stallUntil; });
    return true;
}

// An ended stream sends its end of stream; either way the feeder is marked done.
void RtspServer::Impl::endFeed(Feeder& f, std::unique_lock<std::mutex>& lock) {
    const bool ended = f.end && !f.stop;
    lock.unlock();
    if (ended) {
        if (f.video) gst_app_src_end_of_stream(GST_APP_SRC(f.video));
        if (f.audio) gst_app_src_end_of_stream(GST_APP_SRC(f.audio));
    }
    lock.lock();
    f.done = true;
}

void RtspServer::Impl::reapLocked() {
    for (auto it = feeders.begin(); it != feeders.end();) {
        if ((*it)->done) {
            if ((*it)->thread.joinable()) {
                (*it)->thread.join();
            }
            it = feeders.erase(it);
        } else {
            ++it;
        }
    }
}

void RtspServer::Impl::configure(GstRTSPMedia* media) {
    auto f = std::make_shared<Feeder>();
    f->media = media;
    f->video = findElement(media, "video");
    f->audio = findElement(media, "audio");
    std::lock_guard lock(mutex);
    if (f->video && videoClip) {
        GstCaps* caps = gst_caps_new_simple("video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", "alignment",
                                            G_TYPE_STRING, "au", nullptr);
        g_object_set(f->video, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, nullptr);
        gst_caps_unref(caps);
    }
    if (f->audio && audioClip) {
        GstBuffer* config = gst_buffer_new_memdup(audioClip->audioConfig.data(), audioClip->audioConfig.size());
        GstCaps* caps = gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING,
                                            "raw", "rate", G_TYPE_INT, audioClip->options.sampleRate, "channels",
                                            G_TYPE_INT, audioClip->options.channels, "codec_data", GST_TYPE_BUFFER,
                                            config, nullptr);
        g_object_set(f->audio, "caps", caps, "format", GST_FORMAT_TIME, "is-live", FALSE, nullptr);
        gst_caps_unref(caps);
        gst_buffer_unref(config);
    }
    reapLocked();
    ++started;
    feeders.push_back(f);
    // The feeder stops when the client's media is torn down.
    using Link = std::pair<std::weak_ptr<Impl>, std::weak_ptr<Feeder>>;
    g_signal_connect_data(
        media, "unprepared", G_CALLBACK(+[](GstRTSPMedia*, gpointer data) {
            auto* link = static_cast<Link*>(data);
            auto self = link->first.lock();
            auto feeder = link->second.lock();
            if (self && feeder) {
                {
                    std::lock_guard lock(self->mutex);
                    feeder->stop = true;
                }
                self->wake.notify_all();
            }
        }),
        new Link(weak_from_this(), f), +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); },
        GConnectFlags(0));
    auto self = shared_from_this();
    f->thread = std::thread([self, f] { self->feed(f); });
}

namespace {

// Whether the client at the other end of the socket has hung up, even behind requests it sent
// last (nothing is taken from the socket).
bool hungUp(int fd) {
    if (fd < 0) {
        return false;
    }
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int socketOf(GstRTSPClient* client) {
    GstRTSPConnection* connection = client ? gst_rtsp_client_get_connection(client) : nullptr;
    GSocket* socket = connection ? gst_rtsp_connection_get_read_socket(connection) : nullptr;
    return socket ? g_socket_get_fd(socket) : -1;
}

}  // namespace

// Runs on the server's client thread, which serves every client: a held request is held until
// the hold is taken off or the client gives up and hangs up, as a camera that hangs does.
GstRTSPStatusCode RtspServer::Impl::onRequest(RtspRequest request, GstRTSPClient* client) {
    const int i = static_cast<int>(request);
    const int fd = socketOf(client);
    std::unique_lock lock(mutex);
    ++received[i];
    if (holding[i] && !stopping) {
        ++held[i];
        heldChanged.notify_all();
        while (!heldChanged.wait_for(lock, std::chrono::milliseconds(50), [&] { return !holding[i] || stopping; })) {
            if (hungUp(fd)) {
                break;
            }
        }
        --held[i];
    }
    if (!onAir || stopping || hungUp(fd)) {
        return GST_RTSP_STS_SERVICE_UNAVAILABLE;
    }
    return GST_RTSP_STS_OK;
}

void RtspServer::Impl::watchClient(GstRTSPClient* client) {
    using Link = std::weak_ptr<Impl>;
    auto connect = [&](const char* signal, GCallback handler) {
        g_signal_connect_data(client, signal, handler, new Link(weak_from_this()),
                              +[](gpointer data, GClosure*) { delete static_cast<Link*>(data); }, GConnectFlags(0));
    };
    connect("pre-describe-request", G_CALLBACK(&Impl::preRequest<RtspRequest::Describe>));
    connect("pre-setup-request", G_CALLBACK(&Impl::preRequest<RtspRequest::Setup>));
    connect("pre-play-request", G_CALLBACK(&Impl::preRequest<RtspRequest::Play>));
    keepUntilCallbacksRan(client);
}

// When a stream's data cannot be sent to a client that hung up, GStreamer's server closes that
// client from a callback it queues on the loop without holding the client. Should the loop end
// the client first (its connection closed while the loop was busy tearing its stream down), that
// callback closes through freed memory: the connection of the next client, whose socket took the
// freed one's place. So each client is held until the loop has run the callbacks queued before
// its end (callbacks of one priority run in the order they were queued).
void RtspServer::Impl::keepUntilCallbacksRan(GstRTSPClient* client) {
    static const char* const kHeld = "sim-held";
    g_object_set_data(G_OBJECT(g_object_ref(client)), kHeld, client);
    g_signal_connect(client, "closed", G_CALLBACK(+[](GstRTSPClient* c, gpointer data) {
                         if (!g_object_steal_data(G_OBJECT(c), kHeld)) {
                             return;
                         }
                         GSource* idle = g_idle_source_new();
                         g_source_set_callback(
                             idle,
                             +[](gpointer held) -> gboolean {
                                 g_object_unref(held);
                                 return G_SOURCE_REMOVE;
                             },
                             c, nullptr);
                         g_source_attach(idle, static_cast<GMainContext*>(data));
                         g_source_unref(idle);
                     }),
                     context);
}

void RtspServer::Impl::closeEndedClients() {
    gst_rtsp_server_client_filter(
        server,
        +[](GstRTSPServer*, GstRTSPClient* client, gpointer data) -> GstRTSPFilterResult {
            auto* self = static_cast<Impl*>(data);
            bool ended = false;
            std::pair<Impl*, bool*> state(self, &ended);
            gst_rtsp_client_session_filter(
                client,
                +[](GstRTSPClient*, GstRTSPSession* session, gpointer d) -> GstRTSPFilterResult {
                    auto* state = static_cast<std::pair<Impl*, bool*>*>(d);
                    gst_rtsp_session_filter(
                        session,
                        +[](GstRTSPSession*, GstRTSPSessionMedia* sm, gpointer dd) -> GstRTSPFilterResult {
                            auto* st = static_cast<std::pair<Impl*, bool*>*>(dd);
                            std::lock_guard lock(st->first->mutex);
                            if (st->first->endedMedia.count(gst_rtsp_session_media_get_media(sm))) {
                                *st->second = true;
                                // Released first: its stream stops sending to this client before
                                // the connection closes. A send still under way on the streaming
                                // thread when the connection went logged a critical (no watch).
                                return GST_RTSP_FILTER_REMOVE;
                            }
                            return GST_RTSP_FILTER_KEEP;
                        },
                        state);
                    return GST_RTSP_FILTER_KEEP;
                },
                &state);
            return ended ? GST_RTSP_FILTER_REMOVE : GST_RTSP_FILTER_KEEP;
        },
        this);
}

RtspServer::RtspServer(RtspServerOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    impl_->options.media.inBandParameterSets = true;
}

RtspServer::~RtspServer() { stop(); }

bool RtspServer::Impl::encodeClips(std::string* error) {
    const SampleMediaOptions& m = options.media;
    if (m.video) {
        SampleMediaOptions vo = m;
        vo.audio = false;
        auto clip = SampleMedia::encode(vo, error);
        if (!clip) {
            return false;
        }
        videoClip = std::make_shared<const EncodedClip>(std::move(*clip));
    }
    if (m.audio) {
        SampleMediaOptions ao = m;
        ao.video = false;
        auto clip = SampleMedia::encode(ao, error);
        if (!clip) {
            return false;
        }
        audioClip = std::make_shared<const EncodedClip>(std::move(*clip));
    }
    return true;
}

std::string RtspServer::Impl::launchLine() const {
    const SampleMediaOptions& m = options.media;
    std::string launch = "(";
    if (m.video) {
        launch += " appsrc name=video ! h264parse ! rtph264pay name=pay0 pt=96 config-interval=-1";
    }
    if (m.audio) {
        launch += std::string(" appsrc name=audio ! rtpmp4gpay name=pay") + (m.video ? "1" : "0") + " pt=97";
    }
    launch += " )";
    return launch;
}

void RtspServer::Impl::makeServer(const std::string& launch) {
    context = g_main_context_new();
    loop = g_main_loop_new(context, FALSE);
    server = gst_rtsp_server_new();
    // No client threads: every client is served on the server's own loop thread, the one that
    // closes them at stop. A client served by a pool thread while the loop closed its
    // connection left that thread's watch reading a closed stream, logging a critical a turn.
    GstRTSPThreadPool* pool = gst_rtsp_server_get_thread_pool(server);
    gst_rtsp_thread_pool_set_max_threads(pool, 0);
    g_object_unref(pool);
    gst_rtsp_server_set_address(server, options.host.c_str());
    gst_rtsp_server_set_service(server, std::to_string(options.port).c_str());
    {
        std::lock_guard lock(mutex);
        stopping = false;
    }
    g_signal_connect(server, "client-connected",
                     G_CALLBACK(+[](GstRTSPServer*, GstRTSPClient* client, gpointer data) {
                         static_cast<Impl*>(data)->watchClient(client);
                     }),
                     this);
    GstRTSPMediaFactory* made = gst_rtsp_media_factory_new();
    gst_rtsp_media_factory_set_launch(made, launch.c_str());
    gst_rtsp_media_factory_set_shared(made, options.shared ? TRUE : FALSE);
    factory = made;
    g_signal_connect(made, "media-configure", G_CALLBACK(+[](GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer data) {
                         static_cast<Impl*>(data)->configure(media);
                     }),
                     this);
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    gst_rtsp_mount_points_add_factory(mounts, options.path.c_str(), made);
    g_object_unref(mounts);
}

bool RtspServer::start(std::string* error) {
    if (impl_->running) {
        return true;
    }
    initGStreamer();
    auto fail = [&](const std::string& text) {
        if (error) {
            *error = text;
        }
        return false;
    };
    if (!impl_->options.sendLog.empty() && !impl_->sendLog) {
        impl_->sendLog = std::fopen(impl_->options.sendLog.c_str(), "w");
        if (!impl_->sendLog) {
            return fail("cannot write " + impl_->options.sendLog);
        }
    }
    if (!impl_->encodeClips(error)) {
        return false;
    }
    Impl& d = *impl_;
    d.makeServer(d.launchLine());
    GError* gerror = nullptr;
    d.source = gst_rtsp_server_create_source(d.server, nullptr, &gerror);
    if (!d.source) {
        const std::string text = std::string("cannot listen: ") + (gerror ? gerror->message : "unknown");
        g_clear_error(&gerror);
        stop();
        return fail(text);
    }
    g_source_attach(d.source, d.context);
    d.port = gst_rtsp_server_get_bound_port(d.server);
    d.criticalsAtStart = criticalCount.load();
    d.running = true;
    d.loopThread = std::thread([loop = d.loop, context = d.context] {
        g_main_context_push_thread_default(context);
        g_main_loop_run(loop);
        g_main_context_pop_thread_default(context);
    });
    return true;
}

void RtspServer::stop() {
    Impl& d = *impl_;
    std::vector<std::shared_ptr<Feeder>> feeders;
    {
        std::lock_guard lock(d.mutex);
        d.stopping = true;  // held requests go on, so their clients can be closed
        for (auto& f : d.feeders) {
            f->stop = true;
        }
        feeders = d.feeders;
    }
    d.wake.notify_all();
    d.heldChanged.notify_all();
    for (auto& f : feeders) {
        if (f->thread.joinable()) {
            f->thread.join();
        }
    }
    // The clients are closed on the loop's thread, which dispatches their connections: a
    // connection closed from another thread while its watch still reads it leaves the loop
    // spinning on a stream that is gone. Then the loop ends.
    auto closeClients = +[](gpointer data) -> gboolean {
        auto* self = static_cast<Impl*>(data);
        gst_rtsp_server_client_filter(
            self->server, +[](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }, nullptr);
        if (self->loop) {
            g_main_loop_quit(self->loop);
        }
        return G_SOURCE_REMOVE;
    };
    if (d.server && d.loop && d.loopThread.joinable()) {
        GSource* idle = g_idle_source_new();
        g_source_set_callback(idle, closeClients, &d, nullptr);
        g_source_attach(idle, d.context);
        g_source_unref(idle);
        d.loopThread.join();
    } else if (d.server) {
        closeClients(&d);
    }
    if (d.source) {
        g_source_destroy(d.source);
        g_source_unref(d.source);
        d.source = nullptr;
    }
    // The clients closed last are let go by callbacks the ended loop did not reach.
    if (d.context) {
        while (g_main_context_iteration(d.context, FALSE)) {}
    }
    if (d.server) {
        g_object_unref(d.server);
        d.server = nullptr;
        d.factory = nullptr;
    }
    if (d.loop) {
        g_main_loop_unref(d.loop);
        d.loop = nullptr;
    }
    if (d.context) {
        g_main_context_unref(d.context);
        d.context = nullptr;
    }
    std::lock_guard lock(d.mutex);
    d.feeders.clear();
    d.endedMedia.clear();
    d.running = false;
}

bool RtspServer::isRunning() const { return impl_->running; }
int RtspServer::criticalsLogged() const { return criticalCount.load() - impl_->criticalsAtStart; }
int RtspServer::port() const { return impl_->port; }

std::string RtspServer::url() const {
    return "rtsp://" + impl_->options.host + ":" + std::to_string(impl_->port) + impl_->options.path;
}

void RtspServer::endStream() { impl_->endStreams(); }

void RtspServer::Impl::endStreams() {
    Impl& d = *this;
    {
        std::lock_guard lock(d.mutex);
        for (auto& f : d.feeders) {
            if (!f->done) {
                f->end = true;
                d.endedMedia.insert(f->media);
            }
        }
    }
    d.wake.notify_all();
    if (!d.context) {
        return;
    }
    GSource* timer = g_timeout_source_new(kCloseAfterEndMs);
    g_source_set_callback(
        timer,
        +[](gpointer data) -> gboolean {
            static_cast<Impl*>(data)->closeEndedClients();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    g_source_attach(timer, d.context);
    g_source_unref(timer);
}

void RtspServer::stall(std::chrono::milliseconds duration) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stallUntil = Clock::now() + duration;
    }
    impl_->wake.notify_all();
}

bool RtspServer::setResolution(int width, int height, std::string* error) {
    SampleMediaOptions vo;
    {
        std::lock_guard lock(impl_->mutex);
        vo = impl_->options.media;
    }
    vo.audio = false;
    vo.width = width;
    vo.height = height;
    auto clip = SampleMedia::encode(vo, error);
    if (!clip) {
        return false;
    }
    {
        std::lock_guard lock(impl_->mutex);
        impl_->options.media.width = width;
        impl_->options.media.height = height;
        impl_->videoClip = std::make_shared<const EncodedClip>(std::move(*clip));
    }
    impl_->wake.notify_all();
    return true;
}

int RtspServer::activeStreams() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(std::count_if(impl_->feeders.begin(), impl_->feeders.end(),
                                          [](const auto& f) { return !f->done && !f->stop; }));
}

int RtspServer::streamsStarted() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->started;
}

void RtspServer::holdRequests(RtspRequest request, bool on) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->holding[static_cast<int>(request)] = on;
    }
    impl_->heldChanged.notify_all();
}

int RtspServer::requestsReceived(RtspRequest request) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->received[static_cast<int>(request)];
}

bool RtspServer::waitForHeldRequests(RtspRequest request, int count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->heldChanged.wait_for(lock, timeout, [&] { return impl_->held[static_cast<int>(request)] >= count; });
}

bool RtspServer::isShared() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->options.shared;
}

void RtspServer::setShared(bool shared) {
    std::lock_guard lock(impl_->mutex);
    impl_->options.shared = shared;
    if (impl_->factory) {
        gst_rtsp_media_factory_set_shared(impl_->factory, shared ? TRUE : FALSE);
    }
}

void RtspServer::setOnAir(bool on) {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->onAir == on) {
            return;
        }
        impl_->onAir = on;
    }
    if (!on) {
        impl_->endStreams();
    }
}

std::optional<RtspRequest> RtspServer::requestNamed(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "DESCRIBE") return RtspRequest::Describe;
    if (upper == "SETUP") return RtspRequest::Setup;
    if (upper == "PLAY") return RtspRequest::Play;
    return std::nullopt;
}

bool RtspServer::isOnAir() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->onAir;
}

}  // namespace sim
