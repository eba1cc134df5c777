// A square video as a user meets it on a slow or broken link, end to end: the app started as
// the executable starts it, the video opened from the latest page and played by the platform
// player from server-sim, each picture's number burnt in. What is checked is what the screen
// shows: below the clip's bit rate the spinner is up through every stall and down over every
// picture no stall holds, above it none shows after the first picture; a pause while the buffer
// is empty hides no later stall; a pause tapped as a stall ends stops the picture at once; a
// video whose transfer is lost for good plays what came (pause
// and play answering as usual, no spinner once nothing more can come), then stops on its last
// picture where the bytes ran out, its play buttons showing the play image and answering
// nothing (the share sheet and its cancel included), and opening the screen again plays; a
// paused drag to the end or to the middle shows the target's picture, with the spinner up while
// the target's bytes must come again and none when they are cached; after a drag no time from
// mid-drag is shown; a drag out of the reach of a server that sends only from the file's start is
// refused, playing going on where it was. Stalls are made by answers
// the server holds (and the reader's idle time-out on a clock of the test's), not by how fast
// this machine decodes; the main loop runs in real time, as the engine's pictures do.
#include "SquareVideoFixture.h"

namespace square_tests {
namespace {

using SquareVideoStallTest = SquareVideoFixture;

TEST_F(SquareVideoStallTest, BelowTheBitRateTheSpinnerIsUpThroughEveryStallAndAboveItNoneShows) {
    struct Case {
        const char* name;
        double seconds;    // the clip's length
        double factor;     // the link's rate over the clip's bit rate
        double heldAt;     // the share of the clip after which the first answer holds (0: none)
        double headStart;  // seconds of the clip held before playing (the mobile-data warning waits)
        bool stalls;
    };
    // Below the bit rate the first answer holds after a quarter of the clip, so at least one
    // stall comes however fast this machine plays; after it the rest comes at 0.7 times the bit
    // rate, on a clip long enough that the rest cannot all come before playing needs it: a stall
    // then ends with playing not "likely to keep up", and only the stall's end takes the spinner
    // down. Above it the play starts with a second and a half in hand, so only a link that cannot
    // keep up could stall it (not a thread of this busy machine that runs late).
    for (const Case c : {Case{"0.7 times the bit rate", 16, 0.7, 0.25, 0, true},
                         Case{"1.5 times the bit rate", 4, 1.5, 0, 1.5, false}}) {
        SCOPED_TRACE(c.name);
        readerOnTestClock();
        const std::int64_t bytes = serveNumberedClip(c.seconds);
        server.clearFaults();
        if (c.heldAt > 0)
            server.injectFault("static/clip.mp4", sim::ServerSim::Fault::StallAfter, int(double(bytes) * c.heldAt), 1);
        server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Throttle,
                           int(double(bytes) / c.seconds * c.factor));
        setNetwork(c.headStart > 0 ? platform::NetworkStatus::ViaWWAN : platform::NetworkStatus::ViaWiFi);
        ASSERT_TRUE(openClip());
        if (c.headStart > 0) {
            // The warning shows once the item is ready; its answer waits for the head start.
            ASSERT_TRUE(pumpUntil([&] {
                return screen->mobileDataAlert() &&
                       item->receivedBytes() >= std::int64_t(double(bytes) * c.headStart / c.seconds);
            }));
            ASSERT_TRUE(pumpUntil([] { return TestDriver::tapKey("app_continue"); }));  // once it takes touches
        }
        ASSERT_TRUE(pumpUntil([&] { return screen->playerStatus() == StreamScreen::kStatusPlaying; }));
        // On every turn of the main loop while it plays: a stall (the engine's time held for
        // data) with the spinner down is a fault; so is the spinner up over a picture no stall
        // holds, and above the bit rate a spinner after the first picture. The held answer is let
        // go (the reader's idle time-out) once all it brought is in and the stall has stood a
        // second and a half, more than a tick of the wall clock would have left the spinner up.
        int stalls = 0, stalledWithoutSpinner = 0, spinnerOverMovingPicture = 0, spinnerAfterFirstPicture = 0;
        bool wasStalled = false, awaitingMove = false, held = c.heldAt > 0;
        int pictureAtStall = -1;
        std::chrono::steady_clock::time_point stalledSince;
        const int last = int(c.seconds * kPicturesASecond) - 1;
        const bool done = pumpUntil(
            [&] {
                const bool stalled = item->isStalled(), spinner = spinning();
                const int n = number();
                if (stalled && !wasStalled) {
                    ++stalls;
                    pictureAtStall = n;
                    stalledSince = std::chrono::steady_clock::now();
                    if (stalls == 1) screenshot("square-video-stalled");
                }
                const bool playing = screen->playerStatus() == StreamScreen::kStatusPlaying;
                if (playing && stalled && !spinner) ++stalledWithoutSpinner;
                if (playing && !stalled && spinner) ++spinnerOverMovingPicture;
                if (n >= 0 && spinner && !c.stalls) ++spinnerAfterFirstPicture;
                if (!stalled && wasStalled) awaitingMove = true;
                if (awaitingMove && n != pictureAtStall) awaitingMove = false;  // playing went on
                if (held && stalled && item->receivedBytes() >= std::int64_t(double(bytes) * c.heldAt) &&
                    std::chrono::steady_clock::now() - stalledSince > std::chrono::milliseconds(1500)) {
                    held = false;
                    passIdleTimeOut();
                }
                wasStalled = stalled;
                const bool ended = n >= last || screen->playerStatus() == StreamScreen::kStatusPaused;
                return ended || (c.stalls && stalls >= 2 && !stalled && !awaitingMove);
            },
            kPlaying);
        EXPECT_TRUE(done) << "picture " << number() << " after " << stalls << " stalls";
        EXPECT_EQ(stalledWithoutSpinner, 0) << "turns stalled with no spinner";
        EXPECT_EQ(spinnerOverMovingPicture, 0) << "turns with the spinner over a picture no stall holds";
        if (c.stalls) {
            EXPECT_GE(stalls, 1) << "the held answer stalls";
        } else {
            EXPECT_EQ(stalls, 0);
            EXPECT_EQ(spinnerAfterFirstPicture, 0) << "turns with the spinner up and nothing stalled";
        }
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
    }
}

TEST_F(SquareVideoStallTest, APauseWhileTheBufferIsEmptyHidesNoLaterStall) {
    readerOnTestClock();
    const std::int64_t bytes = serveNumberedClip(8);
    // A quarter of the clip, then nothing until the reader gives up waiting and asks again; the
    // second answer brings half the clip and holds again; the third the rest.
    const std::int64_t firstAnswer = bytes / 4, bothAnswers = firstAnswer + bytes / 2;
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::StallAfter, int(firstAnswer), 1);
    server.injectFault("static/clip.mp4", sim::ServerSim::Fault::StallAfter, int(bytes / 2), 1);
    ASSERT_TRUE(openClip());
    // The stall where the first answer holds: every byte it brings is in, so the reader's
    // silence counts from its last one (a slow start's stall could end while bytes still came,
    // and the clock moved then would be spent before the server held).
    ASSERT_TRUE(pumpUntil([&] { return item->isStalled() && item->receivedBytes() == firstAnswer; }, kPlaying));
    EXPECT_TRUE(spinning());
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
    ASSERT_TRUE(item->isStalled()) << "the answer is held: the buffer is still empty";
    const int held = number();
    // Paused, the time stands: from here no periodic observer is called, and the time shown stays.
    item->waitForEngine();
    advance(0.2);
    int calls = 0;
    const auto token = item->addPeriodicTimeObserver(1.0, [&](double) { ++calls; });
    const std::string shown = screen->barTimePlayedLabel()->text();

    // The data comes while paused: the stall ends, the picture stays.
    const std::size_t asked = clipRequests();
    passIdleTimeOut();
    ASSERT_TRUE(pumpUntil([&] { return clipRequests() > asked && item->receivedBytes() == bothAnswers; }))
        << clipRequests() << " requests (" << asked << " before), " << item->receivedBytes() << " of " << bytes
        << " bytes";
    ASSERT_TRUE(pumpUntil([&] { return !item->isStalled(); }));
    EXPECT_EQ(number(), held);
    advance(0.2);
    EXPECT_EQ(calls, 0) << "the stall's end while paused calls no observer";
    EXPECT_EQ(screen->barTimePlayedLabel()->text(), shown);
    item->removeObserver(token);

    // Played on, it stalls again where the second answer holds: the spinner shows from the
    // stall's start.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    int stalledWithoutSpinner = 0;
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (item->isStalled() && !spinning()) ++stalledWithoutSpinner;
            return item->isStalled() && number() > held;
        },
        kPlaying));
    EXPECT_TRUE(spinning());
    EXPECT_EQ(stalledWithoutSpinner, 0);
    screenshot("square-video-second-stall");

    // The rest comes: the spinner goes once the picture moves again.
    const int second = number();
    passIdleTimeOut();
    ASSERT_TRUE(pumpUntil(
        [&] {
            if (item->isStalled() && !spinning()) ++stalledWithoutSpinner;
            return number() > second + kPicturesASecond;
        },
        kPlaying));
    EXPECT_EQ(stalledWithoutSpinner, 0);
}

TEST_F(SquareVideoStallTest, ALostVideoPlaysWhatItHoldsThenStopsForGoodAtTheMissingBytesAndOpeningItAgainPlays) {
    using Fault = sim::ServerSim::Fault;
    struct Case {
        const char* name;
        const char* shot;
        std::function<void(std::int64_t bytes)> faults;
        // Until playing reaches the missing bytes: what the screen shows on the way.
        std::function<void(std::int64_t bytes)> before;
        bool stallsOnTheWay;  // the spinner's turn: playing waits for bytes that may still come
    };
    auto pausesAndPlaysOn = [&](std::int64_t) {
        // The tries are spent long before playing gets to the cut: what came plays on, with no
        // spinner and nothing failed, and pause and play answer as usual.
        ASSERT_TRUE(pumpUntil([&] { return clipRequests() == 4u && !item->isTransferring(); }));
        EXPECT_EQ(item->status(), platform::MediaPlayer::Status::ReadyToPlay);
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
        expectPauseAndPlayToAnswer("square-video-lost-transfer-paused");
    };
    const std::vector<Case> cases = {
        {"a third comes, then the server holds every answer", "held",
         [&](std::int64_t bytes) {
             server.injectFault("static/clip.mp4", Fault::StallAfter, int(bytes / 3), 1);
             server.injectFault("static/clip.mp4", Fault::Stall);
         },
         [&](std::int64_t bytes) {
             // Playing waits at the cut with the spinner up; each try waits past the idle
             // time-out in its turn, until the tries are spent.
             ASSERT_TRUE(pumpUntil([&] { return item->isStalled() && item->receivedBytes() >= bytes / 3; }, kPlaying));
             EXPECT_TRUE(spinning());
             for (int i = 0; i < 5 && item->status() != platform::MediaPlayer::Status::Failed; ++i) {
                 const std::size_t asked = clipRequests();
                 passIdleTimeOut();
                 ASSERT_TRUE(pumpUntil(
                     [&] { return clipRequests() > asked || item->status() == platform::MediaPlayer::Status::Failed; }));
             }
         },
         true},
        {"cut at the middle, every try cut before a byte", "cut",
         [&](std::int64_t) { server.injectFault("static/clip.mp4", Fault::Truncate); }, pausesAndPlaysOn, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        readerOnTestClock();
        server.clearFaults();
        server.clearRecords();
        const std::int64_t bytes = serveNumberedClip(8);
        c.faults(bytes);
        ASSERT_TRUE(openClip());
        c.before(bytes);
        // Until the item fails, the pictures that came play; with nothing to wait for, no spinner.
        int highest = -1, spinnerTurns = 0;
        ASSERT_TRUE(pumpUntil(
            [&] {
                highest = std::max(highest, number());
                if (spinning()) ++spinnerTurns;
                return item->status() == platform::MediaPlayer::Status::Failed;
            },
            kPlaying));
        if (!c.stallsOnTheWay) {
            EXPECT_EQ(spinnerTurns, 0);
        }
        EXPECT_EQ(clipRequests(), 4u) << "the first answer and three tries";
        ASSERT_TRUE(item->error());
        // It stops where the bytes ran out, on the last picture it could show: nothing plays on,
        // the play buttons show the play image and stop answering, the spinner goes.
        EXPECT_FALSE(item->isPlaying());
        item->waitForEngine();
        const int last = number();
        EXPECT_EQ(last, highest);
        EXPECT_GT(last, int(8 * kPicturesASecond / 4)) << "what came played";
        EXPECT_LT(last, int(8 * kPicturesASecond * 0.6));
        const std::size_t asked = clipRequests();
        auto expectStopped = [&](const char* after) {
            SCOPED_TRACE(after);
            EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusNotReady);
            EXPECT_FALSE(item->isPlaying());
            EXPECT_EQ(screen->playButton()->imageForState(platform::StateNormal), platform::Picture::named("icon_play"));
            EXPECT_FALSE(spinning());
            EXPECT_FALSE(screen->barProgressSlider()->isEnabled());
            EXPECT_EQ(number(), last);
            EXPECT_EQ(clipRequests(), asked) << "nothing more is asked for";
        };
        advance(1.5);
        expectStopped("a second and a half");
        EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), std::lround(item->currentTime()));
        screenshot(std::string("square-video-lost-") + c.shot);
        // Share, then cancel; then a tap on play: it stays as it stopped.
        ASSERT_TRUE(TestDriver::tapIdentifier("player.share"));
        ASSERT_TRUE(pumpUntil([] { return TestDriver::find("share.dismiss") != nullptr; }));
        advance(0.5);
        ASSERT_TRUE(TestDriver::tapIdentifier("share.dismiss"));
        advance(1);
        expectStopped("the share sheet and its cancel");
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        advance(1.5);
        expectStopped("a tap on play");

        // The server answers again; the screen left and opened again plays.
        server.clearFaults();
        server.releaseStalls();
        std::weak_ptr<platform::MediaPlayer> failed = item;
        item.reset();
        auto* back = TestDriver::findByTag(DDBaseViewController::kNavTagBack);
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(TestDriver::tap(*back));
        advance(1);
        ASSERT_TRUE(pumpUntil([&] { return failed.expired(); }));
        ASSERT_TRUE(TestDriver::tapIdentifier("latest-row-0"));
        advance(1);
        screen = pushedPlayer();
        ASSERT_TRUE(screen);
        item = std::dynamic_pointer_cast<KSPlatformMediaPlayer>(screen->playerItem());
        ASSERT_TRUE(item);
        ASSERT_TRUE(pumpUntil([&] { return screen->playerStatus() == StreamScreen::kStatusPlaying; }));
        ASSERT_TRUE(pumpUntil([&] { return number() > last; }, kPlaying));
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
    }
}

TEST_F(SquareVideoStallTest, APauseRightAfterAStallsEndStopsThePictureAtOnce) {
    // The first answer holds a quarter in; the stall there ends as the server lets the rest come,
    // or as the reader, its silence cut, asks again. The pause is tapped on the turn of the main
    // loop that sees the stall's end, as the pictures start to move: from the tap on, on every
    // turn for a second, the picture stays, and the play image shows.
    struct Case {
        const char* name;
        bool retry;  // the reader asks again (else the server lets the held answer go)
    };
    for (const Case c : {Case{"the held answer let go", false}, Case{"asked again", true}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        readerOnTestClock();
        const std::int64_t bytes = serveNumberedClip(8);
        server.injectFault("static/clip.mp4", sim::ServerSim::Fault::StallAfter, int(bytes / 4), 1);
        ASSERT_TRUE(openClip());
        ASSERT_TRUE(pumpUntil([&] { return item->isStalled() && item->receivedBytes() == bytes / 4; }, kPlaying));
        const int stalledAt = number();
        if (c.retry)
            passIdleTimeOut();
        else
            server.releaseStalls();
        ASSERT_TRUE(pumpUntil([&] { return !item->isStalled(); }, kPlaying));
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        const int atTap = number();
        EXPECT_GE(atTap, stalledAt);
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        const auto tapped = std::chrono::steady_clock::now();
        std::vector<int> later;
        pumpUntil([&] {
            if (number() != atTap && (later.empty() || later.back() != number())) later.push_back(number());
            return std::chrono::steady_clock::now() - tapped > std::chrono::seconds(1);
        });
        EXPECT_TRUE(later.empty()) << "pictures after the tap on " << atTap << ": " << later.size() << ", up to "
                                   << (later.empty() ? atTap : later.back());
        EXPECT_EQ(number(), atTap);
        EXPECT_EQ(screen->playButton()->imageForState(platform::StateNormal), platform::Picture::named("icon_play"));
        EXPECT_EQ(screen->barTimePlayedLabel()->text(),
                  StreamScreen::progressTexts(double(atTap) / kPicturesASecond, item->duration()).played);
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
        server.releaseStalls();
    }
}

// The slider under a finger while the video's seeks call the periodic observer: a press on the
// knob without a move seeks nowhere, playing or paused; during a drag the knob stays under the
// finger (the observer's whole seconds wait for the lift).
TEST_F(SquareVideoStallTest, APressOnTheKnobSeeksNowhereAndTheKnobStaysUnderTheFinger) {
    const std::int64_t bytes = serveNumberedClip(8);
    ASSERT_TRUE(openClip());
    ASSERT_TRUE(pumpUntil([&] { return item->receivedBytes() == bytes && number() >= 2 * kPicturesASecond + 10; },
                          kPlaying));
    auto& app = platform::Application::shared();
    // What the engine was asked is done and its reports, posted to the main loop, are in.
    auto settle = [&] {
        item->waitForEngine();
        advance(0.2);
    };
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        if (!playing) {
            ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
            settle();
        }
        const int before = number();
        const platform::Point knob = sliderPoint(sliderFraction());
        app.sendTouch(platform::TouchPhase::Began, knob, 0);
        settle();
        app.sendTouch(platform::TouchPhase::Ended, knob, 0);
        settle();
        if (playing)
            EXPECT_GE(number(), before) << "no jump back to the whole second";
        else
            EXPECT_EQ(number(), before) << "the paused picture stays";
        EXPECT_EQ(screen->playerStatus(), playing ? StreamScreen::kStatusPlaying : StreamScreen::kStatusPaused);
    }

    // A drag in steps, each seek's report let in before the next: the knob stays under the finger.
    const auto& slider = *screen->barProgressSlider();
    const double left = TestDriver::centerOf(slider).x - slider.bounds().width() / 2;
    const platform::Point start = sliderPoint(sliderFraction());
    const double way = sliderPoint(0.75).x - start.x;
    app.sendTouch(platform::TouchPhase::Began, start, 0);
    for (int step = 1; step <= 8; ++step) {
        const platform::Point finger{start.x + way * step / 8, start.y};
        app.sendTouch(platform::TouchPhase::Moved, finger, 0);
        settle();
        EXPECT_NEAR(left + slider.thumbCenterX(), finger.x, 0.5) << "step " << step;
    }
    screenshot("square-video-knob-under-the-finger");
    app.sendTouch(platform::TouchPhase::Ended, {start.x + way, start.y}, 0);
    settle();
    // At the lift the knob takes the target's whole second, with the time label.
    const auto target = StreamScreen::seekSeconds(sliderFraction(), item->duration());
    ASSERT_TRUE(target);
    EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), std::lround(*target));
}

TEST_F(SquareVideoStallTest, AfterADragTheTimeIsTheTargetsAndAPausedDragShowsTheTargetsPicture) {
    const std::int64_t bytes = serveNumberedClip(8);
    ASSERT_GT(bytes, 0);
    ASSERT_TRUE(openClip());
    ASSERT_TRUE(pumpUntil([&] { return item->receivedBytes() == bytes && number() >= kPicturesASecond; }, kPlaying));
    const double d = item->duration();

    // Playing: a drag past the target and back to it, forward and backward. From the lift on
    // the played time is the target's, then later ones as playing goes on: never one from
    // mid-drag, on either side of the target.
    struct Drag {
        const char* name;
        std::vector<double> through;
    };
    for (const Drag& drag : {Drag{"forward", {0.95, 0.75}}, Drag{"backward", {0.05, 0.3}}}) {
        SCOPED_TRACE(drag.name);
        std::vector<platform::Point> points{sliderPoint(sliderFraction())};
        for (double f : drag.through) points.push_back(sliderPoint(f));
        testing_support::dragThrough(points, 8, 0.3);
        const auto target = StreamScreen::seekSeconds(sliderFraction(), d);
        ASSERT_TRUE(target);
        const int seconds = int(*target);
        EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), seconds) << "at the lift";
        const auto lifted = std::chrono::steady_clock::now();
        std::vector<std::string> wrong;
        ASSERT_TRUE(pumpUntil(
            [&] {
                const int shown = textSeconds(screen->barTimePlayedLabel()->text());
                const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - lifted).count();
                if (shown < seconds || shown > seconds + since + 1)
                    wrong.push_back(screen->barTimePlayedLabel()->text());
                return number() >= (seconds + 1) * kPicturesASecond + kPicturesASecond / 2;
            },
            kPlaying));
        EXPECT_TRUE(wrong.empty()) << "shown after the lift to " << seconds << " s: " << wrong.front();
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPlaying);
    }

    // Paused: a drag to the very end shows the last picture; to the middle, the middle's.
    ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
    ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
    struct Paused {
        const char* name;
        double fraction;
    };
    for (const Paused& p : {Paused{"the end", 1.1}, Paused{"the middle", 0.5}}) {
        SCOPED_TRACE(p.name);
        testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint(0.8), sliderPoint(p.fraction)}, 8,
                                     0.3);
        const auto target = StreamScreen::seekSeconds(sliderFraction(), d);
        ASSERT_TRUE(target);
        const int expected = std::min(int(*target) * kPicturesASecond, 8 * kPicturesASecond - 1);
        EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), std::lround(*target)) << "at the lift";
        item->waitForEngine();
        EXPECT_TRUE(pumpUntil([&] { return number() == expected; }, std::chrono::seconds(10)))
            << "target " << *target << " s shows picture " << number() << ", not " << expected;
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), std::lround(*target));
        screenshot(std::string("square-video-paused-drag-to-") + (p.fraction > 1 ? "end" : "middle"));
    }
}

TEST_F(SquareVideoStallTest, APausedDragWhoseBytesMustComeAgainShowsTheSpinnerUntilItsPictureAndACachedOneNone) {
    // A 20 s clip behind a cache of 6 s of it: a paused drag 2 s ahead finds its bytes cached, one
    // 12 s ahead asks for them, and the server holds that answer (not even its head) until the
    // test lets it go. The old picture under the new time shows the spinner once the answer is
    // overdue (the reader's grace for a head passed), on every turn while the bytes are held; the
    // spinner is down once the target's picture shows. A cached drag shows its picture with no
    // spinner at all.
    constexpr double kSeconds = 20;
    struct Case {
        const char* name;
        double ahead;  // seconds past the paused picture's second
        bool held;
    };
    for (const Case c : {Case{"its bytes held", 12, true}, Case{"its bytes cached", 2, false}}) {
        SCOPED_TRACE(c.name);
        server.clearFaults();
        server.clearRecords();
        const std::int64_t bytes = serveNumberedClip(kSeconds);
        readerOnTestClock([&](platform::HttpStreamReader::Options& o) {
            o.blockBytes = 16 * 1024;
            o.cacheBytes = std::int64_t(double(bytes) * 6 / kSeconds) / o.blockBytes * o.blockBytes;
        });
        ASSERT_TRUE(openClip());
        ASSERT_TRUE(pumpUntil([&] { return number() >= 2 * kPicturesASecond; }, kPlaying));
        ASSERT_TRUE(TestDriver::tapIdentifier("player.play"));
        ASSERT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        item->waitForEngine();
        advance(0.2);
        const int before = number();
        const double wanted = double(before / kPicturesASecond) + c.ahead;
        // The cached target's seconds are in before the drag; the other's lie past the cache's bound.
        auto cachedTo = [&](double from) {
            double end = -1;
            for (const auto& r : item->loadedTimeRanges())
                if (r.start <= from) end = std::max(end, r.start + r.duration);
            return end;
        };
        ASSERT_TRUE(pumpUntil([&] { return c.held ? cachedTo(kSeconds) < wanted - 1 : cachedTo(wanted - 1) > wanted + 1; }))
            << "cached to " << cachedTo(kSeconds) << " s";
        if (c.held) server.injectFault("static/clip.mp4", sim::ServerSim::Fault::Late, 0, 1);
        const std::size_t asked = clipRequests();
        testing_support::dragThrough({sliderPoint(sliderFraction()), sliderPoint((wanted + 0.5) / kSeconds)}, 1, 0.3);
        // Paused, the time is the seek's target (a whole second) from the lift on.
        const double target = item->currentTime();
        ASSERT_NEAR(target, wanted, 1);
        const int expected = int(std::lround(target)) * kPicturesASecond;
        int oldPictureWithoutSpinner = 0, spinnerTurns = 0;
        auto watch = [&] {
            if (spinning()) ++spinnerTurns;
            if (number() != expected && !spinning()) ++oldPictureWithoutSpinner;
        };
        if (c.held) {
            // Held: the spinner comes up over the old picture, and stays while the bytes are held.
            ASSERT_TRUE(pumpUntil([&] { return server.stalledCount() == 1 && spinning(); }))
                << "held " << server.stalledCount() << ", stalled " << item->isStalled();
            EXPECT_EQ(clipRequests(), asked + 1) << "the target's bytes asked for: " << clipRanges();
            const auto since = std::chrono::steady_clock::now();
            pumpUntil([&] {
                watch();
                return std::chrono::steady_clock::now() - since > std::chrono::seconds(1);
            });
            EXPECT_EQ(number(), before) << "nothing from the target has come";
            EXPECT_EQ(oldPictureWithoutSpinner, 0) << "turns with the old picture and no spinner";
            server.releaseStalls();
        }
        // Until the target's picture shows, the spinner is up over the old one (held) or never
        // shows (cached); once it shows, the spinner is down and stays down.
        ASSERT_TRUE(pumpUntil(
            [&] {
                if (c.held) watch();
                else if (spinning()) ++spinnerTurns;
                return number() == expected;
            },
            kPlaying))
            << "picture " << number() << ", not " << expected;
        if (c.held) {
            EXPECT_EQ(oldPictureWithoutSpinner, 0) << "turns with the old picture and no spinner";
            EXPECT_TRUE(pumpUntil([&] { return !spinning(); })) << "the spinner goes with the target's picture";
        }
        const auto shown = std::chrono::steady_clock::now();
        int spinnerOverTarget = 0, otherPicture = 0;
        pumpUntil([&] {
            if (spinning()) ++spinnerOverTarget;
            if (number() != expected) ++otherPicture;
            return std::chrono::steady_clock::now() - shown > std::chrono::seconds(1);
        });
        EXPECT_EQ(spinnerOverTarget, 0) << "turns with the spinner over the target's picture";
        EXPECT_EQ(otherPicture, 0) << "paused: the target's picture stays";
        if (!c.held) {
            EXPECT_EQ(spinnerTurns, 0) << "turns with the spinner up for a cached drag";
        }
        EXPECT_EQ(screen->playerStatus(), StreamScreen::kStatusPaused);
        EXPECT_EQ(textSeconds(screen->barTimePlayedLabel()->text()), std::lround(target));
        if (c.held) screenshot("square-video-paused-drag-held-shown");
        item.reset();
        navs[0]->popViewController(false);
        advance(0.5);
        server.releaseStalls();
    }
}

}  // namespace
}  // namespace square_tests
