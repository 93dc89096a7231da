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
# How many lines of the log hold the text. A step that waits for the answer to an action
# counts them before the action and waits for more: a line from an earlier round of the
# same action must not count as the answer.
lines_of() { grep -acF -- "$1" "$work/Tarnwick.log" 2>/dev/null; }
# True once the log holds more lines with the text than `count`.
more_than() { (($(lines_of "$2") > $1)); }
not_running() { ! kill -0 "$1" 2>/dev/null; }
