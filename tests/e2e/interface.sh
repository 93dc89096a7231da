#!/usr/bin/env bash
# The default interface end to end: the real window under X against the simulated platform
# server, driven with synthetic mouse and keyboard input (xdotool). It logs on with a demo
# account, sees the game list, opens a game's rooms, then another game's, enters a match,
# enters a room of the game with a second user at a plain client (room_peer), opens the
# room's menus, sits, chats with the second user, stands up and leaves; then deposits into
# the bank, sends a chat line, loses the lobby connection with a spin of the wheel and
# regains it, spins the wheel, logs off, clears the saved accounts and switches accounts: a
# guest, another demo account, then the same guest again.
#
#   interface.sh <program folder of the build> <PlatformServer> <x11probe> <room_peer>
#
# The interface writes what it shows and where its controls are to the log ("UI: ...",
# TARNWICK_UI_TRACE=1); every step waits for its line with a generous deadline. A failed
# step leaves a screenshot and the logs in the test's folder, which is then kept.
set -uo pipefail
bin=$1 server=$2 probe=$3 peer=$4

[[ -n ${DISPLAY:-} ]] || exit 77

work=$(mktemp -d /tmp/tarnwick-interface-XXXXXX)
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
  grep -a "UI: \|failed\|rror" "$work/Tarnwick.log" 2>/dev/null | grep -v "UI: place" | tail -40 | sed 's/^/  log: /' >&2
  exit 1
}

. "$(dirname "$0")/poll.sh"

. "$(dirname "$0")/ui-input.sh"
# The bank figure of the last "UI: user ..." line, without commas.
bank_figure() {
  grep -a "UI: user " "$work/Tarnwick.log" | tail -1 | sed -n 's/.* bank \([0-9,]*\) .*/\1/p' | tr -d ,
}

cp -r "$bin"/. "$work"/
# Every game is installed as the build installs it: the simulated game program under the
# game's process name ("LandVD" for 斗地主) with its ".ver". Sitting down starts it; here it
# shows no window and writes what it gets to game.log.
[[ -x $work/LandVD && -f $work/LandVD.ver ]] || { echo "the game of 斗地主 is not installed in $bin" >&2; exit 1; }
export TARNWICK_TEST_GAME_LOG="$work/game.log" TARNWICK_TEST_GAME_SCRIPT="announce"
mkdir -p "$work/home/Documents" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
export TARNWICK_UI_TRACE=1

# The simulated platform on ports the system chose, with the program's demo data.
step=server
# The lobby server closes the connection instead of answering the first spin of the wheel.
printf '31/10 close times=1\n' >"$work/faults.txt"
# ---- begin: a server that can be started again on the same ports (room-connection) ----
# start_server LOGON LOBBY ROOMS NAME: the server with its output in NAME.out and its log
# in NAME.log; false when it ended before it was ready. The rooms take a run of ports of
# the script's choosing, so that a second server can take every port of the first.
start_server() {
  (cd "$work" && exec "$server" --logon-port "$1" --lobby-port "$2" --room-port "$3" --faults "$work/faults.txt" \
     --log "$work/$4.log" >"$work/$4.out" 2>&1) &
  server_pid=$!
  server_out="$work/$4.out"
  pids+=("$server_pid")
  ready_or_ended() { grep -q '^READY' "$server_out" || not_running "$server_pid"; }
  wait_for 30 ready_or_ended && grep -q '^READY' "$server_out"
}
for attempt in 1 2 3 4 5; do
  room_base=$((20000 + RANDOM % 400 * 100))
  start_server 0 0 "$room_base" server && break
  grep -q 'cannot listen' "$work/server.out" || break
done
grep -q '^READY' "$work/server.out" || fail "the simulated server did not start: $(cat "$work/server.out")"
# ---- end: a server that can be started again ----
logon_port=$(sed -n 's/^READY logon=\([0-9]*\).*/\1/p' "$work/server.out")
lobby_port=$(sed -n 's/^READY.*lobby=\([0-9]*\).*/\1/p' "$work/server.out")
printf '[GameFrame]\nInitMaxWindow=0\n[LOGON]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n[PROPERTY]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n' \
       "$logon_port" "$lobby_port" >"$work/GameClient.INI"

step=launch
(cd / && exec "$work/Tarnwick" >"$work/stdout.txt" 2>"$work/stderr.txt") &
pid=$!
pids+=("$pid")

step=logon
log_on demo1 123456
wait_for 30 log_has "UI: user 演示一号 " || fail "no user figures"
wait_for 30 log_has "UI: game list " || fail "no game list"
games=$(grep -a "UI: game list " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*game list \([0-9]*\) games.*/\1/p')
((games > 0)) || fail "the game list is empty"

step=rooms
wait_for 30 log_has "UI: place game10 " || fail "the game 10 is not shown in the tree"
click game10
wait_for 30 log_has "UI: rooms of 斗地主" || fail "the game's rooms were not listed"
rooms=$(grep -a "UI: rooms of " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*: \([0-9]*\)$/\1/p')
((rooms > 0)) || fail "the game has no rooms"

# The tree tells the places of its games and matches again once it changed: a place told
# after the last line with `marker` is where the item lies now.
placed_since() {
  awk -v marker="$1" -v place="UI: place $2 " \
    'index($0, marker) { seen = 1; found = 0; next } seen && index($0, place) { found = 1 } END { exit !found }' \
    "$work/Tarnwick.log"
}
# Opens a branch of the tree by its expander (`level`: how deep the branch lies).
open_branch() {
  local left top bottom
  read -r left top bottom < <(grep -a "UI: place $1 " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $NF }')
  [[ -n $left ]] || fail "no place of $1"
  xdotool mousemove --window "$frame" $((left + 7 + 20 * $2)) $(((top + bottom) / 2)) click 1
}

# Another game after the first.
step=games
wait_for 20 placed_since "UI: rooms of 斗地主" game11 || fail "the game 11 is not shown after the first game's rooms"
click game11
wait_for 30 log_has "UI: rooms of 五子棋" || fail "the second game's rooms were not listed"

# A match, from the matches' branch.
step=match
wait_for 20 placed_since "UI: rooms of 五子棋" matches || fail "the matches are not shown after the second game's rooms"
open_branch matches 0
wait_for 20 log_has "UI: place matchgroup10 " || fail "the matches of the game 10 are not shown"
open_branch matchgroup10 1
wait_for 20 log_has "UI: place match3 " || fail "the match 3 is not shown"
chosen() { log_has "UI: enter match room 3"; }
for attempt in 1 2 3; do
  double_click match3
  wait_for 5 chosen && break
done
chosen || fail "the match was not chosen"
wait_for 20 log_has "Room host: EnterGameRoom 10 3" || fail "the match room was not entered"

# The match room shows as a room of its own; then an ordinary room of the game (which
# leaves the match room): its tables, a second user who greets the room, the menus, a seat
# taken (the own seat marked), a line to the second user, standing up, the room left.
step=room
wait_for 30 log_has "UI: room tables " || fail "the match room was not shown"
screens_at() { import -window root "$work/$1.png" 2>/dev/null; [[ -n ${KEEP_E2E:-} ]] && echo "  screenshot: $work/$1.png"; }
wait_for 20 log_has "UI: place MatchApply " || fail "the match room shows no match panel"
sleep 1.5
screens_at room-match
click LobbyTab
wait_for 20 log_has "UI: lobby shown" || fail "the lobby did not come back"
# The first room of 斗地主, whose game is installed.
listed=$(lines_of "UI: rooms of 斗地主")
click game10
wait_for 20 more_than "$listed" "UI: rooms of 斗地主" || fail "the game's rooms were not listed again"
read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
[[ -n $left ]] || fail "no place of the room list"
tables=$(lines_of "UI: room tables ")
xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
click Enter
wait_for 30 more_than "$tables" "UI: room tables " || fail "the ordinary room's tables were not shown"
room_line=$(grep -a "UI: room tables " "$work/Tarnwick.log" | tail -1)
wait_for 20 log_has "UI: place seat0.0 " || fail "no seats are shown"

# A second user (demo2, at a plain client) enters the same room, sits at table 2 and
# greets the room: the line shows in this room's chat.
step=second-user
room_port=$(grep -a "Connect Game Server.*port=" "$work/Tarnwick.log" | tail -1 | sed -n 's/.*port=\([0-9]*\).*/\1/p')
[[ -n $room_port ]] || fail "the room's port is not in the log"
greeting="大家好，我是演示二号"
"$peer" "$work" "$logon_port" "$room_port" demo2 123456 10002 1 "$greeting" >"$work/room-peer.out" 2>&1 &
pids+=($!)
peer_has() { grep -aq "$1" "$work/room-peer.log" 2>/dev/null; }
wait_for 20 peer_has '^entered' || fail "the second user did not enter: $(cat "$work/room-peer.log" "$work/room-peer.out" 2>/dev/null)"
wait_for 20 log_has "UI: seat 1.0 演示二号" || fail "the second user's seat is not shown"
wait_for 20 log_has "UI: room chat 演示二号：$greeting" || fail "the second user's line is not shown"
screens_at room-tables

# Quick start's drop-down: its menu, closed again by a click beside it.
step=drop-down
click QuickMenu
wait_for 20 log_has "UI: place Menu1120 " || fail "quick start's menu did not drop"
sleep 0.5
screens_at room-drop-down
closed=$(lines_of "UI: menu closed")
click RoomUsers
wait_for 20 more_than "$closed" "UI: menu closed" || fail "a click beside the menu did not close it"
log_has "UI: menu chose" && fail "a click beside the menu chose an item"
# A free seat at a locked table (the demo room locks table 11): its password is asked in the
# room's dialog (its places are screen pixels).
dialog_click() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove $at click 1
}
if grep -aq "UI: place seat10.1 " "$work/Tarnwick.log"; then
  click seat10.1
  wait_for 20 log_has "UI: table password 10" || fail "a locked table's password was not asked"
  wait_for 20 log_has "UI: place TablePassword.2 " || fail "no password dialog"
  screens_at room-password
  closes=$(lines_of "UI: dialog TablePassword closed")
  dialog_click TablePassword.2
  wait_for 20 more_than "$closes" "UI: dialog TablePassword closed" || fail "the password dialog did not close"
fi
# A seat: the own seat is marked, the game starts and is told its table's users (3/1), the
# signed-in user among them.
click seat0.0
wait_for 20 log_has "UI: seat 0.0 演示一号" || fail "the user did not sit down: $(grep -a 'UI: seat\|UI: message' "$work/Tarnwick.log" | tail -3)"
sleep 0.5
screens_at room-seated
nickname_hex=$(printf '演示一号' | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n')
game_has_user() { grep -aq "^recv 3/1 .*$nickname_hex" "$work/game.log" 2>/dev/null; }
wait_for 30 game_has_user || fail "the game did not start or did not get its table's users: $(tail -3 "$work/game.log" 2>/dev/null)"
log_has "UI: stood up 0.0" && fail "the own seat was cleared while the user sits"

# The second user's menu, from a right click on that user's seat.
step=user-menu
right_click seat1.0
wait_for 20 log_has "UI: menu for 演示二号" || fail "no menu for the second user"
wait_for 20 log_has "UI: place Menu1324 " || fail "the user menu shows no private chat item"
sleep 0.5
screens_at room-user-menu
click Menu1325
wait_for 20 log_has "UI: menu chose 拷贝昵称" || fail "the menu's item was not chosen"

# A line typed in the room's chat reaches the second user.
step=room-chat
said="hello from the room"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 peer_has "^chat 10001 $said\$" || fail "the second user did not get the line: $(tail -3 "$work/room-peer.log")"
wait_for 20 log_has "UI: room chat 演示一号：$said" || fail "the own line is not shown in the room's chat"
sleep 0.5
screens_at room-chat

# Entering the ordinary room left the match room (one room plays at a time): leaving it,
# seated while its game runs, asks first; the user says no and stays.
step=leave
log_has "UI: room closed 每日斗地主赛" || fail "the match room stayed open beside the ordinary room"
closed=$(lines_of "UI: room closed ")
lobbies=$(lines_of "UI: lobby shown")
asked=$(lines_of "UI: message 您正在【斗地主】房间游戏中")
click LeaveRoom
wait_for 20 more_than "$asked" "UI: message 您正在【斗地主】房间游戏中" || fail "leaving a room whose game runs was not asked"
wait_for 20 log_has "UI: place Cancel " || fail "no question box"
screens_at room-leave-question
click Cancel
sleep 1
more_than "$closed" "UI: room closed " && fail "the room was left though the user said no"
# The user stands up: the game ends. Leaving then asks nothing and brings the lobby back.
click seat0.0
wait_for 20 log_has "UI: stood up 0.0" || fail "the user did not stand up"
game_ended() { grep -aq "^exit " "$work/game.log" 2>/dev/null; }
wait_for 20 game_ended || fail "the game did not end when the user stood up: $(tail -3 "$work/game.log")"
grep -aq "^recv 4/2" "$work/game.log" || fail "the game was not told to stop"
click LeaveRoom
wait_for 20 more_than "$closed" "UI: room closed " || fail "the room was not left"
wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby did not come back after the room"
((  $(lines_of "UI: message 您正在【斗地主】房间游戏中") == asked + 1 )) || fail "leaving after standing up was asked"

# ---- begin: a room server lost and regained (room-connection) ----
# The user enters the room again and sits; the platform's server stops. The room says so:
# its question once, in the lobby's box (the user keeps the room), its tab and note; a
# line typed meanwhile shows as not sent; a seat asks the same question again. A second
# server on the same ports: the lobby and the room connect again (a fresh room log-on,
# the user's token taken by the new server), without logging off, and chat goes through.
step=reenter
# The lobby came back with the rooms of 斗地主 listed: the same room again.
read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
tables=$(lines_of "UI: room tables ")
xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
click Enter
wait_for 30 more_than "$tables" "UI: room tables " || fail "the room was not entered again"
seated=$(lines_of "UI: seat 0.0 演示一号")
sleep 0.5
click seat0.0
wait_for 20 more_than "$seated" "UI: seat 0.0 演示一号" || fail "the user did not sit down again"

step=server-down
question="UI: message 与游戏服务器的连接已经中断，是否退出当前游戏房间？"
asked=$(lines_of "$question")
outages=$(lines_of "UI: message 服务器拒绝了连接")
kept=$(lines_of "UI: room closed ")
kill "$server_pid"
wait_for 20 not_running "$server_pid" || fail "the server did not stop"
wait_for 20 log_has "UI: room offline " || fail "the room did not say that it lost its server"
wait_for 20 more_than "$asked" "$question" || fail "the lost connection was not asked about"
sleep 0.5
screens_at room-offline-question
click Cancel
wait_for 20 log_has "UI: room kept " || fail "the room was not kept"
# The lobby's own connection fails too: told once, in a notice of its own.
wait_for 30 more_than "$outages" "UI: message 服务器拒绝了连接" || fail "the lobby's lost connection was not told"
closes=$(lines_of "UI: Clicked OK")
click OK
wait_for 20 more_than "$closes" "UI: Clicked OK" || fail "the notice did not close"
sleep 0.5
screens_at room-offline
said="sent while down"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 log_has "UI: room chat 与房间服务器的连接已中断，这句话没有发出：$said" || fail "a line typed while down was lost without a word"
asked=$(lines_of "$question")
click seat2.0
wait_for 20 more_than "$asked" "$question" || fail "a seat clicked while down asked nothing"
sleep 0.5
screens_at room-offline-seat
click Cancel
sleep 1
(( $(lines_of "$question") == asked + 1 )) || fail "the question was asked more than once"
more_than "$kept" "UI: room closed " && fail "the room was left though the user kept it"

step=server-up
regained=$(lines_of "UI: room regained ")
start_server "$logon_port" "$lobby_port" "$room_base" server2 || fail "the second server did not start: $(cat "$work/server2.out")"
wait_for 60 more_than "$regained" "UI: room regained " || fail "the room did not connect again: $(grep -a 'Connect Game Server\|UI: room' "$work/Tarnwick.log" | tail -5)"
said="back again"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 log_has "UI: room chat 演示一号：$said" || fail "a line after the reconnection did not go through"
sleep 0.5
screens_at room-regained
# The restarted server has no seat for the user: leaving asks nothing.
closed=$(lines_of "UI: room closed ")
lobbies=$(lines_of "UI: lobby shown")
click LeaveRoom
wait_for 20 more_than "$closed" "UI: room closed " || fail "the room was not left"
wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby did not come back after the room"
# ---- end: a room server lost and regained ----

# Runs an action until `done_test` holds: the lobby refuses a request made within a second
# of the one before, of whatever kind ("你操作太过频繁"; the chat line typed right after the
# deposit may be refused so); the notice is closed and the action runs again.
refusal="UI: message 你操作太过频繁"
until_done() {
  local action=$1 done_test=$2 what=$3 refusals closes
  for attempt in 1 2 3; do
    refusals=$(lines_of "$refusal")
    $action
    answered() { $done_test || more_than "$refusals" "$refusal"; }
    wait_for 30 answered || fail "$what"
    $done_test && return 0
    closes=$(lines_of "UI: Clicked OK")
    click OK
    wait_for 20 more_than "$closes" "UI: Clicked OK" || fail "the notice did not close"
  done
  fail "$what"
}

step=bank
wait_for 30 log_has "UI: lobby server state 3" || fail "the lobby server is not connected"
click OpenBank
wait_for 20 log_has "UI: panel Bank open" || fail "the bank did not open"
bank=$(bank_figure)
[[ -n $bank ]] || fail "no bank figure"
deposit() { type_into Amount 1000; click Store; }
deposited() { [[ $(bank_figure) == $((bank + 1000)) ]]; }
until_done deposit deposited "the bank stays at $(bank_figure), not $bank + 1000"
click CloseBank

step=chat
line="UI: chat 演示一号：hello from the test"
sent=$(lines_of "$line")
say() { type_into ChatInput "hello from the test"; click Send; }
arrived() { more_than "$sent" "$line"; }
until_done say arrived "the chat line did not arrive"

# The first spin loses the lobby connection: the frame connects and logs on to the lobby
# again, and the wheel, stopped, turns again.
step=drop
click OpenWheel
wait_for 20 log_has "UI: panel Wheel open" || fail "the wheel did not open"
spin() { click Go; }
lost="UI: lobby server state 2"
regained="UI: lobby server state 3"
stopped_notice="UI: message 与大厅服务器的连接中断，转盘已停止"
regains=$(lines_of "$regained")
dropped() { log_has "$lost"; }
until_done spin dropped "the lobby connection was not closed by the first spin"
wait_for 30 more_than "$regains" "$regained" || fail "the lobby connection was not regained"
wait_for 30 log_has "$stopped_notice" || fail "the user was not told that the spin was lost"
closes=$(lines_of "UI: Clicked OK")
click OK
wait_for 20 more_than "$closes" "UI: Clicked OK" || fail "the notice did not close"

step=wheel
stopped() { log_has "UI: wheel stop "; }
until_done spin stopped "the wheel did not stop after the connection was regained"
click CloseWheel

# Logs off through the status bar's button and its question.
log_off() {
  local screens asked
  screens=$(lines_of "UI: logon screen shown")
  asked=$(lines_of "UI: message 确定要注销")
  click LogOff
  wait_for 20 more_than "$asked" "UI: message 确定要注销" || fail "no question before logging off"
  click OK
  wait_for 30 more_than "$screens" "UI: logon screen shown" || fail "not back at the log-on screen"
}
# The nickname of the last "UI: user ..." line.
user_shown() { grep -a "UI: user " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*UI: user \([^ ]*\) gold .*/\1/p'; }
# Logs on as the guest of this machine and closes the notice that a guest has no bank.
guest_log_on() {
  local logons users notices closes notice="UI: message 该账号属于游客账号"
  logons=$(lines_of "UI: logged on")
  users=$(lines_of "UI: user ")
  notices=$(lines_of "$notice")
  click Guest
  wait_for 30 more_than "$logons" "UI: logged on" || fail "the guest was not logged on"
  wait_for 30 more_than "$users" "UI: user " || fail "no guest figures"
  wait_for 30 more_than "$notices" "$notice" || fail "the guest was not told that the bank is closed to guests"
  closes=$(lines_of "UI: Clicked OK")
  click OK
  wait_for 20 more_than "$closes" "UI: Clicked OK" || fail "the notice did not close"
}

step=logoff
log_off
log_has "UI: logged off" || fail "not logged off"

step=clear
click ClearAccounts
wait_for 20 log_has "UI: message 确定要清除" || fail "no question before clearing the saved accounts"
click OK
wait_for 20 log_has "UI: saved accounts cleared" || fail "the saved accounts were not cleared"

# Guest, another account, the same guest again: each log-on is of its own account, and the
# guest kept on this machine is still the guest after an ordinary account's log-on.
step=guest
guest_log_on
guest=$(user_shown)
[[ $guest == 游客* ]] || fail "the guest is shown as \"$guest\""

step=account
log_off
users=$(lines_of "UI: user ")
log_on demo2 123456
wait_for 30 more_than "$users" "UI: user " || fail "no user figures for demo2"
[[ $(user_shown) == 演示二号 ]] || fail "demo2 is shown as \"$(user_shown)\""

step=guest-again
log_off
guest_log_on
again=$(user_shown)
[[ $again == "$guest" ]] || fail "the guest came back as \"$again\", not \"$guest\""

step=close
"$probe" close vmplay || fail "cannot close"
wait_for 20 not_running "$pid" || fail "still running after closing"
wait "$pid"; rc=$?
[[ $rc == 0 ]] || fail "exit code $rc"
if grep -aq "UI event .* failed\|GUI script:\|Script @" "$work/Tarnwick.log"; then
  fail "script errors: $(grep -a "UI event .* failed\|GUI script:\|Script @" "$work/Tarnwick.log" | head -3)"
fi
echo "PASS: $games games, $rooms rooms of the game, ${room_line#*UI: }, bank $bank -> $((bank + 1000)), guest $guest twice"
