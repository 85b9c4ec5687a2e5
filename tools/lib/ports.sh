# Loopback port helpers for the run script, tests and benchmarks (sourced).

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
