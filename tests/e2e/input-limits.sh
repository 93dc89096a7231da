#!/usr/bin/env bash
# Typing past an edit box's limit, end to end: the real window under X against the simulated
# platform, driven with real keys (xdotool). In the lobby's chat and then in a room's chat a
# line longer than the box's 120 characters is typed and Return pressed; then a short line is
# typed without a click and Return pressed; all of it twice. Each time the note "最多可输入
# 120 个字" shows beside the box, the box keeps the keyboard, and the line's first 120
# characters go out: the lobby server hands them back to the lobby's chat, and a second user
# in the room at a plain client (room_peer) reads them as the room server hands them on.
#
#   input-limits.sh <program folder of the build> <PlatformServer> <room_peer>
#
# Screenshots of the notes are left in $TARNWICK_SHOTS when it is set. A failed step leaves
# a screenshot and the logs in the test's folder, which is then kept.
set -uo pipefail
bin=$1 server=$2 peer=$3

[[ -n ${DISPLAY:-} ]] || exit 77

work=$(mktemp -d /tmp/tarnwick-input-limits-XXXXXX)
pids=()
failed=
step=start
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [[ -n $failed || -n ${KEEP_E2E:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  failed=1
  import -window root "$work/failed-$step.png" 2>/dev/null
  echo "FAIL ($step): $*" >&2
  echo "  the screen and the logs are in $work" >&2
  grep -a "UI: \|Room\|failed\|rror" "$work/Tarnwick.log" 2>/dev/null | grep -v "UI: place" | tail -40 | sed 's/^/  log: /' >&2
  exit 1
}
shot() {
  [[ -n ${TARNWICK_SHOTS:-} ]] || return 0
  mkdir -p "$TARNWICK_SHOTS"
  import -window root "$TARNWICK_SHOTS/$1.png" 2>/dev/null
}

. "$(dirname "$0")/poll.sh"
. "$(dirname "$0")/ui-input.sh"

# A line of 131 characters, each ten of them numbered ("r1:000000001|000000002|..."): its
# first 120 tell how far it was taken.
long_line() { printf '%s:' "$1"; printf '%09d|' $(seq 1 13); }
# The note at the box, once more than `$1` times.
limit_noted() { more_than "$1" "UI: input limit 120"; }

# Types a line past the limit of the box `$1` (which has the keyboard) and presses Return:
# the note shows, the box keeps the keyboard, and `$2` (a command given the line's first
# 120 characters) tells that they went out. Then a short line typed without a click, and
# Return, goes out too.
type_past_the_limit() {
  local box=$1 arrived=$2 round=$3 line notes blurs
  line=$(long_line "r$round")
  notes=$(lines_of "UI: input limit 120")
  blurs=$(lines_of "UI: blur $box")
  xdotool type --delay 30 "$line"
  wait_for 10 limit_noted "$notes" || fail "typing past the limit of $box brought no note"
  sleep 0.3
  shot "limit-$box-$round"
  (($(lines_of "UI: blur $box") == blurs)) || fail "the note took the keyboard from $box"
  has_keyboard "$box" || fail "$box lost the keyboard"
  xdotool key Return
  wait_for 20 "$arrived" "${line:0:120}" || fail "Return in $box did not send the line's first 120 characters"
  sleep 1.2  # the lobby takes one request a second
  xdotool type --delay 40 "and more $round"
  xdotool key Return
  wait_for 20 "$arrived" "and more $round" || fail "a line typed after the note did not go out of $box"
  (($(lines_of "UI: blur $box") == blurs)) || fail "$box lost the keyboard while the user typed"
}

cp -r "$bin"/. "$work"/
mkdir -p "$work/home/Documents" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TARNWICK_UI_TRACE=1 TARNWICK_TEST_GAME_SCRIPT="announce"

step=server
. "$(dirname "$0")/restartable-server.sh"
start_first_server || fail "the simulated server did not start: $(cat "$work/server.out")"
printf '[GameFrame]\nInitMaxWindow=0\n[LOGON]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n[PROPERTY]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n' \
       "$logon_port" "$lobby_port" >"$work/GameClient.INI"

step=launch
(cd / && exec "$work/Tarnwick" >"$work/stdout.txt" 2>"$work/stderr.txt") &
pid=$!
pids+=("$pid")

step=logon
log_on demo1 123456
wait_for 30 log_has "UI: place game10 " || fail "the game 10 is not shown in the tree"

# ---- the lobby's chat ----
# Its lines come back from the lobby server to every user, the sender too.
step=lobby-chat
lobby_said() { log_has "UI: chat 演示一号：$1"; }
sleep 1.2  # the lobby takes one request a second
take_keyboard ChatInput
for round in 1 2; do
  type_past_the_limit ChatInput lobby_said "$round"
  sleep 1.2
done

# ---- a room's chat ----
step=room
click game10
wait_for 30 log_has "UI: rooms of 斗地主" || fail "the game's rooms were not listed"
read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
[[ -n $left ]] || fail "no place of the room list"
xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
sleep 0.3
click Enter
wait_for 30 log_has "UI: room tables " || fail "the room was not shown"
room_port=$(grep -a "Connect Game Server.*port=" "$work/Tarnwick.log" | tail -1 | sed -n 's/.*port=\([0-9]*\).*/\1/p')
[[ -n $room_port ]] || fail "the room's port is not in the log"
"$peer" "$work" "$logon_port" "$room_port" demo2 123456 10002 1 "我在" >"$work/room-peer.out" 2>&1 &
pids+=($!)
peer_has() { grep -aq "$1" "$work/room-peer.log" 2>/dev/null; }
wait_for 20 peer_has '^entered' || fail "the second user did not enter: $(cat "$work/room-peer.log" "$work/room-peer.out" 2>/dev/null)"
wait_for 20 log_has "UI: room chat 演示二号：我在" || fail "the second user's line is not shown"

step=room-chat
room_said() { grep -aqxF "chat 10001 $1" "$work/room-peer.log" 2>/dev/null; }
take_keyboard RoomChatInput
for round in 1 2; do
  type_past_the_limit RoomChatInput room_said "$round"
done
echo "input limits: the lobby's chat and a room's chat keep the keyboard past their limit and send the first 120 characters"
