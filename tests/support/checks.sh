# Counting checks for the shell-driven tests (sourced). Each test ends with
# "NAME: N passed, N failed" from report_checks.

passed=0
failed=0

# Called with a description when a check fails; a test may redefine it.
on_failure() { :; }

ok() { passed=$((passed + 1)); }
bad() {
  failed=$((failed + 1))
  echo "FAILED: $*" >&2
  on_failure "$*"
}
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then ok; else bad "$what"; fi
}
# Waits up to $1 seconds for COMMAND... to succeed.
eventually() {
  local limit=$1 deadline
  shift
  deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.1
  done
}
report_checks() { # report_checks NAME; fails when a check failed
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
