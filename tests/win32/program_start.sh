#!/usr/bin/env bash
# Tapdeck.exe itself under Wine: at start it asks the web host for the
# version and then for both banner pages (the panes are told theirs upper
# first, but the control fetches each on its own thread, so they may reach
# the host in either order); a renamed copy names itself in its requests;
# Esc ends the process.
# Usage: program_start.sh WINE TAPDECK_EXE WEB_HOST_PORT
# Runs in the Wine environment of tools/lib/wine.sh (tools/test.sh gives it,
# with an X display); without a display it starts its own Xvfb.
set -euo pipefail
wine=$1
exe=$2
port=$3
root="$(cd "$(dirname "$0")/../.." && pwd)"
source "$root/tests/support/session.sh"

require_wine_environment program_start.sh
if port_listening "$port"; then
  echo "program_start.sh: port $port, the build's web host port, is taken" >&2
  exit 1
fi

work=$(mktemp -d)
host_pid=
app_pid=
own_display=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  stop_process "$host_pid"
  [ -n "$own_display" ] && stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb_unless_given

host_started=0
start_web_host "$port" "$work/host.log" "$work/host.out" || host_started=$?
host_pid=$WEB_HOST_PID
[ "$host_started" = 0 ] || { echo "web host did not start on port $port" >&2; exit 1; }

# The requests in order, one "METHOD PATH USER-AGENT" line each.
requests() {
  python3 -c '
import json, sys
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    agent = dict((k.lower(), v) for k, v in r["headers"]).get("user-agent", "")
    print(r["method"], r["path"], agent)
' "$work/host.log" 2>/dev/null || true
}
both_banners_asked() { [ "$(requests | grep -c ' /banner_select_ar[12]\.php ')" -ge 2 ]; }

cp "$exe" "$work/Renamed.exe"
(cd "$work" && exec "$wine" Renamed.exe) >"$work/run.log" 2>&1 &
app_pid=$!

check "both banner pages are asked for" eventually 60 both_banners_asked
mapfile -t asked < <(requests)
check "the version first, by the renamed copy" \
  test "${asked[0]:-}" = "POST /version_tapdeck.php Renamed"
banners=$(printf '%s\n' "${asked[@]:1:2}" | cut -d' ' -f1,2 | sort | paste -sd,)
check "then the two banner pages" test "$banners" = "GET /banner_select_ar1.php,GET /banner_select_ar2.php"

if wid=$(wait_window Tapdeck 30); then
  ok
  send_keys "$wid" Escape
  check "Esc ends the process" wait_exit "$app_pid" 15
  app_pid=
else
  bad "no window titled Tapdeck"
fi

if [ "$failed" -gt 0 ]; then
  echo "requests:" >&2
  requests >&2
fi
report_checks program_start
