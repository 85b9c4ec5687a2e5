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
sim_pids=()
server_started=0
export ANDROID_ADB_SERVER_PORT
ANDROID_ADB_SERVER_PORT=$(free_port)

cleanup() {
    if [[ $server_started == 1 ]]; then
        timeout 10 adb kill-server >/dev/null 2>&1 || true
    fi
    local pid
    for pid in "${sim_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# Starts a simulator with --port 0 --port-file $1 (its output in $2) and the
# options that follow, and waits until the port file appears.
start_sim() {
    local port_file=$1 out=$2 pid
    shift 2
    python3 "$sim" --port 0 --port-file "$port_file" "$@" >"$out" 2>&1 &
    pid=$!
    sim_pids+=("$pid")
    for _ in $(seq 150); do
        [[ -s $port_file ]] && return 0
        kill -0 "$pid" 2>/dev/null || { cat "$out" >&2; echo "adb_sim: simulator exited" >&2; return 1; }
        sleep 0.1
    done
    echo "adb_sim: simulator did not report its port" >&2
    return 1
}

# Connects the adb server to each serial given and waits until all of them
# are listed as `device`.
connect_all() {
    local s online
    for s in "$@"; do timeout 30 adb connect "$s"; done
    for _ in $(seq 50); do
        online=1
        timeout 10 adb devices >"$work/devices" || true
        for s in "$@"; do grep -qxF "$s"$'\tdevice' "$work/devices" || online=0; done
        [[ $online == 1 ]] && return 0
        sleep 0.2
    done
    cat "$work/devices" >&2
    echo "adb_sim: $* never all came online" >&2
    return 1
}

log="$work/requests.log"
start_sim "$work/port" "$work/sim.out" --log "$log" --dump-image "$work/served.png" || exit 1
serial="127.0.0.1:$(cat "$work/port")"

server_started=1
timeout 30 adb start-server >/dev/null 2>&1
connect_all "$serial" || exit 1

dev() { timeout 30 adb -s "$serial" "$@" </dev/null; }
# Runs adb against serial $1.
on() {
    local s=$1
    shift
    timeout 30 adb -s "$s" "$@" </dev/null
}
now_ms() { date +%s%3N; }
# The lines of log $1 without their time stamps: KIND<TAB>TEXT.
events() { cut -f2- "$1"; }

# True if the log holds an OPEN for a shell command matching the ERE $1
# (with or without shell_v2 options in front of the colon).
logged_shell() {
    grep -qE $'\topen\t''shell(,[^:]*)?:'"$1"'$' "$log"
}

# Checks the PNG structure (signature, chunk CRCs, IHDR size vs. pixel data)
# so a broken image cannot pass just because both copies are equally broken;
# with $2 (WxH), also its size.
png_ok() {
    python3 - "$@" <<'EOF'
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
if len(sys.argv) > 2:
    assert f"{w}x{h}" == sys.argv[2], f"size {w}x{h}, expected {sys.argv[2]}"
EOF
}

# True if the PNGs $1 and $2 hold different pixels (whatever their encoding).
pixels_differ() {
    python3 - "$1" "$2" <<'EOF'
import struct, sys, zlib
def pixels(path):
    data = open(path, "rb").read()
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            idat += data[pos + 8:pos + 8 + n]
        pos += 12 + n
    return zlib.decompress(idat)
sys.exit(0 if pixels(sys.argv[1]) != pixels(sys.argv[2]) else 1)
EOF
}

# Checks that $1 is a raw screencap frame with a $3-byte header (16 or 12)
# showing exactly the pixels of the PNG $2: size, format 1 (RGBA_8888),
# colour space 0 with the long header, the length, and every pixel.
raw_matches_png() {
    python3 - "$@" <<'EOF'
import struct, sys, zlib
raw, png, header = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read(), int(sys.argv[3])
pos, idat, ihdr = 8, b"", None
while pos < len(png):
    n, kind = struct.unpack(">I4s", png[pos:pos + 8])
    if kind == b"IHDR":
        ihdr = png[pos + 8:pos + 8 + n]
    if kind == b"IDAT":
        idat += png[pos + 8:pos + 8 + n]
    pos += 12 + n
w, h, depth, colour = struct.unpack(">IIBB", ihdr[:10])
assert (depth, colour) == (8, 2), "the served PNG is not 8-bit RGB"
rows, stride = zlib.decompress(idat), 3 * w
rgb, prior = bytearray(), bytearray(stride)
for y in range(h):
    kind, row = rows[y * (stride + 1)], bytearray(rows[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride) if kind else ():
        a, b = row[i - 3] if i >= 3 else 0, prior[i]
        c = prior[i - 3] if i >= 3 else 0
        p = a + b - c
        pred = {1: a, 2: b, 3: (a + b) // 2,
                4: a if abs(p - a) <= min(abs(p - b), abs(p - c)) else b if abs(p - b) <= abs(p - c) else c}[kind]
        row[i] = (row[i] + pred) & 0xFF
    rgb += row
    prior = row
fields = struct.unpack("<4I" if header == 16 else "<3I", raw[:header])
want = (w, h, 1, 0) if header == 16 else (w, h, 1)
if fields != want:
    sys.exit(f"header {fields}, expected {want}")
if len(raw) != header + 4 * w * h:
    sys.exit(f"{len(raw)} bytes, expected {header} + 4 x {w} x {h}")
pixels = raw[header:]
for channel in range(3):
    if pixels[channel::4] != rgb[channel::3]:
        first = next(i for i, (x, y) in enumerate(zip(pixels[channel::4], rgb[channel::3])) if x != y)
        sys.exit(f"pixel {first % w},{first // w} channel {channel}: "
                 f"raw {pixels[4 * first + channel]}, PNG {rgb[3 * first + channel]}")
if pixels[3::4] != b"\xff" * (w * h):
    sys.exit("a pixel is not opaque")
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
    png_ok "$work/screen.bmp" 64x40 || { echo "pulled file is not a well-formed 64x40 PNG"; return 1; }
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

# screencap without -p answers the raw frame (by default with the 16-byte
# header) of the very picture the PNG shows, by every route. The taps above
# left it unchanged: this device was not started with --changing.
t_raw_screencap() {
    dev exec-out screencap >"$work/raw16.exec" || return 1
    raw_matches_png "$work/raw16.exec" "$work/served.png" 16 || return 1
    dev shell screencap >"$work/raw16.shell" || return 1
    cmp "$work/raw16.exec" "$work/raw16.shell" || { echo "shell screencap differs from exec-out"; return 1; }
}
check "raw screencap: 16-byte header, then the PNG's pixels" t_raw_screencap

# Into a file, -p or a name ending in .png makes a PNG; other names get the
# raw frame.
t_screencap_file_kinds() {
    local row args file want
    for row in "-p /sdcard/a.bmp|served.png" "/sdcard/b.png|served.png" "/sdcard/c.raw|raw16.exec"; do
        IFS='|' read -r args want <<<"$row"
        file=${args##* }
        # shellcheck disable=SC2086 # args is a list of words
        dev shell screencap $args || return 1
        dev pull "$file" "$work/kind.out" >/dev/null || return 1
        cmp "$work/kind.out" "$work/$want" || { echo "screencap $args did not store $want"; return 1; }
    done
}
check "screencap into a file: PNG with -p or .png, raw otherwise" t_screencap_file_kinds

# Command lines as a host that quotes badly would send them, one `adb shell`
# argument each, and the run, typed and key lines they must log, in order.
# Quoted text arrives literally; unquoted operators and substitutions run
# their commands (an injected `id` shows as its own run line). Blocks: the
# command line, `exit N`, the lines (KIND, a space, TEXT), a blank line.
id_out='uid=2000(shell) gid=2000(shell) groups=2000(shell) context=u:r:shell:s0'
shell_cases=$(cat <<EOF
input text 'a;b'
exit 0
run ["input", "text", "a;b"]
typed a;b

input text a;id
exit 0
run ["input", "text", "a"]
typed a
run ["id"]

input text "\$(id)"
exit 0
run ["id"]
run ["input", "text", "$id_out"]
typed $id_out

input text '\$(id)'
exit 0
run ["input", "text", "\$(id)"]
typed \$(id)

input text \`id\`
exit 1
run ["id"]
run ["input", "text", "uid=2000(shell)", "gid=2000(shell)", "groups=2000(shell)", "context=u:r:shell:s0"]

input text '\`id\`'
exit 0
run ["input", "text", "\`id\`"]
typed \`id\`

input text a\\;id
exit 0
run ["input", "text", "a;id"]
typed a;id

input text a|id
exit 0
run ["input", "text", "a"]
typed a
run ["id"]

input text a&id
exit 0
run ["input", "text", "a"]
typed a
run ["id"]

input text a&&id
exit 0
run ["input", "text", "a"]
typed a
run ["id"]

input text a||id
exit 0
run ["input", "text", "a"]
typed a

input text "a\\"b"'c"d'
exit 0
run ["input", "text", "a\\"bc\\"d"]
typed a"bc"d

input text \$USER"'"s%shome
exit 0
run ["input", "text", "shell's%shome"]
typed shell's home

input text 'a%sb%%s%'
exit 0
run ["input", "text", "a%sb%%s%"]
typed a b% %

input text \$NOPE
exit 1
run ["input", "text"]

input text "a" "b"
exit 1
run ["input", "text", "a", "b"]

input text 'café'
exit 1
run ["input", "text", "caf\\u00e9"]

input text \$(id
exit 2

input text 'a;id
exit 2

input text a(b);id
exit 2

input keyevent 4 3 187
exit 0
run ["input", "keyevent", "4", "3", "187"]
key 4 3 187

input keyevent KEYCODE_BACK HOME APP_SWITCH
exit 0
run ["input", "keyevent", "KEYCODE_BACK", "HOME", "APP_SWITCH"]
key KEYCODE_BACK HOME APP_SWITCH

input keyevent NOPE
exit 1
run ["input", "keyevent", "NOPE"]

input swipe 10 20 3000 -40 250;input tap 5000 -1
exit 0
run ["input", "swipe", "10", "20", "3000", "-40", "250"]
run ["input", "tap", "5000", "-1"]
EOF
)

# Runs one block of shell_cases ($1 the command line, $2 `exit N`, the rest
# the lines) and compares.
shell_case() {
    local line=$1 want_exit=${2#exit } rc=0 before want got
    shift 2
    before=$(wc -l <"$log")
    dev shell "$line" >/dev/null 2>&1 || rc=$?
    want=$(for l in "$@"; do printf '%s\t%s\n' "${l%% *}" "${l#* }"; done)
    got=$(tail -n +"$((before + 1))" "$log" | cut -f2- | grep -E $'^(run|typed|key)\t' || true)
    if [[ $rc != "$want_exit" || $got != "$want" ]]; then
        printf '%s: exit %s (expected %s)\nlogged:\n%s\nexpected:\n%s\n' "$line" "$rc" "$want_exit" "$got" "$want"
        return 1
    fi
}

t_shell_cases() {
    local block=() l rc=0
    while IFS= read -r l; do
        if [[ -n $l ]]; then block+=("$l"); continue; fi
        shell_case "${block[@]}" || rc=1
        block=()
    done <<<"$shell_cases"$'\n'
    return $rc
}
check "hostile command lines run what sh would run, and log it" t_shell_cases

# Option combinations that would make instances share a file, or that
# contradict each other, stop the simulator before it listens.
t_bad_options() {
    local row rc
    for row in "--instances 2 --log $work/one.log" \
               "--instances 2 --dump-image $work/one.png" \
               "--image $work/served.png --size 10x10" \
               "--instances 2 --refuse-exec 2" \
               "--image $work/served.png --changing" \
               "--instances 2 --override-size 2:10x10" \
               "--override-size 0:10" \
               "--raw-header 8" \
               "--size 10"; do
        rc=0
        # shellcheck disable=SC2086 # each row is a list of words
        timeout 10 python3 "$sim" --port 0 --port-file "$work/bad.port" $row >"$work/bad.out" 2>&1 || rc=$?
        if [[ $rc == 0 || $rc == 124 || -e $work/bad.port ]]; then
            echo "accepted: $row"; cat "$work/bad.out"; return 1
        fi
    done
}
check "contradictory options are refused" t_bad_options

# Three devices in one simulator; instance 2 refuses exec streams, and every
# input and screencap answers after the delay.
delay_ms=600
start_sim "$work/ports" "$work/multi.out" --instances 3 --sizes 1080x2400,720x1280,64x40 \
    --delay-ms "$delay_ms" --refuse-exec 2 --log "$work/dev{index}.log" \
    --dump-image "$work/served{port}.png" --raw-header 12 --override-size 1:540x960 || exit 1
mapfile -t ports <"$work/ports"
# Every check below needs all three.
[[ ${#ports[@]} == 3 ]] || { echo "adb_sim: port file holds ${#ports[@]} ports: ${ports[*]}" >&2; exit 1; }
sizes=(1080x2400 720x1280 64x40)
serials=()
for p in "${ports[@]}"; do serials+=("127.0.0.1:$p"); done
connect_all "${serials[@]}" || exit 1
served() { echo "$work/served${ports[$1]}.png"; }
# logged_shell in instance $1's log.
logged_in() { log="$work/dev$1.log" logged_shell "$2"; }

t_three_instances() {
    [[ $(printf '%s\n' "${ports[@]}" | sort -u | wc -l) == 3 ]] || { echo "ports repeat: ${ports[*]}"; return 1; }
    local i serialno
    timeout 10 adb devices >"$work/devices" || return 1
    for i in 0 1 2; do
        grep -qxF "${serials[$i]}"$'\tdevice' "$work/devices" || { cat "$work/devices"; return 1; }
        serialno=$(on "${serials[$i]}" shell getprop ro.serialno) || return 1
        [[ $serialno == "tapdecksim000$((i + 1))" ]] || { echo "instance $i says $serialno"; return 1; }
        png_ok "$(served "$i")" "${sizes[$i]}" || { echo "dumped image $i"; return 1; }
    done
}
check "three instances on three ports, each a device with its own serial" t_three_instances

t_exec_out() {
    local i
    for i in 0 1; do
        on "${serials[$i]}" exec-out screencap -p >"$work/exec$i.png" || return 1
        cmp "$(served "$i")" "$work/exec$i.png" || return 1
        png_ok "$work/exec$i.png" "${sizes[$i]}" || return 1
        events "$work/dev$i.log" | grep -qxF "open"$'\t'"exec:screencap '-p'" ||
            { echo "exec service not logged as sent:"; cat "$work/dev$i.log"; return 1; }
    done
}
check "exec-out screencap returns each instance's own PNG" t_exec_out

t_tinted() {
    png_ok "$work/served.png" 64x40 && png_ok "$(served 2)" 64x40 || return 1
    pixels_differ "$work/served.png" "$(served 2)" || { echo "instance 2 serves the single device's picture"; return 1; }
}
check "instances of one size serve different pictures" t_tinted

t_exec_refused() {
    local rc=0
    on "${serials[2]}" exec-out screencap -p >"$work/refused.out" 2>"$work/refused.err" || rc=$?
    [[ $rc == 255 ]] || { echo "exit code $rc"; return 1; }
    [[ $(cat "$work/refused.err") == "error: closed" ]] || { echo "stderr:"; cat "$work/refused.err"; return 1; }
    [[ ! -s $work/refused.out ]] || { echo "stdout not empty"; return 1; }
    events "$work/dev2.log" | grep -A1 -xF "open"$'\t'"exec:screencap '-p'" | tail -n 1 |
        grep -qxF "refuse"$'\t'"exec:screencap '-p'" || { echo "refusal not logged:"; cat "$work/dev2.log"; return 1; }
}
check "an instance that refuses exec: adb says error: closed" t_exec_refused

# The capture that works without exec: the file exists on that instance
# only, until it is removed.
t_capture_by_file() {
    local rc=0
    on "${serials[2]}" shell screencap -p /sdcard/screen.bmp || return 1
    on "${serials[2]}" pull /sdcard/screen.bmp "$work/inst2.bmp" >/dev/null || return 1
    cmp "$(served 2)" "$work/inst2.bmp" || return 1
    on "${serials[1]}" pull /sdcard/screen.bmp "$work/inst1.bmp" >/dev/null 2>&1 || rc=$?
    [[ $rc != 0 && $rc != 124 ]] || { echo "instance 1 sees instance 2's file (rc $rc)"; return 1; }
    on "${serials[2]}" shell rm /sdcard/screen.bmp || return 1
    rc=0
    on "${serials[2]}" pull /sdcard/screen.bmp "$work/inst2.again" >/dev/null 2>&1 || rc=$?
    [[ $rc != 0 && $rc != 124 ]] || { echo "pull after rm: rc $rc"; return 1; }
}
check "screencap to a file, pull, rm on one instance" t_capture_by_file

# Which commands wait: LOWEST_MS HIGHEST_MS (- = no bound) and adb's arguments.
t_delays() {
    local row lo hi args t0 ms rc=0
    for row in "$delay_ms - shell input tap 5 6" \
               "$delay_ms - exec-out screencap -p" \
               "$delay_ms - shell screencap -p" \
               "0 500 shell getprop ro.serialno"; do
        read -r lo hi args <<<"$row"
        t0=$(now_ms)
        # shellcheck disable=SC2086 # args is a list of words
        on "${serials[1]}" $args >/dev/null || { echo "failed: $args"; rc=1; continue; }
        ms=$(($(now_ms) - t0))
        if ((ms < lo)) || { [[ $hi != - ]] && ((ms >= hi)); }; then
            echo "$args took $ms ms"; rc=1
        fi
    done
    return $rc
}
check "input and screencap answer after the delay, getprop at once" t_delays

# Delayed commands run side by side: two on one instance (one connection)
# and one on another take one delay, not two or three.
t_overlap() {
    local t0 ms pid pids=() rc=0
    t0=$(now_ms)
    on "${serials[0]}" shell input tap 11 12 & pids+=($!)
    on "${serials[0]}" shell input tap 13 14 & pids+=($!)
    on "${serials[1]}" shell input tap 15 16 & pids+=($!)
    for pid in "${pids[@]}"; do wait "$pid" || rc=1; done
    ms=$(($(now_ms) - t0))
    [[ $rc == 0 ]] || { echo "a tap failed"; return 1; }
    ((ms >= delay_ms && ms < 1100)) || { echo "three taps took $ms ms"; return 1; }
    logged_in 0 'input tap 11 12' && logged_in 0 'input tap 13 14' && logged_in 1 'input tap 15 16' ||
        { echo "a tap is missing from its instance's log"; return 1; }
    if logged_in 1 'input tap 1[13] 1[24]' || logged_in 0 'input tap 15 16'; then
        echo "a tap reached the other instance"; return 1
    fi
}
check "delayed taps on two instances overlap" t_overlap

# With --raw-header 12 the frame has no colour space; a phone-sized frame
# (10 MB) comes whole, by exec-out or, where exec is refused, by shell.
t_raw_short_header() {
    on "${serials[0]}" exec-out screencap >"$work/raw12.0" || return 1
    raw_matches_png "$work/raw12.0" "$(served 0)" 12 || return 1
    on "${serials[2]}" shell screencap >"$work/raw12.2" || return 1
    raw_matches_png "$work/raw12.2" "$(served 2)" 12
}
check "raw screencap: 12-byte header with --raw-header 12" t_raw_short_header

t_wm_size() {
    local got
    got=$(on "${serials[0]}" shell wm size) || return 1
    [[ $got == "Physical size: 1080x2400" ]] || { echo "instance 0: $got"; return 1; }
    got=$(on "${serials[1]}" shell wm size) || return 1
    [[ $got == $'Physical size: 720x1280\nOverride size: 540x960' ]] || { echo "instance 1: $got"; return 1; }
}
check "wm size: the physical size, and the override where one is set" t_wm_size

# --changing: each input command that a device accepts changes its picture,
# the same in raw and PNG; one it refuses changes nothing, and the dumped
# image stays the start picture.
start_sim "$work/changing.port" "$work/changing.out" --changing --size 96x64 \
    --log "$work/changing.log" --dump-image "$work/changing-start.png" || exit 1
changing="127.0.0.1:$(cat "$work/changing.port")"
connect_all "$changing" || exit 1

t_changing() {
    local step frame=0
    on "$changing" exec-out screencap >"$work/frame0.raw" || return 1
    raw_matches_png "$work/frame0.raw" "$work/changing-start.png" 16 || { echo "start frame"; return 1; }
    for step in "input tap 1 2" "input tap x 2" "input keyevent 4"; do
        on "$changing" shell "$step" >/dev/null 2>&1
        frame=$((frame + 1))
        on "$changing" exec-out screencap >"$work/frame$frame.raw" || return 1
        on "$changing" exec-out screencap -p >"$work/frame$frame.png" || return 1
        raw_matches_png "$work/frame$frame.raw" "$work/frame$frame.png" 16 || { echo "after $step"; return 1; }
    done
    ! cmp -s "$work/frame0.raw" "$work/frame1.raw" || { echo "a tap left the picture"; return 1; }
    cmp -s "$work/frame1.raw" "$work/frame2.raw" || { echo "a refused tap changed the picture"; return 1; }
    ! cmp -s "$work/frame2.raw" "$work/frame3.raw" && ! cmp -s "$work/frame0.raw" "$work/frame3.raw" ||
        { echo "a key event left the picture, or brought back the first"; return 1; }
    raw_matches_png "$work/frame0.raw" "$work/changing-start.png" 16 || { echo "the dumped image changed"; return 1; }
}
check "--changing: input changes the picture, raw and PNG alike" t_changing

echo "adb_sim: $pass passed, $fail failed"
[[ $fail == 0 ]]
