# Loopback port helpers for the run script, tests and benchmarks, and the
# stand-in web host they start (sourced).

# This folder, whatever the working folder is when a helper runs.
tapdeck_tools_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A free TCP port on loopback.
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# Succeeds when something accepts connections on the loopback port $1.
port_listening() {
  python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1).close()" "$1" 2>/dev/null
}

# Waits up to $2 seconds for the loopback port $1 to take connections.
wait_port() {
  local port=$1 limit=${2:-10} deadline
  deadline=$((SECONDS + limit))
  until port_listening "$port"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# The stand-in web host on the loopback port $1, its requests logged to $2
# and its own output sent to $3 (/dev/null to drop it); further arguments go
# to web_host.py. Sets WEB_HOST_PID, then waits up to 10 s for it to answer.
start_web_host() {
  local port=$1 log=$2 output=$3
  shift 3
  python3 "$tapdeck_tools_lib/../web_host/web_host.py" --port "$port" --log "$log" "$@" \
    >"$output" 2>&1 &
  WEB_HOST_PID=$!
  wait_port "$port" 10
}

# The web host address a build directory $1 was configured with.
build_web_host() {
  sed -n 's/^TAPDECK_WEB_HOST:STRING=//p' "$1/CMakeCache.txt"
}

# The port of that address (80 when it names none).
build_web_port() {
  local port
  port=$(build_web_host "$1" | sed -n 's#^http://[^:/]*:\([0-9][0-9]*\).*#\1#p')
  printf '%s\n' "${port:-80}"
}
