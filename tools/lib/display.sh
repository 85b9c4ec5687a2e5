# Shell helpers for running Tapdeck in a real X display (sourced).

source "$(dirname "${BASH_SOURCE[0]}")/ports.sh"

# Starts Xvfb on a free display number and exports DISPLAY; XVFB_PID is set.
start_xvfb() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  local i
  for i in $(seq 1 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
  done
  if [ ! -s "$fdfile" ]; then
    echo "Xvfb did not start" >&2
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

# Starts Xvfb only where no display was given, and then sets own_display, so
# that the caller's cleanup stops a display of its own and no other.
start_xvfb_unless_given() {
  [ -n "${DISPLAY:-}" ] && return 0
  start_xvfb
  own_display=1
}

stop_xvfb() {
  [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
}

# Prints the id of the first visible window whose title is exactly $1,
# waiting up to $2 seconds (default 30); fails when none appears.
wait_window() {
  local name=$1 limit=${2:-30} deadline wid
  deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    wid=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ]; then
      echo "$wid"
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Waits up to $2 seconds for process $1 to end; fails if it is still running.
wait_exit() {
  local pid=$1 limit=${2:-15} deadline
  deadline=$((SECONDS + limit))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
  return 0
}

# Gives window $1 the keyboard focus and types the keys that follow.
send_keys() {
  local wid=$1
  shift
  xdotool windowfocus --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid"
  xdotool key --delay 50 "$@"
}
