#!/usr/bin/env bash
# Runs the dashcam executable end to end against the camera and server simulators, with a
# fresh home, and checks what it saved.
#   run_dashcam_test.sh cli    BUILD_DIR SOURCE_DIR   the command line's outcomes (no simulators)
#   run_dashcam_test.sh demo   BUILD_DIR SOURCE_DIR   the bundled demo script, headless
#   run_dashcam_test.sh window BUILD_DIR SOURCE_DIR   the desktop window under Xvfb
#   run_dashcam_test.sh exit   BUILD_DIR SOURCE_DIR [SCRIPT]
#                                                     headless runs that end in a busy state
#                                                     (SCRIPT, or every tests/dashcam/exit/*.script),
#                                                     each DASHCAM_EXIT_ROUNDS times (3 by default):
#                                                     every one exits 0 with no sanitizer report
#                                                     and one thread of ours left after the
#                                                     orderly end
# Screenshots stay in BUILD_DIR/test-output/dashcam/<mode> (exit/<script> for one exit
# script). Exit 77 (skipped) when the window test finds no Xvfb.
set -euo pipefail
mode="$1" build="$2" source="$3" only="${4:-}"
out="$build/test-output/dashcam/$mode${only:+/$(basename "$only" .script)}"
rm -rf "$out"
mkdir -p "$out"
export DASHCAM_HOME="$(mktemp -d)"
export DASHCAM_RESOURCES="$source/resources"
export DASHCAM_AUDIO=null
source "$source/scripts/sims.sh"
trap 'sims_stop; rm -rf "$DASHCAM_HOME"' EXIT
check="$source/tests/dashcam/png_region.py"
fail() { echo "FAILED: $*"; exit 1; }
# Whether two pictures differ inside a box (fractions X Y W H): yes, no, or a failed test.
differs() {
  local status=0
  python3 "$check" differ "$@" || status=$?
  (( status <= 1 )) || fail "cannot compare $1 and $2"
  return $status
}

# Runs dashcam with the arguments after "--"; checks its exit status and a part of its output.
expect_run() {
  local status="$1" said="$2" got=0 output
  shift 3
  output="$("$build/app/dashcam" "$@" 2>&1)" || got=$?
  (( got == status )) || fail "dashcam $* exited $got, not $status: $output"
  [[ "$output" == *"$said"* ]] || fail "dashcam $* did not say \"$said\": $output"
}

case "$mode" in
  cli)
    printf 'wait 0.2\nexpect "no such text" within 0\n' > "$out/failing.script"
    printf 'wait 0.2\nscreenshot first.png\n' > "$out/passing.script"
    printf 'tap\n' > "$out/bad.script"
    expect_run 0 "ran       0.5 s after launch" -- --headless --seconds 0.5
    [[ -s "$DASHCAM_HOME/Documents/log/y_log.txt" ]] || fail "the headless run wrote no log"
    expect_run 0 "usage: dashcam" -- --help
    expect_run 2 "unknown option --bogus" -- --bogus
    expect_run 2 "no such file" -- --headless --script "$out/missing.script"
    expect_run 2 "bad.script:1: tap needs a target" -- --headless --script "$out/bad.script"
    expect_run 1 "failed at line 2" -- --headless --script "$out/failing.script"
    expect_run 0 "passed" -- --headless --script "$out/passing.script" --shots "$out/shots"
    [[ -s "$out/shots/first.png" ]] || fail "the screenshot was not saved"
    DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= expect_run 1 "no display" --
    ;;
  demo)
    sims_start "$build" "$out/logs"
    "$build/app/dashcam" --headless --script "$source/resources/demo/demo.script" --shots "$out" \
      || fail "the demo script did not pass (exit $?)"
    # Every screenshot the script names was saved.
    expected=$(grep -cE '^screenshot ' "$source/resources/demo/demo.script")
    saved=$(find "$out" -maxdepth 1 -name '*.png' | wc -l)
    (( saved == expected )) || fail "$saved screenshots saved, the script names $expected"
    # Full screen: the turned picture fills the phone's screen, top to bottom, left to right
    # (its top bar runs along the right edge).
    full="$out/06a-full-screen.png"
    for box in "0 0 0.4 0.5" "0.4 0 0.45 0.5" "0 0.5 0.4 0.5" "0.4 0.5 0.45 0.5"; do
      colours=$(python3 "$check" colours "$full" $box)
      (( colours > 300 )) || fail "full screen shows only $colours colours in the box $box"
    done
    ;;
  window)
    command -v Xvfb > /dev/null || { echo "Xvfb is not installed: skipped"; exit 77; }
    # A virtual display on a free number Xvfb picks itself (no race with other displays).
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$out/display" 2> "$out/xvfb.log" &
    xvfb=$!
    trap 'kill "$xvfb" 2>/dev/null; sims_stop; rm -rf "$DASHCAM_HOME"' EXIT
    for (( i = 0; i < 100; i++ )); do
      [[ -s "$out/display" ]] && break
      sleep 0.1
    done
    [[ -s "$out/display" ]] || { cat "$out/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$(head -n1 "$out/display")"
    unset WAYLAND_DISPLAY
    # The live stream loops its clip, so a picture shows again one loop later: with the camera's
    # 2 s loop, two pictures taken four seconds (or, on a busy machine, any whole number of
    # loops) apart are the same picture. A loop longer than this run's stream leaves a picture
    # that stands still the only way for them to match.
    sims_start "$build" "$out/logs" --rtsp-seconds 30
    "$build/app/dashcam" --script "$source/tests/dashcam/window.script" --shots "$out" \
      || fail "the window script did not pass"
    one="$out/window-live-1.png" two="$out/window-live-2.png"
    size=$(python3 "$check" size "$one")
    [[ "$size" == "375x667" ]] || fail "the window shows $size pixels, not the phone's 375x667 points"
    # The tab bar (the bottom 49 points) holds its five items and does not change.
    colours=$(python3 "$check" colours "$one" 0 0.93 1 0.07)
    (( colours > 20 )) || fail "the tab bar shows only $colours colours"
    if differs "$one" "$two" 0 0.93 1 0.07; then fail "the tab bar changed between the pictures"; fi
    # The live picture under the navigation bar (64 to 275 points) plays.
    differs "$one" "$two" 0.3 0.12 0.6 0.25 || fail "the live picture did not move in 4 s"
    # Full screen with the mouse: the picture fills the window; back, the tab bar returns.
    full="$out/window-full-screen.png" back="$out/window-back.png"
    for box in "0 0 0.4 0.5" "0.4 0 0.45 0.5" "0 0.5 0.4 0.5" "0.4 0.5 0.45 0.5"; do
      colours=$(python3 "$check" colours "$full" $box)
      (( colours > 300 )) || fail "full screen shows only $colours colours in the box $box"
    done
    colours=$(python3 "$check" colours "$back" 0 0.93 1 0.07)
    (( colours > 20 )) || fail "back from full screen, the tab bar shows only $colours colours"
    ;;
  exit)
    sims_start "$build" "$out/logs"
    # A run that updates the camera's firmware leaves the camera at the new version: each run
    # starts from the version it had at first.
    control="http://127.0.0.1:$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$out/logs/camera-sim.log" | head -1)"
    version="$(curl -sf "$control/control/state" | python3 -c 'import json, sys; print(json.load(sys.stdin)["firmwareVersion"])')" \
      || fail "cannot read the camera's firmware version"
    rounds="${DASHCAM_EXIT_ROUNDS:-3}"
    # The camera's count of firmware updates accepted and of its restarts, as "UPDATES RESTARTS".
    camera_counts() {
      local updates restarts
      updates="$(curl -sf "$control/control/firmware/state" | python3 -c 'import json, sys; print(json.load(sys.stdin)["updateCommands"])')" || return 1
      restarts="$(curl -sf "$control/control/state" | python3 -c 'import json, sys; print(json.load(sys.stdin)["reboots"])')" || return 1
      echo "$updates $restarts"
    }
    if [[ -n "$only" ]]; then scripts=("$only"); else scripts=("$source"/tests/dashcam/exit/*.script); fi
    for (( round = 1; round <= rounds; round++ )); do
      for script in "${scripts[@]}"; do
        name="$(basename "$script" .script)"
        curl -sf -d "" "$control/control/firmware/version?version=$version" > /dev/null \
          || fail "cannot set the camera's firmware version back"
        # A fresh home a run: each starts with the first launch.
        rm -rf "$DASHCAM_HOME"
        mkdir -p "$DASHCAM_HOME"
        status=0
        read -r updates restarts < <(camera_counts) || fail "cannot read the camera's state"
        "$build/app/dashcam" --headless --script "$script" --shots "$out" > "$out/$name-$round.log" 2>&1 || status=$?
        # A script may end once the image is sent: the camera installs it on its own clock and
        # restarts at the new version, which must not happen during the next run (on a busy
        # machine it did). Each update it accepted has restarted it before the next run starts.
        for (( wait = 0; ; wait++ )); do
          read -r now_updates now_restarts < <(camera_counts) || fail "cannot read the camera's state"
          (( now_restarts - restarts >= now_updates - updates )) && break
          (( wait < 600 )) || fail "$name (round $round): the camera did not restart after its update"
          sleep 0.1
        done
        if grep -qE "AddressSanitizer|LeakSanitizer|ThreadSanitizer|runtime error:|GLib.*CRITICAL" "$out/$name-$round.log"; then
          tail -60 "$out/$name-$round.log"
          fail "$name (round $round) ended with a sanitizer report"
        fi
        (( status == 0 )) || { tail -30 "$out/$name-$round.log"; fail "$name (round $round) exited $status"; }
        # After the orderly end one thread of ours is left: the main thread.
        if ! grep -q "orderly end: 1 thread left" "$DASHCAM_HOME/Documents/log/y_log.txt"; then
          grep "orderly end" "$DASHCAM_HOME/Documents/log/y_log.txt" || true
          tail -5 "$out/$name-$round.log"
          fail "$name (round $round) left threads running after the orderly end"
        fi
        echo "$name: round $round exited cleanly"
      done
    done
    ;;
  *)
    echo "usage: $0 cli|demo|window|exit BUILD_DIR SOURCE_DIR" >&2
    exit 2
    ;;
esac
echo "passed; screenshots in $out"
