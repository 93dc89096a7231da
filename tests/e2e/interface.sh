#!/usr/bin/env bash
# The default interface end to end: the real window under X against the simulated platform
# server, driven with synthetic mouse and keyboard input (xdotool). It logs on with a demo
# account, sees the game list, opens a game's rooms, then another game's, enters a match,
# enters a room of the game with a second user at a plain client (room_peer), opens the
# room's menus and dialogs as a user does (quick start's drop-down and the seat search, a
# locked table's password, a private chat, whispers from the room's chat, right clicks, the
# options), sits, chats with the second user, stands up and leaves; then deposits into
# the bank, sends a chat line (and lines past the chats' limits), previews skins in 设置 and
# restores the saved one, loses the lobby connection with a spin of the wheel and
# regains it, spins the wheel, logs off, clears the saved accounts and switches accounts: a
# guest, another demo account, then the same guest again; last the game master opens the
# room's command panel, and each account's files are its own.
#
#   interface.sh <program folder of the build> <PlatformServer> <x11probe> <room_peer>
#
# The interface writes what it shows and where its controls are to the log ("UI: ...",
# TARNWICK_UI_TRACE=1); every step waits for its line with a generous deadline. A failed
# step leaves a screenshot and the logs in the test's folder, which is then kept.
set -uo pipefail
bin=$1 server=$2 probe=$3 peer=$4

. "$(dirname "$0")/run-folder.sh" interface "$bin"

# Gives each keysym (U followed by the code point) a key of its own for the rest of the run.
# xdotool types a character missing from the keyboard by mapping a key for that one press
# and restoring the map at once, which a loaded program may read too late (a lost character).
own_keys() {
  local spare
  spare=($(xmodmap -pke | awk 'NF == 3 { print $2 }' | tail -n $#))
  ((${#spare[@]} == $#)) || fail "no free keys for $*"
  local i
  for ((i = 0; i < $#; i++)); do
    xmodmap -e "keycode ${spare[i]} = ${@:i+1:1}"
  done
  sleep 0.5
}

. "$(dirname "$0")/poll.sh"

. "$(dirname "$0")/ui-input.sh"
# The bank figure of the last "UI: user ..." line, without commas.
bank_figure() {
  grep -a "UI: user " "$work/Tarnwick.log" | tail -1 | sed -n 's/.* bank \([0-9,]*\) .*/\1/p' | tr -d ,
}

# ---- typing past an edit box's limit (run in the room's chat and the lobby's chat) ----
# A line of 131 characters, each ten of them numbered ("r1:000000001|000000002|..."): its
# first 120 tell how far it was taken.
long_line() { printf '%s:' "$1"; printf '%09d|' $(seq 1 13); }
limit_noted() { more_than "$1" "UI: input limit 120"; }
# Types a line past the 120 characters of the box `$1` (which has the keyboard) and presses
# Return: the note "最多可输入 120 个字" shows, the box keeps the keyboard, and `$2` (a command
# given the line's first 120 characters) tells that they went out. Then a short line typed
# without a click, and Return, goes out too.
type_past_the_limit() {
  local box=$1 arrived=$2 round=$3 line notes blurs
  line=$(long_line "r$round")
  notes=$(lines_of "UI: input limit 120")
  blurs=$(lines_of "UI: blur $box")
  xdotool type --delay 15 "$line"
  wait_for 10 limit_noted "$notes" || fail "typing past the limit of $box brought no note"
  sleep 0.3
  screens_at "limit-$box-$round"
  (($(lines_of "UI: blur $box") == blurs)) || fail "the note took the keyboard from $box"
  has_keyboard "$box" || fail "$box lost the keyboard"
  xdotool key Return
  wait_for 20 "$arrived" "${line:0:120}" || fail "Return in $box did not send the line's first 120 characters"
  sleep 1.2  # the lobby takes one request a second
  xdotool type --delay 15 "and more $round"
  xdotool key Return
  wait_for 20 "$arrived" "and more $round" || fail "a line typed after the note did not go out of $box"
  (($(lines_of "UI: blur $box") == blurs)) || fail "$box lost the keyboard while the user typed"
}
# ---- end: typing past an edit box's limit ----

# Every game is installed as the build installs it: the simulated game program under the
# game's process name ("LandVD" for 斗地主) with its ".ver". Sitting down starts it; here it
# shows no window and writes what it gets to game.log.
[[ -x $work/LandVD && -f $work/LandVD.ver ]] || { echo "the game of 斗地主 is not installed in $bin" >&2; exit 1; }
export TARNWICK_TEST_GAME_LOG="$work/game.log" TARNWICK_TEST_GAME_SCRIPT="announce"
export TARNWICK_UI_TRACE=1

# The simulated platform on ports the system chose, with the program's demo data.
step=server
# The lobby server closes the connection instead of answering the first spin of the wheel.
printf '31/10 close times=1\n' >"$work/faults.txt"
. "$(dirname "$0")/restartable-server.sh"
start_first_server --faults "$work/faults.txt" || fail "the simulated server did not start: $(cat "$work/server.out")"

step=launch
start_program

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
# (A double click on "进入房间": the room's screen that comes under the pointer, with "快速开始"
# where "进入房间" was, takes no click of it.)
double_click Enter
wait_for 30 more_than "$tables" "UI: room tables " || fail "the ordinary room's tables were not shown"
room_line=$(grep -a "UI: room tables " "$work/Tarnwick.log" | tail -1)
wait_for 20 log_has "UI: place seat0.0 " || fail "no seats are shown"
sleep 1
log_has "UI: Clicked QuickStart" && fail "the second click on 进入房间 started a game"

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

# ==== the room's dialogs, opened as a user opens them ==========================================
# The room's dialogs and quick start's button are windows of the program; they write where
# their controls are in screen pixels ("UI: place DIALOG.ID l t r b"), and the simulated server
# writes the bytes of each short request it gets ("asks 12/202 (60 bytes) : 80 F0 ...").
click_screen() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove $at click 1
}
right_click_screen() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove $at click 3
}
# Waits until the dialog `$1` shows once more than `$2` times, with its places told.
# Opens the second user's menu by a right click on the seat.
open_second_users_menu() {
  local menus
  menus=$(lines_of "UI: menu for 演示二号")
  right_click seat1.0
  wait_for 20 more_than "$menus" "UI: menu for 演示二号" || fail "no menu for the second user"
}
dialog_shown() {
  wait_for 20 more_than "$2" "UI: dialog $1 shown" || fail "the dialog $1 did not open"
  wait_for 20 log_has "UI: place $1." || fail "no places of the dialog $1"
  sleep 0.4
}
# The logs of the server, and of the one started again on its ports, in that order.
server_log() { cat "$work"/server.log "$work"/server2.log 2>/dev/null; }
server_lines() { server_log | grep -ac -- "$1"; }
server_more() { (($(server_lines "$2") > $1)); }
# The bytes of the last request `$1` ("12/202") at the server.
request_bytes() { server_log | grep -a "asks $1 " | tail -1 | sed -n 's/.* : //p'; }
# Program text (GBK) of UTF-8 text, as the server writes it.
gbk_hex() { printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d '\n' | sed 's/^ *//' | tr a-f A-F; }
# Seat requests come at most one every two seconds.
seat_pause() { sleep 2.2; }

# Quick start's drop-down button (the program's own, over its place in the room's bar): the
# strip drops "加入游戏" and "查找座位"; the latter opens the find-seat dialog.
step=drop-down
shown=$(lines_of "UI: dialog FindSeat shown")
click QuickMenu
wait_for 20 log_has "UI: place QuickStartMenu1120 " || fail "quick start's menu did not drop"
sleep 0.5
screens_at room-drop-down
click_screen QuickStartMenu1120
dialog_shown FindSeat "$shown"

# The find-seat dialog: a table with a player and a free chair; the screen marks the seat
# found, and "坐下" sits the user there.
step=find-seat
click_screen FindSeat.1101
click_screen FindSeat.1
wait_for 20 log_has "UI: seat found " || fail "the seat found is not shown on the screen"
found=$(grep -a "UI: seat found " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*seat found \([0-9]*\.[0-9]*\).*/\1/p')
sleep 0.5
screens_at room-find-seat
click_screen FindSeat.1103
wait_for 20 log_has "UI: seat $found 演示一号" || fail "the user did not sit at the seat found ($found)"
xdotool key Escape
wait_for 20 log_has "UI: dialog FindSeat closed" || fail "Escape did not close the find-seat dialog"

# A free seat at a locked table (the demo room locks table 11): the room's own password
# dialog takes the password typed and hands it to the room, which refuses a wrong one and asks
# again (joining with the right password: issue 40's part of the run).
step=password
seat_pause
shown=$(lines_of "UI: dialog TablePassword shown")
click seat10.1
wait_for 20 log_has "UI: table password 10" || fail "a locked table's password was not asked"
dialog_shown TablePassword "$shown"
click_screen TablePassword.1107
# ---- a character GBK cannot hold ----
# Typed into the one-line box, it is refused with the chat's notice; the box keeps the text.
own_keys U1F600
refusal="UI: notice 消息中有无法发送的字符（U+1F600）"
refusals=$(lines_of "$refusal")
notices_closed=$(lines_of "UI: notice closed")
xdotool type --delay 40 "x😀y"
xdotool key Return
wait_for 20 more_than "$refusals" "$refusal" || fail "a character GBK cannot hold was not refused in the table password"
sleep 0.5
screens_at room-password-refused
wait_for 20 more_than "$notices_closed" "UI: notice closed" || fail "the notice did not close by itself"
click_screen TablePassword.1107
xdotool key End key --repeat 6 --delay 10 BackSpace
# ---- end of a character GBK cannot hold ----
xdotool type --delay 40 1234
screens_at room-password
shown=$(lines_of "UI: dialog TablePassword shown")
refused=$(lines_of "UI: table password says 桌子密码错误")
xdotool key Return
# The reason stands in the password box that opens again.
wait_for 20 more_than "$refused" "UI: table password says 桌子密码错误" || fail "the password typed did not reach the room"
dialog_shown TablePassword "$shown"
screens_at room-password-reason
log_has "UI: seat 10.1 演示一号" && fail "a wrong password seated the user"
gone=$(lines_of "UI: dialog TablePassword closed")
click_screen TablePassword.2
wait_for 20 more_than "$gone" "UI: dialog TablePassword closed" || fail "the password dialog did not close"
seat_pause
# ==== end of the room's dialogs (first part) ===================================================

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
log_has "UI: menu default Menu1324 in Tarnwick-Bold" || fail "the menu's default item, the private chat, is not bold"
sleep 0.5
screens_at room-user-menu
click Menu1325
wait_for 20 log_has "UI: menu chose 拷贝昵称" || fail "the menu's item was not chosen"

# ---- the keyboard: Escape closes a pop-up menu ----
step=menu-escape
menus=$(lines_of "UI: menu for 演示二号")
menus_closed=$(lines_of "UI: menu closed")
right_click seat1.0
wait_for 20 more_than "$menus" "UI: menu for 演示二号" || fail "no menu for the second user"
sleep 0.3
xdotool key Escape
wait_for 20 more_than "$menus_closed" "UI: menu closed" || fail "Escape did not close the menu"
# ---- end: Escape closes a pop-up menu ----

# ==== the room's dialogs: private chat, whispers, right clicks, options ========================
# The private chat from the user menu: a line typed (Chinese too), sent with Ctrl+Return,
# reaches the second user as a private message (12/201).
step=private-chat
open_second_users_menu
shown=$(lines_of "UI: dialog Whisper shown")
click Menu1324
dialog_shown Whisper "$shown"
own_keys U79C1 U804A  # 私聊
click_screen Whisper.1021
sleep 1  # the click gives the input the keyboard before the first character comes
xdotool type --delay 40 "私聊 hello"
xdotool key ctrl+Return
wait_for 20 peer_has "^whisper 10001 私聊 hello\$" || fail "the second user did not get the private line: $(tail -3 "$work/room-peer.log")"
sleep 0.5
screens_at room-whisper
gone=$(lines_of "UI: dialog Whisper closed")
click_screen Whisper.1028
wait_for 20 more_than "$gone" "UI: dialog Whisper closed" || fail "the private chat did not close"

# ---- the private chat reopened ----
# Opened again from the user menu, the chat shows its earlier line and has the keyboard in
# its input: typed without a click, the line reaches the second user.
step=private-chat-again
open_second_users_menu
shown=$(lines_of "UI: dialog Whisper shown")
click Menu1324
dialog_shown Whisper "$shown"
xdotool type --delay 40 "typed again"
xdotool key ctrl+Return
wait_for 20 peer_has "^whisper 10001 typed again\$" || fail "a line typed into the reopened private chat did not arrive: $(tail -3 "$work/room-peer.log")"
sleep 0.5
screens_at room-whisper-again
# ---- tooltips beside a private chat kept open ----
# While the chat has the keyboard no tooltip of the frame shows; once the user turns to the
# frame (a click there; the window manager hands the frame the keyboard, which Xvfb has none
# to do), the frame's tooltips are back beside the open chat; the chat given the keyboard
# again takes them away, twice over.
step=private-chat-tooltips
# The last tooltip the GUI showed ("" when it is gone).
tooltip_now() { grep -a "UI: tooltip " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*UI: tooltip //p' | sed 's/^gone$//'; }
no_tooltip() { [[ -z $(tooltip_now) ]]; }
# Moves the pointer off a control and back onto it.
onto_again() {
  local x y
  read -r x y < <(centre "$1")
  xdotool mousemove --window "$frame" "$x" $((y + 60))
  sleep 0.3
  xdotool mousemove --window "$frame" "$x" "$y"
}
chat_window=$(for w in $(xdotool search --pid "$pid" --onlyvisible --name .); do
  [[ $(xdotool getwindowname "$w") == *"演示二号 ]"* ]] && echo "$w"; done | head -1)
[[ -n $chat_window ]] || fail "no window of the private chat"
speaker_tip="UI: tooltip 小喇叭和大喇叭"
for round in 1 2; do
  tips=$(lines_of "$speaker_tip")
  onto_again Speaker
  sleep 2
  (($(lines_of "$speaker_tip") == tips)) || fail "喇叭's tooltip shows while the private chat has the keyboard"
  xdotool windowfocus --sync "$frame"
  take_keyboard RoomChatInput
  onto_again Speaker
  wait_for 10 more_than "$tips" "$speaker_tip" || fail "no tooltip beside the private chat once the frame has the keyboard"
  sleep 0.5
  screens_at "room-whisper-beside-tooltip-$round"
  click_screen Whisper.1021
  xdotool windowfocus --sync "$chat_window"
  wait_for 10 no_tooltip || fail "the tooltip stayed when the private chat took the keyboard back"
done
# ---- end: tooltips beside a private chat ----
gone=$(lines_of "UI: dialog Whisper closed")
click_screen Whisper.1028
wait_for 20 more_than "$gone" "UI: dialog Whisper closed" || fail "the private chat did not close"
# ---- end of the private chat reopened ----

# A line typed in the room's chat reaches the second user.
step=room-chat
said="hello from the room"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 peer_has "^chat 10001 $said\$" || fail "the second user did not get the line: $(tail -3 "$work/room-peer.log")"
wait_for 20 log_has "UI: room chat 演示一号：$said" || fail "the own line is not shown in the room's chat"
sleep 0.5
screens_at room-chat

# ---- the room's chat past its limit ----
# Twice a line past the limit and Return, each followed by a short line: the second user
# gets the first 120 characters of each long line, and each short line.
step=room-chat-limit
room_said() { grep -aqxF "chat 10001 $1" "$work/room-peer.log" 2>/dev/null; }
take_keyboard RoomChatInput
for round in 1 2; do
  type_past_the_limit RoomChatInput room_said "$round"
done
# ---- end: the room's chat past its limit ----

# ---- the room's bar and the keyboard ----
# 喇叭 drops its menu below itself and leaves the keyboard in the chat; Escape closes the menu
# and Return after it opens nothing (the button clicked has no keyboard, no mark, and the
# room's screen no default button). Its tooltip is gone while the menu is open and does not
# come back after it until the pointer moves on the button again.
step=speaker
# Whether a tooltip showed since a line (tooltip_now: above).
tip_since() {
  awk -v marker="$1" -v tip="UI: tooltip $2" 'index($0, marker) { on = 1; found = 0; next }
    on && index($0, tip) { found = 1 } END { exit !found }' "$work/Tarnwick.log"
}
# Moves the pointer within a control by a pixel or two (the pointer "moves again" there).
wiggle() {
  local x y
  read -r x y < <(centre "$1")
  xdotool mousemove --window "$frame" $((x + 2)) "$y"
  sleep 0.2
  xdotool mousemove --window "$frame" "$x" "$y"
}
take_keyboard RoomChatInput
read -r x y < <(centre Speaker)
xdotool mousemove --window "$frame" "$x" $((y + 60))
sleep 0.3
hovered=$(lines_of "UI: tooltip 小喇叭和大喇叭")
xdotool mousemove --window "$frame" "$x" "$y"
wait_for 10 more_than "$hovered" "UI: tooltip 小喇叭和大喇叭" || fail "喇叭 shows no tooltip"
for round in 1 2; do
  opened=$(lines_of "UI: speaker menu at")
  click Speaker
  wait_for 20 more_than "$opened" "UI: speaker menu at" || fail "the speaker menu did not open"
  read -r menu_x menu_y < <(grep -a "UI: speaker menu at" "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-1), $NF }')
  read -r left top right bottom < <(grep -a "UI: place Speaker " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  ((menu_x == X + left && menu_y == Y + bottom)) ||
    fail "the speaker menu is at $menu_x $menu_y, not below its button ($((X + left)) $((Y + bottom)))"
  wiggle Speaker
  sleep 2
  [[ -z $(tooltip_now) ]] || fail "a tooltip shows with the speaker menu open: $(tooltip_now)"
  screens_at "room-speaker-menu-$round"
  closed=$(lines_of "UI: speaker menu closed")
  xdotool key Escape
  wait_for 20 more_than "$closed" "UI: speaker menu closed" || fail "Escape did not close the speaker menu"
  marker="UI: speaker menu closed"
  xdotool key Return
  sleep 0.5
  xdotool key Return
  sleep 1.5
  (($(lines_of "UI: speaker menu at") == opened + 1)) || fail "Return opened the speaker menu again"
  tip_since "$marker" "小喇叭和大喇叭" && fail "喇叭's tooltip came back after its menu while the pointer rested"
  screens_at "room-speaker-closed-$round"
  has_keyboard RoomChatInput || fail "the click on 喇叭 took the keyboard from the room's chat"
  # The pointer off the button and back: its tooltip again (a click put it away till then).
  read -r x y < <(centre Speaker)
  xdotool mousemove --window "$frame" "$x" $((y + 60))
  sleep 0.3
  xdotool mousemove --window "$frame" "$x" "$y"
  wait_for 10 tip_since "$marker" "小喇叭和大喇叭" || fail "喇叭's tooltip did not come back when the pointer came onto it again"
done
# ---- end: the room's bar and the keyboard ----

# A whisper from the room's chat: the user chosen in the list, the box ticked; the line goes
# to that user only (12/200 with the target) and shows as said to that user.
step=whisper
# The list's scroll bar: a click on its track below the thumb pages down.
read -r _ _ list_right list_bottom < <(grep -a "UI: place RoomUsers " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
page_down() { xdotool mousemove --window "$frame" $((list_right - 8)) $((list_bottom - 30)) click --repeat "$1" --delay 150 1; }
# The second user has the least gold: the list sorted by gold shows that row only scrolled.
# The wheel over the list scrolls it down to that row, and back up.
wheel_over_list() { xdotool mousemove --window "$frame" $((list_right - 60)) $((list_bottom - 30)) click --repeat "$2" --delay 60 "$1"; }
rows=$(lines_of "UI: place UserRow.演示二号 ")
wheel_over_list 5 40
wait_for 20 more_than "$rows" "UI: place UserRow.演示二号 " || fail "the wheel did not scroll the user list down"
wheel_over_list 4 40
sleep 0.6
rows=$(lines_of "UI: place UserRow.演示二号 ")
page_down 3
wait_for 20 more_than "$rows" "UI: place UserRow.演示二号 " || fail "the second user's row did not come into sight"
sleep 0.6
click UserRow.演示二号
wait_for 20 log_has "UI: room user chosen 演示二号" || fail "the second user was not chosen"
click Whisper
said="whisper from the list"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 peer_has "^chat 10001 to 10002 $said\$" || fail "the whisper did not reach the second user: $(tail -3 "$work/room-peer.log")"
wait_for 20 log_has "UI: room chat 你对[演示二号]说：$said" || fail "the whisper is not shown as said to the user"
sleep 0.5
screens_at room-whisper-box
# "与 [ 演示二号 ] 交谈" of the user menu: the room's chat whispers to that user.
open_second_users_menu
click Menu1326
wait_for 20 log_has "UI: room chat partner 演示二号" || fail "the chat partner was not set"
said="and with the partner"
type_into RoomChatInput "$said"
click RoomSend
wait_for 20 peer_has "^chat 10001 to 10002 $said\$" || fail "the line to the chat partner did not arrive"
open_second_users_menu
click Menu1327
wait_for 20 log_has "UI: room chat partner none" || fail "the chat partner was not ended"
click Whisper

# Right clicks: a user seated before this user entered, one seated after (above), and a row
# of the list after it was scrolled.
step=right-clicks
early=$(awk -v tables="${room_line#*UI: }" 'index($0, tables) { on = 1; next }
  on && /UI: room logged on/ { exit }
  on && /UI: seat ([0-9]|1[01])\.[0-9] / { print $(NF-1), $NF; exit }' "$work/Tarnwick.log")
read -r early_seat early_name <<<"$early"
[[ -n $early_seat ]] || fail "no user was seated on the first page before the log-on ended"
menus=$(lines_of "UI: menu for $early_name")
right_click "seat$early_seat"
wait_for 20 more_than "$menus" "UI: menu for $early_name" || fail "no menu for $early_name, seated before the user came"
click Menu1325
# A row in sight of the list, still scrolled down: the last one told.
last_row=$(grep -a "UI: place UserRow." "$work/Tarnwick.log" | tail -1 | sed -n 's/.*UI: place UserRow\.\([^ ]*\) .*/\1/p')
menus=$(lines_of "UI: menu for $last_row")
right_click "UserRow.$last_row"
wait_for 20 more_than "$menus" "UI: menu for $last_row" || fail "no menu for $last_row, a row of the scrolled list"
screens_at room-scrolled-menu
click Menu1325

# The room's options from "设置": a rule changed on the table rule page goes out as the seat
# rules (12/202); opened again, the dialog shows what was stored: OK sends the same rules.
step=options
# 设置's tooltip stays away while the options are open, though the pointer moves on 设置.
options_tip_gone() {
  wiggle RoomOptions
  sleep 2
  tip_since "UI: dialog Options shown" "系统配置和桌子规则" && fail "设置's tooltip shows beside the open options"
  [[ -z $(tooltip_now) ]] || fail "a tooltip shows beside the open options: $(tooltip_now)"
}
shown=$(lines_of "UI: dialog Options shown")
click RoomOptions
dialog_shown Options "$shown"
options_tip_gone
screens_at room-options-system
click_screen Options.9001
wait_for 20 log_has "UI: place Options.1068 " || fail "the table rule page did not show"
sleep 0.3
click_screen Options.1067
click_screen Options.1068
xdotool key ctrl+a
xdotool type --delay 40 55.5
screens_at room-options-rules
rules=$(server_lines "asks 12/202 ")
click_screen Options.1
wait_for 20 server_more "$rules" "asks 12/202 " || fail "the seat rules were not sent"
first_rules=$(request_bytes 12/202)
[[ $first_rules == "80 F0 FA 02 00 00 00 00 AE 15 "* ]] || fail "the seat rules do not carry the win rate 55.5 %: $first_rules"
read -ra rule_bytes <<<"$first_rules"
((${#rule_bytes[@]} == 60)) && [[ ${rule_bytes[55]} == 01 ]] || fail "the seat rules do not limit the win rate: $first_rules"
shown=$(lines_of "UI: dialog Options shown")
click RoomOptions
dialog_shown Options "$shown"
options_tip_gone
screens_at room-options-again-no-tip
rules=$(server_lines "asks 12/202 ")
click_screen Options.1
wait_for 20 server_more "$rules" "asks 12/202 " || fail "the seat rules were not sent again"
[[ $(request_bytes 12/202) == "$first_rules" ]] || fail "the options did not show what was stored: $(request_bytes 12/202)"
# The limit is taken off again: the later steps sit at tables with players of any win rate.
shown=$(lines_of "UI: dialog Options shown")
click RoomOptions
dialog_shown Options "$shown"
click_screen Options.9001
sleep 0.5
click_screen Options.1067
rules=$(server_lines "asks 12/202 ")
click_screen Options.1
wait_for 20 server_more "$rules" "asks 12/202 " || fail "the seat rules were not sent without the limit"
read -ra rule_bytes <<<"$(request_bytes 12/202)"
[[ ${rule_bytes[55]} == 00 ]] || fail "the win-rate limit stayed: ${rule_bytes[*]}"

# ---- characters GBK cannot hold in the one-line inputs ----
# "x😀y" typed as the options' table password or the name to find is refused with the
# chat's notice: no seat rules go out with "x??y", and nothing is searched.
step=non-gbk
refusal="UI: notice 消息中有无法发送的字符（U+1F600）"
shown=$(lines_of "UI: dialog Options shown")
click RoomOptions
dialog_shown Options "$shown"
click_screen Options.9001
wait_for 20 log_has "UI: place Options.1001 " || fail "the table rule page did not show its password"
sleep 0.3
click_screen Options.1001
rules=$(server_lines "asks 12/202 ")
refusals=$(lines_of "$refusal")
notices_closed=$(lines_of "UI: notice closed")
xdotool type --delay 40 "x😀y"
click_screen Options.1
wait_for 20 more_than "$refusals" "$refusal" || fail "the options' table password took a character GBK cannot hold"
sleep 0.5
screens_at room-options-refused
wait_for 20 more_than "$notices_closed" "UI: notice closed" || fail "the notice did not close by itself"
gone=$(lines_of "UI: dialog Options closed")
click_screen Options.2
wait_for 20 more_than "$gone" "UI: dialog Options closed" || fail "the options did not close"
(($(server_lines "asks 12/202 ") == rules)) || fail "seat rules went out with the refused password: $(request_bytes 12/202)"
# The find-user dialog, from the second user's menu.
open_second_users_menu
shown=$(lines_of "UI: dialog FindUser shown")
click Menu1330
dialog_shown FindUser "$shown"
click_screen FindUser.1018
refusals=$(lines_of "$refusal")
notices_closed=$(lines_of "UI: notice closed")
xdotool type --delay 40 "x😀y"
xdotool key Return
wait_for 20 more_than "$refusals" "$refusal" || fail "the find-user name took a character GBK cannot hold"
sleep 0.5
screens_at room-find-user-refused
wait_for 20 more_than "$notices_closed" "UI: notice closed" || fail "the notice did not close by itself"
gone=$(lines_of "UI: dialog FindUser closed")
click_screen FindUser.1018
xdotool key Escape
wait_for 20 more_than "$gone" "UI: dialog FindUser closed" || fail "Escape did not close the find-user dialog"
# ---- end of characters GBK cannot hold ----
# ==== end of the room's dialogs (second part) ==================================================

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

# --- locked table, double click, a taken seat, the window manager's close (rooms-ui-2) ---
# The locked table (11): a wrong password is refused by the room itself and asked again; the
# demo's password (8888) seats the user there. Standing up again frees it.
step=locked-table
sleep 2  # past the room's two seconds between seat requests
# The dialog's box has the keyboard from the start, and again after a wrong password: both
# passwords are typed without a click.
asks=$(lines_of "UI: dialog TablePassword shown")
wrong="UI: table password says 桌子密码错误，请重新输入！"
wrongs=$(lines_of "$wrong")
click seat10.1
wait_for 20 more_than "$asks" "UI: dialog TablePassword shown" || fail "the locked table's password was not asked"
sleep 0.5
xdotool type --delay 40 1234
xdotool key Return
wait_for 20 more_than "$wrongs" "$wrong" || fail "a wrong password was not refused"
wait_for 20 more_than "$((asks + 1))" "UI: dialog TablePassword shown" || fail "the password was not asked again"
sleep 0.5
screens_at room-password-wrong
xdotool type --delay 40 8888
xdotool key Return
wait_for 20 log_has "UI: seat 10.1 演示一号" || fail "the demo's password typed after a wrong one did not seat the user (the box lost the keyboard?)"
stood=$(lines_of "UI: stood up 10.1")
sleep 1
click seat10.1
wait_for 20 more_than "$stood" "UI: stood up 10.1" || fail "the user did not stand up from the locked table"

# A double click on a free seat: seated, and still seated after it (the second click is the
# table's double hit, which does nothing).
step=double-click
# A slow frame may part the two clicks (the GUI counts a double click by the time between
# handling them): the second is then a click of its own, which stands the user up; the
# double click is made again, at most three times.
for try in 1 2 3; do
  sleep 2
  seated=$(lines_of "UI: seat 0.0 演示一号")
  stood=$(lines_of "UI: stood up 0.0")
  hits=$(lines_of "UI: double hit seat 0.0")
  double_click seat0.0
  wait_for 20 more_than "$seated" "UI: seat 0.0 演示一号" || fail "a double click on a free seat did not seat the user"
  sleep 1.5
  more_than "$hits" "UI: double hit seat 0.0" && break
  log_has "UI: hit seat 0.0" || fail "no click reached the seat"
  # (the second click may have come before the seat: the user then still sits)
  if ! wait_for 5 more_than "$stood" "UI: stood up 0.0"; then
    sleep 1
    click seat0.0
    wait_for 20 more_than "$stood" "UI: stood up 0.0" || fail "the user did not stand up"
  fi
  echo "(the double click was handled as two clicks; again)" >&2
done
more_than "$hits" "UI: double hit seat 0.0" || fail "the second click was not taken for the double click"
more_than "$stood" "UI: stood up 0.0" && fail "a double click on a free seat stood the user up again"
# The own seat's tooltip says how to stand up (the pointer comes onto the seat again: a
# press puts a tooltip away until then).
read -r x y < <(centre seat0.0)
xdotool mousemove --window "$frame" "$x" $((y + 80))
sleep 0.5
xdotool mousemove --window "$frame" "$x" "$y"
sleep 2
screens_at room-double-click-seated

# A click on a taken seat tells whose it is.
hints=$(lines_of "UI: room hint 第 2 桌 1号位已有玩家：演示二号")
click seat1.0
wait_for 20 more_than "$hints" "UI: room hint 第 2 桌 1号位已有玩家：演示二号" || fail "a click on a taken seat told nothing"
sleep 0.3
screens_at room-taken-seat

# The window manager closes the lobby while the game runs: the same question first; no
# keeps the lobby, the room and the game.
step=wm-close
# (every game the lobby started has had its handshake, 4/1; all but the last have ended)
game_runs() { (($(grep -ac "^recv 4/1" "$work/game.log") > $(grep -ac "^exit " "$work/game.log"))); }
wait_for 30 game_runs || fail "the game did not start after the double click"
exits=$(grep -ac "^exit " "$work/game.log")
asked=$(lines_of "UI: message 您正在【斗地主】房间游戏中")
"$probe" close vmplay || fail "cannot ask to close"
wait_for 20 more_than "$asked" "UI: message 您正在【斗地主】房间游戏中" || fail "closing by the window manager with a game running was not asked"
wait_for 20 log_has "UI: place Cancel " || fail "no question box"
screens_at wm-close-question
click Cancel
sleep 1
kill -0 "$pid" 2>/dev/null || fail "the lobby closed though the user said no"
more_than "$closed" "UI: room closed " && fail "the room was left though the user said no"
(($(grep -ac "^exit " "$work/game.log") == exits)) || fail "the game ended though the user said no"
stood=$(lines_of "UI: stood up 0.0")
click seat0.0
wait_for 20 more_than "$stood" "UI: stood up 0.0" || fail "the user did not stand up"
game_exits_since() { (($(grep -ac "^exit " "$work/game.log") > $1)); }
wait_for 20 game_exits_since "$exits" || fail "the game did not end when the user stood up"
# --- end of rooms-ui-2's room steps ---

asked=$(lines_of "UI: message 您正在【斗地主】房间游戏中")
click LeaveRoom
wait_for 20 more_than "$closed" "UI: room closed " || fail "the room was not left"
wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby did not come back after the room"
((  $(lines_of "UI: message 您正在【斗地主】房间游戏中") == asked )) || fail "leaving after standing up was asked"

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
# ---- a question over an open dialog ----
# The room's options (a modal dialog) are open when the server stops: they step aside for
# the question, which the user answers in the frame; then they come back.
shown=$(lines_of "UI: dialog Options shown")
click RoomOptions
dialog_shown Options "$shown"
aside=$(lines_of "UI: dialog Options aside")
back=$(lines_of "UI: dialog Options back")
# ---- end of a question over an open dialog ----
kill "$server_pid"
wait_for 20 not_running "$server_pid" || fail "the server did not stop"
wait_for 20 log_has "UI: room offline " || fail "the room did not say that it lost its server"
wait_for 20 more_than "$asked" "$question" || fail "the lost connection was not asked about"
wait_for 20 more_than "$aside" "UI: dialog Options aside" || fail "the open options stayed over the question"
sleep 0.5
screens_at room-offline-question
# Answered by the keyboard, which the box took from the options: Escape is its 取消.
xdotool key Escape
wait_for 20 log_has "UI: room kept " || fail "the room was not kept"
wait_for 20 more_than "$back" "UI: dialog Options back" || fail "the options did not come back after the question"
sleep 0.5
screens_at room-offline-options-back
gone=$(lines_of "UI: dialog Options closed")
click_screen Options.2
wait_for 20 more_than "$gone" "UI: dialog Options closed" || fail "the options did not close"
# The lobby's connection fails too: the room's question told that outage, so the lobby's
# notice of it ("服务器拒绝了连接") is not shown after the answer.
lobby_outage_handled() { log_has "UI: message told already 服务器拒绝了连接" || log_has "UI: message withdrawn 服务器拒绝了连接"; }
wait_for 30 lobby_outage_handled || fail "the lobby's lost connection was not heard of"
told_after_kept() {
  awk 'index($0, "UI: room kept ") { on = 1; next } on && index($0, "UI: message 服务器拒绝了连接") { found = 1 } END { exit !found }' \
    "$work/Tarnwick.log"
}
told_after_kept && fail "the lobby's outage was told again after the room's question was answered"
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

# ---- the question left up while the room comes back ----
# The server starts again while the question is up: the room connects again by itself and
# the question, whose cause has gone, goes unanswered (its yes would close a working room).
step=server-up
regained=$(lines_of "UI: room regained ")
withdrawn=$(lines_of "UI: message withdrawn 与游戏服务器的连接已经中断")
start_server "$logon_port" "$lobby_port" "$room_base" server2 --faults "$work/faults.txt" || fail "the second server did not start: $(cat "$work/server2.out")"
wait_for 60 more_than "$regained" "UI: room regained " || fail "the room did not connect again: $(grep -a 'Connect Game Server\|UI: room' "$work/Tarnwick.log" | tail -5)"
wait_for 20 more_than "$withdrawn" "UI: message withdrawn 与游戏服务器的连接已经中断" || fail "the question stayed up after the room came back"
(( $(lines_of "$question") == asked + 1 )) || fail "the question was asked more than once"
more_than "$kept" "UI: room closed " && fail "the room was closed though it came back"
told_after_kept && fail "a notice of the lobby's outage was shown after the room's question"
sleep 0.5
screens_at room-regained-question-gone
# ---- end of the question left up ----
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
# ---- the keyboard in the bank ----
# The amount typed, Tab to the bank password, Return: a withdrawal with that password. The
# server gets the amount and the password's digest (23/2) and pays out: the figure drops.
step=bank-keys
withdraw() {
  retype_into Amount 300
  xdotool key Tab
  xdotool type --delay 40 654321
  sleep 0.3
  screens_at bank-keys
  xdotool key Return
}
withdrawn() { [[ $(bank_figure) == $((bank + 700)) ]]; }
until_done withdraw withdrawn "the withdrawal typed with Tab and Return left the bank at $(bank_figure), not $bank + 700"
# The server paid out, so the request carried the bank password typed after Tab (the server
# compares its digest); its log shows where the digest went, never the digest itself.
digest=$(printf 654321 | md5sum | cut -c1-32)
digest_hex=$(printf '%s' "$digest" | od -An -tx1 | tr -d '\n' | sed 's/^ *//' | tr a-f A-F)
withdrawal=$(request_bytes 23/2)
[[ $withdrawal == "2C 01 00 00 00 00 00 00 "* ]] || fail "the withdrawal did not carry the amount 300: $withdrawal"
[[ $withdrawal == *" 0C 00$(printf ' **%.0s' {1..32}) 00 00 "* ]] || fail "the withdrawal's password is not masked in the server's log: $withdrawal"
server_log | grep -qiF -e "$digest" -e "$digest_hex" && fail "the bank password's digest is in the server's log"
[[ $(grep -a "UI: bank store \|UI: bank withdraw " "$work/Tarnwick.log" | tail -1) == *"UI: bank withdraw 300" ]] ||
  fail "the amount box held more than the amount: $(grep -a 'UI: bank withdraw' "$work/Tarnwick.log" | tail -1)"
# The look tells Return's button: with the keyboard in the bank password, 取出, not 存入.
# (One pixel inside a button's left edge, halfway down, in the dark accent of the look.)
default_in() {
  local left top right bottom x y WINDOW X Y WIDTH HEIGHT SCREEN
  read -r left top right bottom < <(grep -a "UI: place $2 " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [[ -n $left ]] || fail "no place of $2"
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  x=$((X + left + 1)) y=$((Y + (top + bottom) / 2))
  convert "$1" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.b)]" info: | awk '{ exit !($2 - $1 > 80) }'
}
default_in "$work/bank-keys.png" Withdraw || fail "取出 does not show as Return's button with the keyboard in the bank password"
default_in "$work/bank-keys.png" Store && fail "存入 shows as Return's button while Return withdraws"
# ---- end: the keyboard in the bank ----
closes=$(lines_of "UI: panel Bank closed")
click CloseBank
wait_for 20 more_than "$closes" "UI: panel Bank closed" || fail "the bank did not close"

# ---- the bank by keys, opened twice: typed into at once (the second time after a click on
# the amount), Return deposits with 存入 shown as its button, Escape closes the bank ----
step=bank-return
for round in 1 2; do
  opens=$(lines_of "UI: panel Bank open")
  click OpenBank
  wait_for 20 more_than "$opens" "UI: panel Bank open" || fail "the bank did not open again"
  figure=$(bank_figure)
  ((round == 2)) && take_keyboard Amount
  store() {
    xdotool key ctrl+a
    xdotool type --delay 40 100
    sleep 0.3
    screens_at "bank-return-$round"
    xdotool key Return
  }
  stored() { [[ $(bank_figure) == $((figure + 100)) ]]; }
  until_done store stored "Return in the bank's amount left the bank at $(bank_figure), not $figure + 100"
  [[ $(grep -a "UI: bank store \|UI: bank withdraw " "$work/Tarnwick.log" | tail -1) == *"UI: bank store 100" ]] ||
    fail "Return did not deposit what was typed: $(grep -a 'UI: bank store' "$work/Tarnwick.log" | tail -1)"
  default_in "$work/bank-return-$round.png" Store || fail "存入 does not show as Return's button"
  default_in "$work/bank-return-$round.png" Withdraw && fail "取出 shows as Return's button while Return deposits"
  closes=$(lines_of "UI: panel Bank closed")
  xdotool key Escape
  wait_for 20 more_than "$closes" "UI: panel Bank closed" || fail "Escape did not close the bank"
done
# ---- end: the bank by keys ----

step=chat
line="UI: chat 演示一号：hello from the test"
sent=$(lines_of "$line")
say() { type_into ChatInput "hello from the test"; click Send; }
arrived() { more_than "$sent" "$line"; }
until_done say arrived "the chat line did not arrive"

# ---- the lobby's chat past its limit ----
# Its lines come back from the lobby server to every user, the sender too (each spends one of
# demo1's five horns).
step=chat-limit
lobby_said() { log_has "UI: chat 演示一号：$1"; }
sleep 1.2  # the lobby takes one request a second
take_keyboard ChatInput
type_past_the_limit ChatInput lobby_said 1
# ---- end: the lobby's chat past its limit ----

# ---- the skin settings' 恢复 ----
# A skin chosen in 设置 shows over the lobby at once; 恢复 shows the saved look in its place
# (demo1 saved none: the look's own), twice, with another skin each time.
step=skin
# The frame's caption band right of its buttons, where the lobby's background shows.
caption_shot() {
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  import -window root -crop "100x50+$((X + 800))+$((Y + 5))" +repage "$work/caption-$1.png" 2>/dev/null
}
same_shot() { [[ $(compare -metric AE -fuzz 2% "$work/caption-$1.png" "$work/caption-$2.png" null: 2>&1) == 0 ]]; }
opens=$(lines_of "UI: panel Settings open")
click OpenSettings
wait_for 20 more_than "$opens" "UI: panel Settings open" || fail "设置 did not open"
sleep 0.5
caption_shot own
screens_at skin-own
for round in 1 2; do
  skin=$((round + 1))  # 翠绿, then 暮紫
  shown=$(lines_of "UI: skin preview $skin")
  click "Skin$skin"
  wait_for 20 more_than "$shown" "UI: skin preview $skin" || fail "skin $skin was not previewed"
  sleep 0.5
  caption_shot "preview-$round"
  screens_at "skin-preview-$round"
  same_shot own "preview-$round" && fail "skin $skin shows nothing of itself"
  shown=$(lines_of "UI: skin restored")
  click RestoreSkin
  wait_for 20 more_than "$shown" "UI: skin restored" || fail "恢复 did nothing"
  sleep 0.5
  caption_shot "restored-$round"
  screens_at "skin-restored-$round"
  same_shot own "restored-$round" || fail "恢复 left skin $skin on the screen"
done
closes=$(lines_of "UI: panel Settings closed")
xdotool key Escape
wait_for 20 more_than "$closes" "UI: panel Settings closed" || fail "Escape did not close 设置"
# ---- end: the skin settings' 恢复 ----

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
# No password stays in the log-on box after a log-off without "记住密码".
password_box() { grep -a "UI: password box " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*UI: password box //p'; }
[[ $(password_box) == empty ]] || fail "the password stayed in the log-on box after logging off"
screens_at logged-off

# ==== the account's own folder ================================================================
# demo1's private-chat log and seat rules are in demo1's folder, written by the log-off.
step=own-folder
users_dir="$work/home/Documents/vmplay/Users"
[[ -f $users_dir/demo1/Whisper/演示二号.txt ]] || fail "no private-chat log in demo1's folder: $(find "$users_dir" | head)"
grep -aq "私聊 hello" "$users_dir/demo1/Whisper/演示二号.txt" || fail "the private line is not in demo1's log"
grep -aq "^WinRate=5550" "$users_dir/demo1/GameOption.ini" || fail "demo1's seat rules were not kept: $(cat "$users_dir/demo1/GameOption.ini")"
[[ -e $users_dir/GameOption.ini || -e $users_dir/Whisper ]] && fail "files outside the accounts' folders: $(ls "$users_dir")"
# ==== end of the account's own folder =========================================================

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
log_on demo2 123456 remember
wait_for 30 more_than "$users" "UI: user " || fail "no user figures for demo2"
[[ $(user_shown) == 演示二号 ]] || fail "demo2 is shown as \"$(user_shown)\""

step=guest-again
log_off
# With "记住密码" ticked the box keeps the account's password.
[[ $(password_box) == filled ]] || fail "the remembered password was not in the log-on box after logging off"
screens_at logged-off-remembered
guest_log_on
again=$(user_shown)
[[ $again == "$guest" ]] || fail "the guest came back as \"$again\", not \"$guest\""

# ==== the keyboard: boxes, the registration card, a wrong password ==============
# The log-off question answered by keys: Escape keeps the lobby, Return logs off. A new
# account registered with Tab between the fields and Return (the server registers it and the
# lobby logs it on); logged off, a wrong password: the notice closes with Return and the
# right password typed at once (the password box has the keyboard, its text selected) logs on.
step=box-keys
# Whether a button shows the keyboard's mark in a screenshot: the accent's blue two or three
# pixels inside its left edge, halfway down.
marked_in() {
  local left top right bottom x y WINDOW X Y WIDTH HEIGHT SCREEN
  read -r left top right bottom < <(grep -a "UI: place $2 " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [[ -n $left ]] || fail "no place of $2"
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  y=$((Y + (top + bottom) / 2))
  for x in $((X + left + 2)) $((X + left + 3)); do
    convert "$1" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.b)]" info: |
      awk '{ exit !($2 - $1 > 80) }' && return 0
  done
  return 1
}
asked=$(lines_of "UI: message 确定要注销")
screens=$(lines_of "UI: logon screen shown")
click LogOff
wait_for 20 more_than "$asked" "UI: message 确定要注销" || fail "no question before logging off"
sleep 0.5
screens_at box-keys
marked_in "$work/box-keys.png" OK && fail "确定 shows the keyboard's mark before any Tab"
# Tab moves the keyboard to 取消, which shows the mark.
xdotool key Tab
sleep 0.5
screens_at box-keys-mark
marked_in "$work/box-keys-mark.png" Cancel || fail "取消 shows no mark after Tab moved the keyboard to it"
marked_in "$work/box-keys-mark.png" OK && fail "确定 keeps a mark after Tab left it"
closed=$(lines_of "UI: message closed")
xdotool key Escape
wait_for 20 more_than "$closed" "UI: message closed" || fail "Escape did not answer the question"
sleep 1
more_than "$screens" "UI: logon screen shown" && fail "Escape logged off"
asked=$(lines_of "UI: message 确定要注销")
click LogOff
wait_for 20 more_than "$asked" "UI: message 确定要注销" || fail "no question before logging off"
sleep 0.3
xdotool key Return
wait_for 30 more_than "$screens" "UI: logon screen shown" || fail "Return did not log off"

# ---- a tooltip after a box ----
# 清除记录's question answered by Escape while the pointer rests on the button: its tooltip
# does not come back (the box gone, the GUI finds the button under the pointer again) until
# the pointer moves on the button again. Twice.
step=box-tooltip
clear_tip="清除本机保存的帐号和密码"
wait_for 20 log_has "UI: place ClearAccounts " || fail "no 清除记录 on the log-on card"
cleared=$(lines_of "UI: saved accounts cleared")
for round in 1 2; do
  tips=$(lines_of "UI: tooltip $clear_tip")
  onto_again ClearAccounts
  wait_for 10 more_than "$tips" "UI: tooltip $clear_tip" || fail "清除记录 shows no tooltip"
  asked=$(lines_of "UI: message 确定要清除")
  closed=$(lines_of "UI: message closed")
  xdotool click 1
  wait_for 20 more_than "$asked" "UI: message 确定要清除" || fail "no question before clearing the saved accounts"
  sleep 0.5
  xdotool key Escape
  wait_for 20 more_than "$closed" "UI: message closed" || fail "Escape did not answer the question"
  sleep 2
  tip_since "UI: message closed" "$clear_tip" && fail "清除记录's tooltip came back after its question while the pointer rested"
  screens_at "box-tooltip-$round"
  wiggle ClearAccounts
  wait_for 10 tip_since "UI: message closed" "$clear_tip" || fail "清除记录's tooltip did not come back when the pointer moved on it"
done
more_than "$cleared" "UI: saved accounts cleared" && fail "Escape on the question cleared the saved accounts"

step=register-keys
wait_for 20 log_has "UI: place Register " || fail "no 注册 on the log-on screen"
# The card opens with the keyboard in its account box (so again after Escape took it back to
# the log-on card): what is typed at once goes there.
for round in 1 2; do
  focused=$(focus_lines Account)
  shown=$(lines_of "UI: place Submit ")
  click Register
  wait_for 20 more_than "$shown" "UI: place Submit " || fail "the registration card did not show"
  wait_for 20 focused_since Account "$focused" || fail "the registration card opened without the keyboard in its account box"
  ((round == 2)) && break
  cards=$(lines_of "UI: place Login ")
  xdotool key Escape
  wait_for 20 more_than "$cards" "UI: place Login " || fail "Escape did not bring the log-on card back"
done
registered=$(server_lines "  registered ")
logons=$(lines_of "UI: logged on")
xdotool type --delay 40 keys01
for field in kbuser pass01 pass01; do
  xdotool key Tab
  xdotool type --delay 40 "$field"
done
sleep 0.3
screens_at register-keys
xdotool key Return
wait_for 30 server_more "$registered" "  registered " || fail "the registration typed with Tab and Return did not reach the server"
wait_for 30 more_than "$logons" "UI: logged on" || fail "the new account was not logged on"
wait_for 20 log_has "UI: user kbuser " || fail "the new account's nickname is not kbuser: $(user_shown)"

step=wrong-password
log_off
logons=$(lines_of "UI: logged on")
notices=$(lines_of "UI: message 密码错误")
retype_into Account keys01
retype_into Password wrong1
xdotool key Return
wait_for 30 more_than "$notices" "UI: message 密码错误" || fail "a wrong password was not refused"
sleep 0.5
screens_at wrong-password
xdotool key Return
wait_for 20 has_keyboard Password || fail "the password box did not get the keyboard back"
xdotool type --delay 40 pass01
xdotool key Return
wait_for 30 more_than "$logons" "UI: logged on" || fail "the right password typed after a wrong one did not log on"
shown_as_kbuser() { [[ $(user_shown) == kbuser ]]; }
wait_for 20 shown_as_kbuser || fail "logged on as $(user_shown), not kbuser"
# ==== end of the keyboard =====================================================================

# ==== the room's dialogs: a game master ========================================================
# The game master enters the room, opens "游戏房间配置..." from the menu of its own row and
# sends a room setting from the command panel (15/7). demo1's files stay as they were.
step=game-master
log_off
log_on gm 123456
listed=$(lines_of "UI: rooms of 斗地主")
click game10
wait_for 20 more_than "$listed" "UI: rooms of 斗地主" || fail "the game's rooms were not listed for the game master"
read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
tables=$(lines_of "UI: room tables ")
rows=$(lines_of "UI: place UserRow.游戏管理员 ")
xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
click Enter
wait_for 30 more_than "$tables" "UI: room tables " || fail "the game master's room was not shown"
wait_for 20 more_than "$rows" "UI: place UserRow.游戏管理员 " || fail "no row of the game master"
sleep 0.5
menus=$(lines_of "UI: menu for 游戏管理员")
right_click UserRow.游戏管理员
wait_for 20 more_than "$menus" "UI: menu for 游戏管理员" || fail "no menu for the game master's own row"
wait_for 20 log_has "UI: place Menu1376 " || fail "the menu has no room settings"
shown=$(lines_of "UI: dialog CommandPanel shown")
click Menu1376
dialog_shown CommandPanel "$shown"
screens_at room-command-panel
panel=$(server_lines "asks 15/7 ")
click_screen CommandPanel.1088
wait_for 20 server_more "$panel" "asks 15/7 " || fail "the command panel sent nothing"
[[ $(request_bytes 15/7) == "01 00" ]] || fail "the command panel's request: $(request_bytes 15/7)"

# ---- the administrator dialogs on another user: find user, system message, warning, rights,
# the private chat's font. Each opens from the user menu of a user's row, its buttons are
# clicked, and its request is checked at the server with what it shows in the room.
step=admin-dialogs
other=$(grep -a "UI: place UserRow\." "$work/Tarnwick.log" | sed -n 's/.*UI: place UserRow\.\([^ ]*\) .*/\1/p' | grep -v '^游戏管理员$' | tail -1)
[[ -n $other ]] || fail "no other user's row in the game master's room"
# Opens the menu of the other user's row and chooses item $1; the dialog $2 shows.
open_from_menu() {
  local menus shown
  menus=$(lines_of "UI: menu for $other")
  shown=$(lines_of "UI: dialog $2 shown")
  right_click "UserRow.$other"
  wait_for 20 more_than "$menus" "UI: menu for $other" || fail "no menu for $other"
  wait_for 20 log_has "UI: place Menu$1 " || fail "the menu has no item $1"
  sleep 0.3
  click "Menu$1"
  dialog_shown "$2" "$shown"
}
open_from_menu 1330 FindUser
click_screen FindUser.1018
sleep 0.5
xdotool type --delay 40 "$other"
xdotool key Return
sleep 0.5
screens_at room-find-user
closed=$(lines_of "UI: dialog FindUser closed")
xdotool key Escape
wait_for 20 more_than "$closed" "UI: dialog FindUser closed" || fail "the find-user dialog did not close"

open_from_menu 1375 SystemMessage
click_screen SystemMessage.1082
sleep 0.5
xdotool type --delay 40 "room notice"
click_screen SystemMessage.1080
sleep 0.3
screens_at room-system-message
asked=$(server_lines "asks 15/2 ")
click_screen SystemMessage.1
wait_for 20 server_more "$asked" "asks 15/2 " || fail "the system message sent nothing"
[[ $(request_bytes 15/2) == "0C 00 00 01 72 6F 6F 6D 20 6E 6F 74 69 63 65 00" ]] || fail "the system message's request: $(request_bytes 15/2)"
wait_for 20 log_has "UI: room chat room notice" || fail "the system message is not shown in the room"
closed=$(lines_of "UI: dialog SystemMessage closed")
click_screen SystemMessage.2
wait_for 20 more_than "$closed" "UI: dialog SystemMessage closed" || fail "the system message dialog did not close"

open_from_menu 1377 SendWarning
# (the warning opens with the keyboard in its text: typed at once)
xdotool type --delay 40 "a"
xdotool key Return
xdotool type --delay 40 "b"
screens_at room-warning
asked=$(server_lines "asks 15/1 ")
click_screen SendWarning.1
wait_for 20 server_more "$asked" "asks 15/1 " || fail "the warning sent nothing"
[[ $(request_bytes 15/1) == *" 05 00 61 0D 0A 62 00 00 00" ]] || fail "the warning's request: $(request_bytes 15/1)"
wait_for 20 log_has "UI: room chat 警告已经发送给 [ $other ]" || fail "the warning's receipt is not shown"
closed=$(lines_of "UI: dialog SendWarning closed")
click_screen SendWarning.2
wait_for 20 more_than "$closed" "UI: dialog SendWarning closed" || fail "the warning dialog did not close"
# Opened again (its 取消 had the keyboard last): the keyboard is in the text once more.
open_from_menu 1377 SendWarning
xdotool type --delay 40 "c"
screens_at room-warning-again
asked=$(server_lines "asks 15/1 ")
click_screen SendWarning.1
wait_for 20 server_more "$asked" "asks 15/1 " || fail "the warning opened again sent nothing"
[[ $(request_bytes 15/1) == *" 02 00 63 00 00 00" ]] || fail "the warning opened again did not take what was typed at once: $(request_bytes 15/1)"
# ---- the warning by keys ----
# Tab leaves the text (typing no tab) for 预览, then 发送, which shows the keyboard's mark and
# Return's look; Return sends. The text has Return for its new lines: no button shows as
# Return's while the keyboard is there.
step=warning-keys
# Whether a dialog's button (a place in screen pixels) shows the default look (its edge) or
# the keyboard's mark (three pixels in) in a screenshot: the dark or the bright blue there.
dialog_button_shows() {
  local left top right bottom x y
  read -r left top right bottom < <(grep -a "UI: place $2 " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [[ -n $left ]] || fail "no place of $2"
  x=$((left + $3)) y=$(((top + bottom) / 2))
  convert "$1" -format "%[fx:int(255*p{$x,$y}.r)] %[fx:int(255*p{$x,$y}.b)]" info: | awk '{ exit !($2 - $1 > 80) }'
}
default_shown() { dialog_button_shows "$1" "$2" 1; }
mark_shown() { dialog_button_shows "$1" "$2" 3; }
click_screen SendWarning.1076
sleep 0.5
xdotool type --delay 40 "d"
sleep 0.3
screens_at room-warning-text
default_shown "$work/room-warning-text.png" SendWarning.1 && fail "发送 shows as Return's while the keyboard is in the text"
xdotool key Tab
sleep 0.2
xdotool key Tab
sleep 0.5
screens_at room-warning-tabbed
mark_shown "$work/room-warning-tabbed.png" SendWarning.1 || fail "发送 shows no mark after Tab brought the keyboard to it"
default_shown "$work/room-warning-tabbed.png" SendWarning.1 || fail "发送 does not show as Return's button"
default_shown "$work/room-warning-tabbed.png" SendWarning.1075 && fail "预览 shows as Return's button"
asked=$(server_lines "asks 15/1 ")
xdotool key Return
wait_for 20 server_more "$asked" "asks 15/1 " || fail "Return on 发送 sent nothing"
[[ $(request_bytes 15/1) == *" 02 00 64 00 00 00" ]] || fail "the warning sent by keys: $(request_bytes 15/1) (a tab typed into it?)"
# ---- end: the warning by keys ----
closed=$(lines_of "UI: dialog SendWarning closed")
click_screen SendWarning.2
wait_for 20 more_than "$closed" "UI: dialog SendWarning closed" || fail "the warning dialog did not close"

open_from_menu 1374 UserRight
screens_at room-user-right
closed=$(lines_of "UI: dialog UserRight closed")
click_screen UserRight.1
wait_for 20 more_than "$closed" "UI: dialog UserRight closed" || fail "the rights dialog's OK did not close it"

# The private chat's font: red chosen by keys in the colour list goes out with the text.
open_from_menu 1324 Whisper
shown=$(lines_of "UI: dialog Font shown")
click_screen Whisper.1118
dialog_shown Font "$shown"
click_screen Font.1411
sleep 0.3
xdotool key Escape
for _ in 1 2 3 4 5 6 7 8 9; do xdotool key Down; done
sleep 0.3
screens_at room-font
click_screen Font.1
sleep 0.5
click_screen Whisper.1021
sleep 0.5
xdotool type --delay 40 "red"
sleep 0.3
screens_at room-whisper-red-typed
asked=$(server_lines "asks 12/201 ")
xdotool key ctrl+Return
wait_for 20 server_more "$asked" "asks 12/201 " || fail "the private line was not sent"
[[ $(request_bytes 12/201) == "FF 00 00 00 "* ]] || fail "the private line's colour: $(request_bytes 12/201)"
click_screen Whisper.1028
# ---- end of the administrator dialogs
closed=$(lines_of "UI: room closed ")
click LeaveRoom
wait_for 20 more_than "$closed" "UI: room closed " || fail "the game master's room was not left"
log_off
# (The game master's own private chat above keeps its own log; demo1's is not among them.)
[[ -e $users_dir/gm/Whisper/演示二号.txt ]] && fail "the game master has demo1's private-chat logs"
[[ -f $users_dir/gm/Whisper/$other.txt ]] || fail "the game master's private chat with $other was not kept in its folder"
grep -aq "^WinRate=5550" "$users_dir/gm/GameOption.ini" 2>/dev/null && fail "the game master has demo1's seat rules"
grep -aq "^WinRate=5550" "$users_dir/demo1/GameOption.ini" || fail "demo1's seat rules were lost"
# ==== end of the game master ==================================================================

step=close
"$probe" close vmplay || fail "cannot close"
wait_for 20 not_running "$pid" || fail "still running after closing"
wait "$pid"; rc=$?
[[ $rc == 0 ]] || fail "exit code $rc"
if grep -aq "UI event .* failed\|GUI script:\|Script @" "$work/Tarnwick.log"; then
  fail "script errors: $(grep -a "UI event .* failed\|GUI script:\|Script @" "$work/Tarnwick.log" | head -3)"
fi
# ==== log-on mends: the progress's Cancel; 清除记录, then a start with no saved account ==========
# The lobby starts again against a log-on server that takes the request and never answers:
# the progress pop-up's Cancel brings the log-on card back and the connection is closed.
# Then 清除记录, and the next start offers no account: "Users.dat" and the key store hold
# no account and no password cipher.
step=cancel-logon
start_again() {
  mv "$work/Tarnwick.log" "$work/Tarnwick-$1.log"
  (cd / && exec "$work/Tarnwick" >>"$work/stdout.txt" 2>>"$work/stderr.txt") &
  pid=$!
  pids+=("$pid")
  wait_for 90 log_has "UI: logon account " || fail "no log-on screen after the start"
  frame=$(xdotool search --class vmplay | head -1)
}
close_lobby() {
  "$probe" close vmplay || fail "cannot close"
  wait_for 20 not_running "$pid" || fail "still running after closing"
}
# A password remembered.
start_again before-remember
log_on demo2 123456 remember
log_off
close_lobby
users_dat="$work/home/Documents/vmplay/Users/Users.dat"
cipher=$(dd if="$users_dat" bs=1 skip=176 count=1024 2>/dev/null | tr -d '\0')
[[ -n $cipher ]] || fail "no password was remembered before 清除记录"
python3 -u -c '
import socket, threading
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(8); print(s.getsockname()[1])
def hold(c):
    while c.recv(4096): pass
    print("closed")
while True:
    c = s.accept()[0]; print("taken"); threading.Thread(target=hold, args=(c,), daemon=True).start()
' >"$work/silent.out" 2>&1 &
pids+=($!)
wait_for 10 test -s "$work/silent.out" || fail "the silent log-on server did not start"
sed -i "0,/^ServerPort=.*/s//ServerPort=$(head -1 "$work/silent.out")/" "$work/GameClient.INI"
start_again before-cancel
log_has "UI: logon account demo2" || fail "the remembered account was not offered before 清除记录"
retype_into Account demo1
retype_into Password 123456
click Login
wait_for 30 log_has "UI: progress 正在验证用户登录信息" || fail "the request did not go out"
wait_for 10 log_has "UI: place ProgressCancel " || fail "the progress offers no Cancel"
screens_at progress-cancel
screens=$(lines_of "UI: logon screen shown")
click ProgressCancel
wait_for 20 more_than "$screens" "UI: logon screen shown" || fail "Cancel did not bring the log-on card back"
log_has "UI: progress stopped" || fail "the progress stayed up after Cancel"
wait_for 20 grep -q '^closed' "$work/silent.out" || fail "the connection stayed open after Cancel"
screens_at cancelled
# Escape during the log-on is the progress's 取消 too, and again at the next log-on.
step=cancel-logon-escape
silent_closes() { (($(grep -c '^closed' "$work/silent.out") > $1)); }
for round in 1 2; do
  progresses=$(lines_of "UI: progress 正在验证用户登录信息")
  screens=$(lines_of "UI: logon screen shown")
  closes=$(grep -c '^closed' "$work/silent.out")
  retype_into Password 123456
  click Login
  wait_for 30 more_than "$progresses" "UI: progress 正在验证用户登录信息" || fail "the request did not go out again"
  sleep 0.3
  xdotool key Escape
  wait_for 20 more_than "$screens" "UI: logon screen shown" || fail "Escape did not bring the log-on card back"
  wait_for 20 silent_closes "$closes" || fail "the connection stayed open after Escape"
done
screens_at cancelled-by-escape

step=clear-restart
click ClearAccounts
wait_for 20 log_has "UI: message 确定要清除" || fail "no question before clearing the saved accounts"
click OK
wait_for 20 log_has "UI: saved accounts cleared" || fail "the saved accounts were not cleared"
close_lobby
start_again after-clear
log_has "UI: logon account (none)" || fail "an account was offered after 清除记录: $(grep -a 'UI: logon account' "$work/Tarnwick.log")"
[[ -z $(dd if="$users_dat" bs=1 skip=144 count=1056 2>/dev/null | tr -d '\0') ]] || fail "Users.dat keeps an account or a password"
grep -rqaF -- "$cipher" "$work/home" && fail "the password cipher is still in $(grep -rlaF -- "$cipher" "$work/home")"
for account in demo1 demo2 gm; do
  grep -rqaF -- "\"$account\"" "$work/home/config" && fail "$account is still saved in $work/home/config"
done
sleep 1.5
screens_at cleared-restart
close_lobby
# ==== end of the log-on mends =================================================================

echo "PASS: $games games, $rooms rooms of the game, ${room_line#*UI: }, bank $bank -> $((bank + 1000)), guest $guest twice"
