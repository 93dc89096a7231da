# Synthetic input for the end-to-end scenarios that drive the default interface: sourced
# after `work` (the run's folder, with Tarnwick.log), `frame` (the frame's X window),
# `wait_for` and `fail` are defined. The interface writes where its controls are
# ("UI: place NAME l t r b", frame pixels) and which edit box took the keyboard
# ("UI: focus NAME") when TARNWICK_UI_TRACE=1.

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
# The edit box that took the keyboard last.
focused() { [[ $(grep -a "UI: focus " "$work/Tarnwick.log" | tail -1 | awk '{ print $NF }') == "$1" ]]; }
# Clicks an edit box, waits until it has the keyboard, then types.
type_into() {
  click "$1"
  wait_for 20 focused "$1" || fail "$1 did not take the keyboard"
  xdotool type --delay 40 "$2"
}
# Waits for the log-on screen, then logs on with `account` and `password`.
log_on() {
  wait_for 90 grep -aqF "UI: place Login" "$work/Tarnwick.log" || fail "no log-on screen"
  frame=$(xdotool search --class vmplay | head -1)
  [[ -n $frame ]] || fail "no frame window"
  type_into Account "$1"
  type_into Password "$2"
  click Login
  wait_for 30 grep -aqF "UI: logged on" "$work/Tarnwick.log" || fail "not logged on as $1"
}
