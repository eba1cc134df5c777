// What the sanitizers are told to leave alone in sanitized builds: findings inside system
// libraries that are not instrumented and that we do not own. One list for every binary.
//
// Leaks: fontconfig keeps its font patterns in caches for the life of the process and never
// frees them; GLib gives up its full quark string blocks on purpose (every string in them stays
// in use), and GStreamer's many quarks fill several. The web engine keeps its process-wide
// objects (its context, its threads' data) until the process ends, and D-Bus (which the desktop
// window's SDL and the engine's accessibility bridge open) keeps its connection's buffers.
//
// Races: pango loads fontconfig's configuration on a thread of its own while the caller's
// thread reads fonts, guarded by fontconfig's own atomics; GStreamer's threads and FFmpeg's
// decoder threads hand buffers to each other with atomics of the libraries; GObject counts the
// references of a signal's closure with its atomics, so a handler's data is freed on one thread
// after another has run the handler; the web engine's threads (WebKit, libwpe, libsoup) hand
// their data over in the same way. ThreadSanitizer, not seeing inside them, would report those
// hand-overs as races. glibc frees a joined thread's dynamic thread-local blocks (those of
// libraries loaded at run time) in _dl_deallocate_tls, an allocation ThreadSanitizer does not
// track, so the free is reported against the ended thread's own last write to its block.
//
// The hooks are defined here once, in an object every target of the build links (the top-level
// CMakeLists.txt), and not weak: clang links its runtimes whole into each binary, with weak
// defaults of their own that a weak definition of ours would not replace. gcc's runtimes are
// shared libraries (the ThreadSanitizer build is gcc's), which find the executable's definition
// before their own.
namespace {
constexpr const char* kLeakSuppressions =
    "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libWPEWebKit-1.1.so\nleak:libwpe-1.0.so\nleak:libWPEBackend-fdo-1.0.so\n"
    "leak:libdbus-1.so\n";
constexpr const char* kRaceSuppressions =
    "race:libfontconfig.so\nrace:libglib-2.0.so\nrace:libgio-2.0.so\nrace:libgst\n"
    "race:libavcodec.so\nrace:libavutil.so\nrace:libavformat.so\n"
    "race:libWPEWebKit-1.1.so\nrace:libwpe-1.0.so\nrace:libWPEBackend-fdo-1.0.so\nrace:libgobject-2.0.so\n"
    "race:libsoup-3.0.so\nrace:_dl_deallocate_tls\n";
}  // namespace

extern "C" __attribute__((used)) const char* __lsan_default_suppressions() { return kLeakSuppressions; }
extern "C" __attribute__((used)) const char* __tsan_default_suppressions() { return kRaceSuppressions; }
