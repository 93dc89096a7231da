# Waiting in the end-to-end scenarios: sourced after `work` (the run's folder, with
# Tarnwick.log) is named; the functions read it only when they are called.

# Polls a command every 100 ms until it succeeds or `seconds` pass.
wait_for() {
  local seconds=$1; shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    ((SECONDS >= deadline)) && return 1
    sleep 0.1
  done
}
log_has() { grep -aqF -- "$1" "$work/Tarnwick.log" 2>/dev/null; }
not_running() { ! kill -0 "$1" 2>/dev/null; }
