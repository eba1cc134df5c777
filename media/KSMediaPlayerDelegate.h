#pragma once
#include <string>

class KSMediaPlayer;

// What the player tells its owner (the live view). Every operation has an empty default, so a
// delegate overrides only what it needs. The player holds its delegate weakly and reads it
// again for every callback.
class KSMediaPlayerDelegate {
public:
    virtual ~KSMediaPlayerDelegate() = default;

    // Main queue: the position (seconds) of the last picture handed to the view (0.0 before the
    // first) and the stream's duration (3.4028234663852886e38 for a live stream).
    virtual void playerTimeChange(KSMediaPlayer& player, double readTime, double totalTime) {
        (void)player, (void)readTime, (void)totalTime;
    }
    // Main queue: playing a file or HTTP stream stalled for want of data (true), or goes on (false).
    virtual void playerStallChange(KSMediaPlayer& player, bool stalled) { (void)player, (void)stalled; }
    // Main queue: the stream ended, failed or could not be opened. May come several times in a row.
    virtual void playerModuleEndOfStream(KSMediaPlayer& player) { (void)player; }
    // Main queue: playing reached bytes of a network file that will never come (its source
    // failed for good, or cannot reach them): what came before them has played, the rest cannot.
    // Told as the end of the stream unless overridden. May come several times in a row.
    virtual void playerInputLost(KSMediaPlayer& player) { playerModuleEndOfStream(player); }
    // Main queue: a seek was refused, its target's bytes never to come; playing went back to
    // `position` (seconds), where it was when the seek came (see KSDecoderModule::setPosition).
    virtual void playerSeekRefused(KSMediaPlayer& player, double position) { (void)player, (void)position; }
    // The thread that produced it: one log line of the engine, "[Player log]=>...".
    virtual void playerMessageCallback(KSMediaPlayer& player, const std::string& message) {
        (void)player, (void)message;
    }
};
