#!/usr/bin/env bash
# Sourced by demo.sh and the tests that run the app: starts camera-sim and server-sim on
# loopback and points the app at them. Run alone, it starts both and keeps them until Ctrl-C:
#   scripts/sims.sh [BUILD_DIR [LOG_DIR]]    (default build/release and build/sims-logs; BUILD_DIR
#                                            must hold sim/camera-sim and sim/server-sim)
# and prints the environment to paste into the shell that runs dashcam, and the camera's
# control address (see README.md).
#   sims_start BUILD_DIR LOG_DIR [CAMERA-SIM OPTION...]
#                                  starts both (ephemeral ports; the options go to camera-sim),
#                                  waits until they serve, exports
#                                  DASHCAM_CONNECT_TO, DASHCAM_LOOPBACK_ONLY=1, DASHCAM_CA_FILE
#                                  (server-sim's https certificate, in LOG_DIR) and the camera's
#                                  Wi-Fi (DASHCAM_WIFI_SSID and DASHCAM_WIFI_BSSID, kept when set)
#   sims_stop                      stops them (safe to call twice; meant for an EXIT trap)

# The maker's server names the app uses; server-sim answers them all on one port.
SIM_SERVER_HOSTS=(api-cn.dashcam-cloud.example api-us.dashcam-cloud.example ip.dashcam-cloud.example
                  log.dashcam-cloud.example config.dashcam-cloud.example www.dashcam-cloud.example
                  store.dashcam-cloud.example bbs.dashcam-cloud.example faq-cn.dashcam-cloud.example
                  faq.dashcam-cloud.example media.dashcam-cloud.example)
# The web hosts whose pages are also addressed over https (server-sim's https listener).
SIM_SERVER_HTTPS_HOSTS=(faq-cn.dashcam-cloud.example)
CAMERA_SIM_PID=""
SERVER_SIM_PID=""

# Waits up to $3 seconds for a line matching $2 in file $1, while process $4 lives; prints the line.
sims_wait_line() {
  local file="$1" pattern="$2" seconds="$3" pid="$4" i line
  for (( i = 0; i < seconds * 10; i++ )); do
    line="$(grep -m1 -E "$pattern" "$file" 2>/dev/null || true)"
    if [[ -n "$line" ]]; then echo "$line"; return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

sims_start() {
  local build="$1" logs="$2" line mapping port host
  shift 2
  mkdir -p "$logs"
  "$build/sim/camera-sim" --host 127.0.0.1 --sample-videos "$@" > "$logs/camera-sim.log" 2>&1 &
  CAMERA_SIM_PID=$!
  "$build/sim/server-sim" --port 0 --tls-dir "$logs" > "$logs/server-sim.log" 2>&1 &
  SERVER_SIM_PID=$!
  if ! line="$(sims_wait_line "$logs/camera-sim.log" '^DASHCAM_CONNECT_TO=' 120 "$CAMERA_SIM_PID")"; then
    echo "sims: camera-sim did not start:" >&2; cat "$logs/camera-sim.log" >&2; return 1
  fi
  mapping="${line#DASHCAM_CONNECT_TO=}"
  if ! line="$(sims_wait_line "$logs/server-sim.log" 'listening on 127\.0\.0\.1:[0-9]+' 60 "$SERVER_SIM_PID")"; then
    echo "sims: server-sim did not start:" >&2; cat "$logs/server-sim.log" >&2; return 1
  fi
  port="${line##*:}"
  for host in "${SIM_SERVER_HOSTS[@]}"; do mapping="$mapping,$host:80=127.0.0.1:$port"; done
  # The https pages: their certificate is trusted only through the CA file handed to the app.
  if line="$(grep -m1 -E 'https on 127\.0\.0\.1:[0-9]+ ca-file=' "$logs/server-sim.log")"; then
    local tls_port="${line#*127.0.0.1:}"; tls_port="${tls_port%% *}"
    for host in "${SIM_SERVER_HTTPS_HOSTS[@]}"; do mapping="$mapping,$host:443=127.0.0.1:$tls_port"; done
    export DASHCAM_CA_FILE="${line##*ca-file=}"
  fi
  export DASHCAM_CONNECT_TO="$mapping"
  export DASHCAM_LOOPBACK_ONLY=1
  # The phone believes it is on the camera's Wi-Fi.
  export DASHCAM_WIFI_SSID="${DASHCAM_WIFI_SSID:-ZU_CarCam_Demo}"
  export DASHCAM_WIFI_BSSID="${DASHCAM_WIFI_BSSID:-a4:2b:b0:c0:12:34}"
  echo "sims: camera $(grep -m1 '^http=' "$logs/camera-sim.log"), server port $port"
}

sims_stop() {
  local pid
  for pid in $CAMERA_SIM_PID $SERVER_SIM_PID; do
    kill -TERM "$pid" 2>/dev/null || true
  done
  for pid in $CAMERA_SIM_PID $SERVER_SIM_PID; do
    wait "$pid" 2>/dev/null || true
  done
  CAMERA_SIM_PID=""
  SERVER_SIM_PID=""
}

# Run alone: start both, print what another shell needs, wait for Ctrl-C.
if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  sims_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  sims_build="${1:-$sims_root/build/release}"
  sims_logs="${2:-$sims_root/build/sims-logs}"
  for tool in camera-sim server-sim; do
    [[ -x "$sims_build/sim/$tool" ]] || {
      echo "sims: no $sims_build/sim/$tool; build it: cmake --build $sims_build --target camera-sim server-sim" >&2
      exit 1
    }
  done
  trap sims_stop EXIT
  trap 'exit 130' INT TERM
  sims_start "$sims_build" "$sims_logs"
  echo "sims: for the app, in another shell:"
  for var in DASHCAM_CONNECT_TO DASHCAM_LOOPBACK_ONLY DASHCAM_CA_FILE DASHCAM_WIFI_SSID DASHCAM_WIFI_BSSID; do
    if [[ -n "${!var:-}" ]]; then printf "  export %s='%s'\n" "$var" "${!var}"; fi
  done
  control="$(sed -n 's/.* control=\([0-9]*\).*/\1/p' "$sims_logs/camera-sim.log" | head -1)"
  echo "sims: camera-sim's control interface: http://127.0.0.1:$control/control/state (logs in $sims_logs)"
  echo "sims: running until Ctrl-C"
  wait
fi
