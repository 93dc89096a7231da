# The folder of an end-to-end run that drives the program's window against the simulated
# platform, sourced first by such a script:
#
#   . run-folder.sh NAME BIN     (BIN: the program folder of the build)
#
# Without a display the script ends as skipped (77). The run's folder `work` holds a copy of
# the program folder, with the user's folders inside it and the environment pointing there.
# At the end the processes in `pids` are ended (after `before_cleanup`, when the script
# defines it) and the folder goes, unless a step failed or KEEP_E2E is set. `fail` leaves a
# screenshot named after `step` and prints the log's last lines, then ends the run; `shot
# NAME` keeps a screenshot in $TARNWICK_SHOTS when it is set (prefixed with `shot_prefix`).
[[ -n ${DISPLAY:-} ]] || exit 77

run_name=$1
work=$(mktemp -d "/tmp/tarnwick-$run_name-XXXXXX")
pids=()
failed=
step=start
cleanup() {
  declare -F before_cleanup >/dev/null && before_cleanup
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [[ -n $failed || -n ${KEEP_E2E:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  failed=1
  import -window root "$work/failed-$step.png" 2>/dev/null
  echo "FAIL ($run_name, $step): $*" >&2
  echo "  the screen and the logs are in $work" >&2
  grep -a "UI: \|Room\|failed\|rror" "$work/Tarnwick.log" 2>/dev/null | grep -v "UI: place" | tail -40 | sed 's/^/  log: /' >&2
  exit 1
}
shot() {
  [[ -n ${TARNWICK_SHOTS:-} ]] || return 0
  mkdir -p "$TARNWICK_SHOTS"
  sleep 0.5
  import -window root "$TARNWICK_SHOTS/${shot_prefix:-}$1.png" 2>/dev/null
}

cp -r "$2"/. "$work"/
rm -f "$work"/*.log  # none of an earlier run's lines is this run's
mkdir -p "$work/home/Documents" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"
# Memory errors stop the program; leaks are the unit tests' to find (the GL driver's are
# not the program's).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
