# Helpers for the whole-program benchmarks (sourced after tools/lib/display.sh).

# The web host port build directory $2 was configured with, when nothing
# listens on it yet (the benchmark named $1 puts its own host there).
unused_build_port() {
  local port
  port=$(build_web_port "$2")
  if port_listening "$port"; then
    echo "$1: something already listens on port $port" >&2
    return 1
  fi
  printf '%s\n' "$port"
}

# Prints the first line of file $1 matching the extended regex $2, waiting
# up to $3 seconds for it; fails when none comes.
wait_line() {
  local file=$1 pattern=$2 limit=${3:-60} deadline line
  deadline=$((SECONDS + limit))
  while [ "$SECONDS" -lt "$deadline" ]; do
    line=$(grep -E -m1 "$pattern" "$file" 2>/dev/null || true)
    if [ -n "$line" ]; then
      printf '%s\n' "$line"
      return 0
    fi
    sleep 0.05
  done
  return 1
}

# Waits up to $3 seconds until command $1 prints a number of at least $2.
wait_count() {
  local command=$1 wanted=$2 limit=${3:-30} deadline
  deadline=$((SECONDS + limit))
  while [ "$(eval "$command")" -lt "$wanted" ]; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}

# Median of the numbers given as arguments.
median() {
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    if (NR == 0) exit 1
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# $1 / $2 to three places.
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'
}

# "met" when $1 <= $2, else "MISSED".
verdict() {
  awk -v v="$1" -v t="$2" 'BEGIN { print (v <= t ? "met" : "MISSED") }'
}
