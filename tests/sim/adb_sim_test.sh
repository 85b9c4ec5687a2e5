#!/usr/bin/env bash
# Drives the real adb client against the device simulator over loopback,
# using a private adb server port so a developer's own server is untouched.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sim="$here/../../tools/device_sim/adb_device_sim.py"

command -v adb >/dev/null || { echo "adb_sim: adb client not found" >&2; exit 1; }

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

work=$(mktemp -d)
sim_pid=""
server_started=0
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)

cleanup() {
    if [[ $server_started == 1 ]]; then
        timeout 10 adb kill-server >/dev/null 2>&1 || true
    fi
    if [[ -n $sim_pid ]]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

log="$work/requests.log"
python3 "$sim" --port 0 --port-file "$work/port" --log "$log" \
    --dump-image "$work/served.png" >"$work/sim.out" 2>&1 &
sim_pid=$!

for _ in $(seq 100); do
    [[ -s $work/port ]] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.out" >&2; echo "adb_sim: simulator exited" >&2; exit 1; }
    sleep 0.1
done
[[ -s $work/port ]] || { echo "adb_sim: simulator did not report its port" >&2; exit 1; }
serial="127.0.0.1:$(cat "$work/port")"

server_started=1
timeout 30 adb start-server >/dev/null 2>&1
timeout 30 adb connect "$serial"
online=0
for _ in $(seq 50); do
    if timeout 10 adb devices | grep -qF "$serial"$'\tdevice'; then online=1; break; fi
    sleep 0.2
done
[[ $online == 1 ]] || { timeout 10 adb devices >&2 || true; echo "adb_sim: $serial never came online" >&2; exit 1; }

dev() { timeout 30 adb -s "$serial" "$@" </dev/null; }

# True if the log holds an OPEN for a shell command exactly equal to $1
# (with or without shell_v2 options in front of the colon).
logged_shell() {
    grep -qE $'\topen\t''shell(,[^:]*)?:'"$1"'$' "$log"
}

# Checks the PNG structure (signature, chunk CRCs, IHDR size vs. pixel data)
# so a broken image cannot pass just because both copies are equally broken.
png_ok() {
    python3 - "$1" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "bad signature"
pos, chunks = 8, {}
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    assert struct.unpack(">I", data[pos + 8 + n:pos + 12 + n])[0] == zlib.crc32(kind + body), kind
    chunks[kind] = chunks.get(kind, b"") + body
    pos += 12 + n
w, h, depth, color = struct.unpack(">IIBB", chunks[b"IHDR"][:10])
assert (depth, color) == (8, 2) and b"IEND" in chunks
assert len(zlib.decompress(chunks[b"IDAT"])) == h * (1 + 3 * w), "pixel data size"
EOF
}

pass=0
fail=0
check() {
    local name=$1
    shift
    if "$@"; then
        pass=$((pass + 1)); echo "ok - $name"
    else
        fail=$((fail + 1)); echo "FAIL - $name"
    fi
}

t_tap() {
    dev shell input tap 100 200 || return 1
    logged_shell 'input tap 100 200' || { echo "tap not in log:"; cat "$log"; return 1; }
}

# Several streams in flight at once on the one transport: pulls of a file
# larger than one message payload (so each needs several acknowledged
# writes) interleaved with shell commands.
t_parallel_streams() {
    head -c 1500000 /dev/urandom >"$work/big.bin"
    dev push "$work/big.bin" /sdcard/big.bin >/dev/null || return 1
    local pids=() i rc=0
    for i in 1 2 3 4; do
        dev pull /sdcard/big.bin "$work/big.$i" >/dev/null & pids+=($!)
        dev shell input tap "$i" "$((i * 10))" & pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || rc=1; done
    [[ $rc == 0 ]] || { echo "a parallel adb call failed"; return 1; }
    for i in 1 2 3 4; do
        cmp "$work/big.bin" "$work/big.$i" || return 1
        logged_shell "input tap $i $((i * 10))" || { echo "tap $i missing from log"; return 1; }
    done
}

t_screencap_pull() {
    dev shell screencap -p /sdcard/screen.bmp || return 1
    dev pull /sdcard/screen.bmp "$work/screen.bmp" || return 1
    cmp "$work/served.png" "$work/screen.bmp" || return 1
    png_ok "$work/screen.bmp" || { echo "pulled file is not a well-formed PNG"; return 1; }
}

t_rm_then_pull_fails() {
    dev shell rm /sdcard/screen.bmp || return 1
    local rc=0
    # This adb client prints pull errors on stdout, so capture both streams.
    dev pull /sdcard/screen.bmp "$work/again.bmp" >"$work/pull.err" 2>&1 || rc=$?
    if [[ $rc == 0 ]]; then echo "pull of a removed file succeeded"; return 1; fi
    if [[ $rc == 124 ]]; then echo "pull of a removed file hung"; return 1; fi
    grep -q 'does not exist' "$work/pull.err" || { echo "unexpected error:"; cat "$work/pull.err"; return 1; }
}

check "tap is delivered and logged" t_tap
check "parallel pulls and shell commands" t_parallel_streams
check "screencap then pull returns the served PNG" t_screencap_pull
check "rm removes the file; a second pull fails" t_rm_then_pull_fails

echo "adb_sim: $pass passed, $fail failed"
[[ $fail == 0 ]]
