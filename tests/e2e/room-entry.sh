#!/usr/bin/env bash
# A room's entry and its ways back, end to end: the real window under X against the
# simulated platform, driven with synthetic mouse and keyboard input (xdotool). The room
# server accepts the room log-on and stays silent (the fault "11/2 silent"): the progress
# shows 取消; Escape ends the entry and the room list is back; a click on 取消 does the
# same; the bank opens and closes while a room connects, and the deadline gives the room up
# with its note. A server that answers 12 s late after Escape opens nothing; the same room
# then opens when its server answers. Last, with the whole platform silent (stopped), the
# frame's × closes the program while a room connects.
#
#   room-entry.sh <program folder of the build> <PlatformServer>
#
# Screenshots of the progress, the bank beside it and the give-up note are left in
# $TARNWICK_SHOTS when it is set. A failed step leaves a screenshot and the logs in the
# test's folder, which is then kept.
set -uo pipefail
bin=$1 server=$2

. "$(dirname "$0")/run-folder.sh" room-entry "$bin"
stopped_server=
before_cleanup() { [[ -n $stopped_server ]] && kill -CONT "$stopped_server" 2>/dev/null; }

. "$(dirname "$0")/poll.sh"
. "$(dirname "$0")/ui-input.sh"
. "$(dirname "$0")/room-steps.sh"

export TARNWICK_UI_TRACE=1 TARNWICK_TEST_GAME_SCRIPT="announce"

# The room servers: three room log-ons never answered, the fourth answered 12 s late, then
# every one at once.
step=server
printf '11/2 silent times=3\n11/2 delay 12000 times=1\n' >"$work/faults.txt"
. "$(dirname "$0")/restartable-server.sh"
start_first_server --faults "$work/faults.txt" || fail "the simulated server did not start: $(cat "$work/server.out")"

step=launch
start_program

log_on_to_the_rooms

# Waits until the entry ended and the progress is gone.
entry_ended() {
  wait_for 20 more_than "$1" "UI: progress stopped" || fail "the progress stayed"
}

# ---- Escape ----
step=escape
enter_room
log_has "UI: progress 正在连接房间" || fail "the room's progress has no text"
shot room-entry-progress
stops=$(lines_of "UI: progress stopped")
xdotool key Escape
wait_for 20 log_has "UI: progress cancelled" || fail "Escape did not reach 取消"
entry_ended "$stops"
wait_for 10 log_has "entry 1 cancelled by the user" || fail "the entry was not cancelled"
shot room-entry-escaped

# ---- 取消 clicked ----
step=cancel
enter_room
stops=$(lines_of "UI: progress stopped")
cancels=$(lines_of "UI: progress cancelled")
click ProgressCancel
wait_for 20 more_than "$cancels" "UI: progress cancelled" || fail "取消 was not pressed"
entry_ended "$stops"

# ---- the bank meanwhile, then the deadline ----
step=bank
enter_room
started=$SECONDS
click OpenBank
wait_for 20 log_has "UI: panel Bank open" || fail "the bank did not open while a room connects"
shot room-entry-bank
xdotool key Escape
wait_for 20 log_has "UI: panel Bank closed" || fail "Escape did not close the bank"
log_has "entry 3 cancelled" && fail "Escape in the bank ended the entry"
step=deadline
note="房间服务器没有响应，请稍后再试，或进入其他房间。"
wait_for 80 log_has "UI: message $note" || fail "no note at the deadline"
((SECONDS - started >= 55)) || fail "the entry was given up before its deadline"
shot room-entry-given-up
closed=$(lines_of "UI: message closed")
click OK
wait_for 20 more_than "$closed" "UI: message closed" || fail "the note did not close"

# ---- a server that answers 12 s late after Escape opens nothing ----
step=late
enter_room
stops=$(lines_of "UI: progress stopped")
xdotool key Escape
entry_ended "$stops"
sleep 14
log_has "UI: room logged on" && fail "the late answer opened the room"
log_has "UI: room tables " && fail "the late answer showed the room"

# ---- entered again: the server answers ----
step=again
enter_room
wait_for 30 log_has "UI: room logged on" || fail "the room did not open when its server answered"
shot room-entry-opened
shown=$(lines_of "UI: lobby shown")
click LeaveRoom
wait_for 20 more_than "$shown" "UI: lobby shown" || fail "the room was not left"

# ---- the frame's × while a room connects to a silent platform ----
step=close
stopped_server=$server_pid
kill -STOP "$server_pid"
enter_room
read -r width < <(xdotool getwindowgeometry --shell "$frame" | sed -n 's/^WIDTH=//p')
asked=$(lines_of "UI: message 确定要退出游戏大厅吗")
xdotool mousemove --window "$frame" $((width - 24)) 19 click 1
wait_for 20 more_than "$asked" "UI: message 确定要退出游戏大厅吗" || fail "the frame's × asked nothing"
click OK
wait_for 30 not_running "$pid" || fail "the program did not close"
wait "$pid"
status=$?
((status == 0)) || fail "the program closed with status $status"
kill -CONT "$server_pid"
stopped_server=
echo "room entry: Escape, 取消, the bank, the deadline, a late answer, the entry again and × all passed"
