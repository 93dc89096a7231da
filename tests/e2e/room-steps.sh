# Steps with the rooms of 斗地主 in the lobby's room list, for the end-to-end scenarios that
# drive the default interface: sourced after ui-input.sh (and what it needs) is.

# Logs on as demo1 and lists the rooms of 斗地主, the first one chosen.
log_on_to_the_rooms() {
  step=logon
  log_on demo1 123456
  wait_for 30 log_has "UI: place game10 " || fail "the game 10 is not shown in the tree"
  click game10
  wait_for 30 log_has "UI: rooms of 斗地主" || fail "the game's rooms were not listed"
  choose_first_room
}
# Chooses the first room of the list shown (斗地主练习房, 10/1).
choose_first_room() {
  local left top right bottom
  read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  [[ -n $left ]] || fail "no place of the room list"
  xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
  sleep 0.3
}
# 进入房间 for the chosen room; waits for its entry's progress with 取消.
enter_room() {
  local shown entries
  shown=$(lines_of "UI: place ProgressCancel ")
  entries=$(lines_of "Room host: EnterGameRoom ")
  click Enter
  wait_for 20 more_than "$entries" "Room host: EnterGameRoom " || fail "the room was not entered"
  wait_for 20 more_than "$shown" "UI: place ProgressCancel " || fail "the room's progress shows no 取消"
}
