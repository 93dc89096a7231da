# Synthetic input for the end-to-end scenarios that drive the default interface: sourced
# after `work` (the run's folder, with Tarnwick.log), `frame` (the frame's X window),
# poll.sh and `fail` are defined. The interface writes where its controls are
# ("UI: place NAME l t r b", frame pixels) and which edit box took or lost the keyboard
# ("UI: focus NAME", "UI: blur NAME") when TARNWICK_UI_TRACE=1.

# The centre of a control from its last place line.
centre() {
  grep -a "UI: place $1 " "$work/Tarnwick.log" | tail -1 |
    awk '{ printf "%d %d", ($(NF-3) + $(NF-1)) / 2, ($(NF-2) + $NF) / 2 }'
}
click() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove --window "$frame" $at click 1
}
right_click() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove --window "$frame" $at click 3
}
# Opens a branch of the game tree by its expander (`level`: how deep the branch lies).
open_branch() {
  local left top bottom
  read -r left top bottom < <(grep -a "UI: place $1 " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $NF }')
  [[ -n $left ]] || fail "no place of $1"
  xdotool mousemove --window "$frame" $((left + 7 + 20 * $2)) $(((top + bottom) / 2)) click 1
}
# Two clicks close together (1 ms apart, so that one frame mostly handles both): a slow
# frame may still see them apart (the GUI counts a double click by the time between
# handling them), so callers try again when nothing came.
double_click() {
  local at
  at=$(centre "$1")
  [[ -n $at ]] || fail "no place of $1"
  xdotool mousemove --window "$frame" $at click --repeat 2 --delay 1 1
}
# How many times the edit box took the keyboard.
focus_lines() { grep -ac -- "UI: focus $1\$" "$work/Tarnwick.log" 2>/dev/null; }
focused_since() { (($(focus_lines "$1") > $2)); }
# Whether the edit box has the keyboard: its last focus or blur line is a focus line.
has_keyboard() {
  [[ $(grep -a -- "UI: \(focus\|blur\) $1\$" "$work/Tarnwick.log" 2>/dev/null | tail -1) == *"UI: focus $1" ]]
}
# Clicks an edit box and waits until it has the keyboard. A box that lost the keyboard (to
# a notice, say) tells so in the log; its focus line from before does not count, only a
# fresh one written after this click: typing that starts before the click is handled loses
# its first characters.
take_keyboard() {
  local had= before
  has_keyboard "$1" && had=1
  before=$(focus_lines "$1")
  click "$1"
  [[ -n $had ]] || wait_for 20 focused_since "$1" "$before" || fail "$1 did not take the keyboard"
}
# Types into an edit box, after what it holds.
type_into() {
  take_keyboard "$1"
  xdotool type --delay 40 "$2"
}
# Empties an edit box, then types into it.
retype_into() {
  take_keyboard "$1"
  xdotool key End key --repeat 40 --delay 10 BackSpace
  xdotool type --delay 40 "$2"
}
# Whether "记住密码" is ticked: the box tells each change in the log; no line yet is the
# card's first state, unticked.
remember_ticked() { [[ $(grep -a "UI: 记住密码 " "$work/Tarnwick.log" 2>/dev/null | tail -1) == *"记住密码 ticked" ]]; }
remember_unticked() { ! remember_ticked; }
# Makes "记住密码" ticked or unticked (a click when it is not so already).
set_remember() {
  remember_$1 && return
  click Remember
  wait_for 10 remember_$1 || fail "记住密码 did not become $1"
}
# Waits for the log-on screen, then logs on with `account` and `password` (what the boxes
# held, a saved account say, is replaced); with a third word "remember" "记住密码" is ticked
# first, with "forget" unticked (else it stays as the card shows it). With two programs
# running, `client_pid` names the one whose frame is meant.
log_on() {
  local logons
  wait_for 90 grep -aqF "UI: place Login" "$work/Tarnwick.log" || fail "no log-on screen"
  frame=$(xdotool search --all --onlyvisible ${client_pid:+--pid "$client_pid"} --class vmplay | head -1)
  [[ -n $frame ]] || fail "no frame window"
  logons=$(lines_of "UI: logged on")
  retype_into Account "$1"
  retype_into Password "$2"
  case ${3:-} in
  remember) set_remember ticked ;;
  forget) set_remember unticked ;;
  esac
  click Login
  wait_for 30 more_than "$logons" "UI: logged on" || fail "not logged on as $1"
}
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
# Types a new account into the registration card shown: account, nickname, password and its
# confirmation, Tab between the fields (the caller submits).
type_registration() {
  local field
  take_keyboard Account
  xdotool type --delay 40 "$1"
  for field in "$2" "$3" "$3"; do
    xdotool key Tab
    xdotool type --delay 40 "$field"
  done
}
