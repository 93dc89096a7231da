#!/usr/bin/env bash
# A room's entry and its game as they go wrong, end to end: the real window under X against
# the simulated platform, driven with synthetic mouse and keyboard input (xdotool). Each
# scenario runs in a program folder of its own, with a platform and a fault script of its
# own:
#
#   room-failures.sh <scenario> <program folder of the build> <PlatformServer>
#
#   escape_on_every_road        while a room connects, whatever the user did meanwhile (the
#                               bank opened and closed with Escape, a click in the lobby chat,
#                               进入房间 again, the room's 快速开始 under the pointer, its
#                               drop-down closed with Escape), Escape ends the entry; after a
#                               room whose drop-down was closed with Escape is left, Escape
#                               closes the bank
#   kept_room_beside_an_entry   a match room kept beside a silent entry: the match room's
#                               server closes its connection, and the entry keeps its progress,
#                               its 取消 and Escape
#   entry_cut_before_its_reply  a first entry and a reconnect whose server closes the
#                               connection before the log-on reply: a note each, and the room
#                               entered again logs on
#   game_killed_mid_game        the game killed while the user sits at its table: a note in
#                               the room
#
# Screenshots of what each scenario shows are left in $TARNWICK_SHOTS when it is set. A
# failed step leaves a screenshot and the logs in the scenario's folder, which is then kept.
set -uo pipefail
scenario=$1 bin=$2 server=$3

. "$(dirname "$0")/run-folder.sh" "room-$scenario" "$bin"
shot_prefix="$scenario-"
. "$(dirname "$0")/poll.sh"
. "$(dirname "$0")/ui-input.sh"
. "$(dirname "$0")/room-steps.sh"
. "$(dirname "$0")/restartable-server.sh"

export TARNWICK_UI_TRACE=1 TARNWICK_TEST_GAME_SCRIPT="announce" TARNWICK_TEST_GAME_LOG="$work/game.log"
export SDL_AUDIODRIVER=dummy

# Starts the platform with the fault rules given (one a line; further arguments go to the
# server), then the program, logs on as demo1 and lists the rooms of 斗地主 with its first
# room chosen.
start_and_list_rooms() {
  step=server
  printf '%s\n' "$1" >"$work/faults.txt"
  shift
  start_first_server --faults "$work/faults.txt" "$@" || fail "the simulated server did not start: $(cat "$work/server.out")"
  step=launch
  start_program
  log_on_to_the_rooms
}
# Escape, and the entry under way ends: cancelled by the user, the progress gone.
escape_ends_the_entry() {
  local cancelled stopped
  cancelled=$(lines_of "cancelled by the user")
  stopped=$(lines_of "UI: progress stopped")
  xdotool key Escape
  wait_for 20 more_than "$cancelled" "cancelled by the user" || fail "Escape did not end the entry ($1)"
  wait_for 20 more_than "$stopped" "UI: progress stopped" || fail "the progress stayed ($1)"
}
# The bank opened, then closed with Escape; the entry under way (if any) goes on.
bank_opened_and_escaped() {
  local opened closed cancelled
  opened=$(lines_of "UI: panel Bank open")
  closed=$(lines_of "UI: panel Bank closed")
  cancelled=$(lines_of "cancelled by the user")
  click OpenBank
  wait_for 20 more_than "$opened" "UI: panel Bank open" || fail "the bank did not open"
  xdotool key Escape
  wait_for 20 more_than "$closed" "UI: panel Bank closed" || fail "Escape did not close the bank"
  more_than "$cancelled" "cancelled by the user" && fail "the Escape that closed the bank ended the entry"
  return 0
}
# The room's 快速开始 drop-down (the strip at the button's right edge) opened, then closed
# with Escape.
quick_start_menu_escaped() {
  local menus left top right bottom
  read -r left top right bottom < <(grep -a "UI: place QuickStart " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [[ -n $left ]] || fail "no place of 快速开始"
  menus=$(lines_of "UI: place QuickStartMenu")
  xdotool mousemove --window "$frame" $((right - 8)) $(((top + bottom) / 2)) click 1
  wait_for 20 more_than "$menus" "UI: place QuickStartMenu" || fail "the drop-down of 快速开始 did not open"
  sleep 0.5
  shot quick-start-menu
  xdotool key Escape
  sleep 1
}
# Waits for the room's screen (its tables, and 快速开始 laid over its place).
room_screen_shown() {
  wait_for 30 more_than "$1" "UI: room shown " || fail "the room's screen did not come"
  wait_for 20 log_has "UI: place QuickStart " || fail "no place of 快速开始"
  sleep 1
}
# Escape ends an entry whose room's screen shows, and the lobby's screen comes back (the
# next click on 进入房间 must find it, not the room's screen going).
escape_ends_the_shown_entry() {
  local lobbies
  lobbies=$(lines_of "UI: lobby shown")
  escape_ends_the_entry "$1"
  wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby's screen did not come back ($1)"
}

# ---- scenarios ----

escape_on_every_road() {
  # Three entries never answered, two whose log-on never ends (the tables come, 11/102 does
  # not), then every one answered.
  start_and_list_rooms $'11/2 silent times=3\n11/2 sub 999 reply=11/102 times=2'

  step=bank
  enter_room
  bank_opened_and_escaped
  escape_ends_the_entry "after the bank"

  step=chat
  enter_room
  take_keyboard ChatInput
  shot chat-click
  escape_ends_the_entry "after a click in the lobby chat"

  step=enter-again
  enter_room
  click Enter
  sleep 0.5
  escape_ends_the_entry "after 进入房间 again"

  step=quick-start-under-the-pointer
  local shown left top right bottom
  shown=$(lines_of "UI: room shown ")
  enter_room
  room_screen_shown "$shown"
  read -r left top right bottom < <(grep -a "UI: place QuickStart " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  xdotool mousemove --window "$frame" $(((left + right) / 2 - 8)) $(((top + bottom) / 2))
  sleep 0.5
  shot quick-start-under-the-pointer
  escape_ends_the_shown_entry "with 快速开始 under the pointer"

  step=quick-start-menu
  local cancelled
  shown=$(lines_of "UI: room shown ")
  enter_room
  room_screen_shown "$shown"
  cancelled=$(lines_of "cancelled by the user")
  quick_start_menu_escaped
  more_than "$cancelled" "cancelled by the user" && fail "the Escape that closed the drop-down ended the entry"
  escape_ends_the_shown_entry "after the drop-down of 快速开始"

  # A room entered and logged on; its drop-down closed with Escape; the room left: Escape
  # closes the bank, twice.
  step=room-left
  local logged lobbies
  logged=$(lines_of "UI: room logged on")
  enter_room
  wait_for 30 more_than "$logged" "UI: room logged on" || fail "the room did not open"
  sleep 1
  quick_start_menu_escaped
  lobbies=$(lines_of "UI: lobby shown")
  click LeaveRoom
  wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the room was not left"
  sleep 0.5
  bank_opened_and_escaped
  bank_opened_and_escaped
  shot bank-after-the-room
}

kept_room_beside_an_entry() {
  # A match room without a match (its match number 0) stays open beside another room. Its
  # log-on is answered, the next room's is not; the match room's server closes the
  # connection when the user applies for its match.
  cp "$work/ServerData/gamelist.txt" "$work/gamelist.txt"
  printf 'room\t10\t0\t0\tM\t9\t斗地主全天赛\t0\t00:00\t23:59\t全天开赛\t没有场次的比赛房\n' >>"$work/gamelist.txt"
  start_and_list_rooms $'11/2 delay 0 times=1\n11/2 silent times=1\n17/102 close times=1' --game-list "$work/gamelist.txt"

  step=match
  wait_for 20 log_has "UI: place matches " || fail "the matches are not shown"
  open_branch matches 0
  wait_for 20 log_has "UI: place matchgroup10 " || fail "the matches of the game 10 are not shown"
  open_branch matchgroup10 1
  wait_for 20 log_has "UI: place match0 " || fail "the match room 0 is not shown"
  local chosen
  for chosen in 1 2 3; do
    double_click match0
    wait_for 5 log_has "Room host: EnterGameRoom 10 0" && break
  done
  wait_for 30 log_has "UI: room logged on" || fail "the match room did not open"
  wait_for 20 log_has "UI: place MatchApply " || fail "the match room shows no match panel"

  step=entry
  local lobbies stopped cancelled
  lobbies=$(lines_of "UI: lobby shown")
  click LobbyTab
  wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby did not come back"
  choose_first_room
  enter_room
  log_has "Room host: EnterGameRoom 10 1" || fail "not the room 10/1"
  wait_for 10 log_has "Room 10/1: entry 1 begins" || fail "the room's entry did not begin"
  [[ -z $(grep -a "UI: room closed " "$work/Tarnwick.log") ]] || fail "the match room was left for the other room"

  step=kept-room-closed
  stopped=$(lines_of "UI: progress stopped")
  local shown asked
  shown=$(lines_of "UI: room shown ")
  click RoomTab1
  wait_for 20 more_than "$shown" "UI: room shown " || fail "the match room did not come forward"
  asked=$(lines_of "UI: message 与游戏服务器的连接已经中断")
  click MatchApply
  wait_for 20 more_than "$asked" "UI: message 与游戏服务器的连接已经中断" || fail "the match room's loss was not asked about"
  shot kept-room-question
  xdotool key Escape
  wait_for 20 log_has "UI: room kept " || fail "the match room was not kept"
  sleep 1
  (($(lines_of "UI: progress stopped") == stopped)) || fail "the match room's loss stopped the other entry's progress"
  shot entry-beside-the-kept-room
  escape_ends_the_entry "beside the kept room"
  log_has "Room 10/1: entry 1 cancelled by the user" || fail "not the entry of 10/1 was ended"
}

entry_cut_before_its_reply() {
  # The first log-on is cut; the next answered; a chat line then closes the room's
  # connection; its reconnect's log-on is cut; then every log-on is answered.
  start_and_list_rooms $'11/2 close times=1\n11/2 delay 0 times=1\n12/200 close times=1\n11/2 close times=1'
  local question="UI: message 与游戏服务器的连接已经中断"
  local note="UI: message 房间服务器断开了连接，请稍后再试，或进入其他房间。"
  local reconnect_note="UI: message 与房间服务器的连接未能恢复（房间服务器断开了连接），请重新进入房间。"

  step=first-entry-cut
  local closed logged
  enter_room
  wait_for 20 log_has "$note" || fail "no note when the first entry was cut"
  log_has "$question" && fail "a question about a room the user never saw"
  wait_for 10 log_has "UI: progress stopped" || fail "the progress stayed"
  shot first-entry-cut
  closed=$(lines_of "UI: message closed")
  click OK
  wait_for 20 more_than "$closed" "UI: message closed" || fail "the note did not close"

  step=entered-again
  logged=$(lines_of "UI: room logged on")
  enter_room
  wait_for 30 more_than "$logged" "UI: room logged on" || fail "the room entered again did not open"

  step=connection-lost
  local said="the last line"
  type_into RoomChatInput "$said"
  click RoomSend
  wait_for 20 log_has "$question" || fail "the lost connection was not asked about"
  xdotool key Escape
  wait_for 20 log_has "UI: room kept " || fail "the room was not kept"

  step=reconnect-cut
  local lobbies reconnects
  lobbies=$(lines_of "UI: lobby shown")
  click LobbyTab
  wait_for 20 more_than "$lobbies" "UI: lobby shown" || fail "the lobby did not come back"
  choose_first_room
  reconnects=$(lines_of "UI: room reconnecting ")
  closed=$(lines_of "UI: room closed ")
  click Enter
  wait_for 20 more_than "$reconnects" "UI: room reconnecting " || fail "entering the kept room did not connect it again"
  wait_for 20 log_has "$reconnect_note" || fail "no note when the reconnect was cut"
  wait_for 20 more_than "$closed" "UI: room closed " || fail "the room was not left"
  shot reconnect-cut
  closed=$(lines_of "UI: message closed")
  click OK
  wait_for 20 more_than "$closed" "UI: message closed" || fail "the note did not close"

  step=entered-after-the-reconnect
  logged=$(lines_of "UI: room logged on")
  enter_room
  wait_for 30 more_than "$logged" "UI: room logged on" || fail "the room entered after the cut reconnect did not open"
  shot entered-again
}

game_killed_mid_game() {
  start_and_list_rooms ''
  step=room
  enter_room
  wait_for 30 log_has "UI: room logged on" || fail "the room did not open"
  wait_for 20 log_has "UI: place seat0.0 " || fail "no seats are shown"
  sleep 0.5
  step=seat
  click seat0.0
  wait_for 20 log_has "UI: seat 0.0 演示一号" || fail "the user did not sit down"
  wait_for 20 log_has "was started (process " || fail "the game did not start"
  local game
  game=$(grep -a "the game program .* was started (process " "$work/Tarnwick.log" | tail -1 | sed -n 's/.*(process \([0-9]*\)).*/\1/p')
  [[ -n $game ]] || fail "the game's process is not in the log"
  wait_for 20 grep -saq "^recv 4/1" "$work/game.log" || fail "the game was not told its room"
  step=killed
  kill -KILL "$game" || fail "the game $game could not be killed"
  wait_for 20 log_has "UI: room chat 游戏程序意外退出，你已离开游戏桌。" || fail "the user was not told that the game died"
  wait_for 20 log_has "UI: stood up 0.0" || fail "the user stayed at the table"
  shot game-killed
}

case $scenario in
escape_on_every_road | kept_room_beside_an_entry | entry_cut_before_its_reply | game_killed_mid_game) "$scenario" ;;
*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac
echo "PASS: $scenario"
