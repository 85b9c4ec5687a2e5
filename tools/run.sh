#!/usr/bin/env bash
# Builds Tapdeck and runs it with everything it talks to: the stand-in web
# host, a simulated device connected through the real adb client, and a
# working folder holding adb.exe. With no DISPLAY it runs under Xvfb, saves a
# screenshot of the window and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target Tapdeck -j "$(nproc)"

source tools/lib/display.sh

# The browser engine refuses to start as root with its sandbox on, and the
# program never turns it off by itself.
if [ "$(id -u)" -eq 0 ]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi

web_host=$(build_web_host build)
web_port=$(build_web_port build)

work="$root/build/work"
mkdir -p "$work"
ln -sfn "$(command -v adb)" "$work/adb.exe"

started=()
host_pid= sim_pid= app_pid= serial= adb_server_was_running=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  if [ -n "$serial" ]; then
    timeout 10 adb disconnect "$serial" >/dev/null 2>&1 || true
  fi
  if [ -z "$adb_server_was_running" ]; then
    timeout 10 adb kill-server >/dev/null 2>&1 || true
  fi
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  [ -n "$host_pid" ] && kill "$host_pid" 2>/dev/null || true
  stop_xvfb || true
  local item
  for item in "${started[@]}"; do
    echo "tapdeck: stopped $item"
  done
  return 0
}
trap cleanup EXIT

if port_listening "$web_port"; then
  echo "tapdeck: a web host already answers on port $web_port; using it"
else
  host_started=0
  start_web_host "$web_port" "$work/web_host.log" /dev/null || host_started=$?
  host_pid=$WEB_HOST_PID
  [ "$host_started" = 0 ] || { echo "tapdeck: the stand-in web host did not start" >&2; exit 1; }
  started+=("the stand-in web host ($web_host, log $work/web_host.log)")
  echo "tapdeck: started the stand-in web host on $web_host"
fi

rm -f "$work/sim.port"
python3 tools/device_sim/adb_device_sim.py --port 0 --port-file "$work/sim.port" \
  --log "$work/device_sim.log" >/dev/null 2>&1 &
sim_pid=$!
for _ in $(seq 1 50); do [ -s "$work/sim.port" ] && break; sleep 0.1; done
serial="127.0.0.1:$(cat "$work/sim.port")"
started+=("the simulated device $serial (log $work/device_sim.log)")
echo "tapdeck: started a simulated device, $serial"

timeout 10 adb get-state >/dev/null 2>&1 && adb_server_was_running=1 || true
[ -n "$adb_server_was_running" ] || started+=("adb's server")
echo "tapdeck: connected it through adb's server"
timeout 30 adb connect "$serial" >/dev/null
for _ in $(seq 1 100); do
  adb devices 2>/dev/null | grep -q "^$serial[[:space:]]device" && break
  sleep 0.1
done

echo "tapdeck: running in $work (screen.bmp and result.txt appear there)"
if [ -n "${DISPLAY:-}" ]; then
  (cd "$work" && "$root/build/Tapdeck")
else
  start_xvfb
  started+=("Xvfb on $DISPLAY")
  echo "tapdeck: no DISPLAY: running under Xvfb on $DISPLAY"
  (cd "$work" && exec "$root/build/Tapdeck") >"$work/tapdeck.log" 2>&1 &
  app_pid=$!
  wid=$(wait_window Tapdeck 60)
  send_keys "$wid" Return # "목록 갱신": lists the simulated device
  sleep 4                 # let the banner pages load
  import -window "$wid" "$root/build/screenshot.png"
  echo "tapdeck: screenshot saved to $root/build/screenshot.png"
fi
