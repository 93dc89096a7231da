#!/usr/bin/env bash
# End-to-end scenarios of Tarnwick, each in a program folder of its own.
#   lobby.sh <scenario> <program folder of the build> <x11probe> [<lobby_peer> <PlatformServer>]
set -uo pipefail
scenario=$1 bin=$2 probe=$3 peer=${4:-} server=${5:-}

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/Tarnwick.log ]] && sed 's/^/  log: /' "$work/Tarnwick.log" >&2
  [[ -s $work/stderr.txt ]] && tail -20 "$work/stderr.txt" | sed 's/^/  stderr: /' >&2
  [[ -n ${report_too:-} && -s $report_too ]] && tail -40 "$report_too" | sed 's/^/  also: /' >&2
  exit 1
}

. "$(dirname "$0")/poll.sh"
running() { kill -0 "$1" 2>/dev/null; }

work=$(mktemp -d /tmp/tarnwick-e2e-XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  [[ -n ${KEEP_E2E:-} ]] || rm -rf "$work"
}
trap cleanup EXIT

cp -r "$bin"/. "$work"/
# The program folder as the build made it: what an earlier run left in it (its logs, a
# crash dump, the files of a kept scenario folder) goes, so that no check below can see
# an earlier run's lines or files before this run's program has written its own.
rm -rf "$work"/*.log "$work"/*.dmp "$work"/Log "$work"/home "$work"/stdout.txt "$work"/stderr.txt \
       "$work"/peer.port "$work"/peer.log "$work"/shot.png
# The user's folders of the run stay inside it.
mkdir -p "$work/home/Documents" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"
# Memory errors stop the program here as everywhere; leaks are checked by the unit tests:
# the GL driver and the engine's plug-ins are unloaded before the leak check runs, and
# what they leave cannot be attributed.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
# The music plays on SDL's silent output.
export SDL_AUDIODRIVER=dummy
launch() {  # starts the copy from another folder; its pid lands in $launched
  (cd / && exec "$work/Tarnwick" "$@" >>"$work/stdout.txt" 2>>"$work/stderr.txt") &
  launched=$!
  pids+=("$launched")
}

# The simulated platform on ports the system chose, its requests in server.log (extra
# arguments go to it), and the program's folder set to log on there.
start_platform() {
  (cd "$work" && exec "$server" --logon-port 0 --lobby-port 0 --log "$work/server.log" "$@" >"$work/server.out" 2>&1) &
  pids+=($!)
  wait_for 30 grep -q '^READY' "$work/server.out" || fail "the simulated server did not start: $(cat "$work/server.out")"
  local logon_port lobby_port
  logon_port=$(sed -n 's/^READY logon=\([0-9]*\).*/\1/p' "$work/server.out")
  lobby_port=$(sed -n 's/^READY.*lobby=\([0-9]*\).*/\1/p' "$work/server.out")
  printf '[GameFrame]\r\nInitMaxWindow=0\r\n%s[LOGON]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n[PROPERTY]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n' \
         "${frame_settings:-}" "$logon_port" "$lobby_port" >"$work/GameClient.INI"
}
# The connections the lobby server took so far.
lobby_connections() { grep -c "^lobby: connection [0-9]* on port" "$work/server.log"; }
# The program's lobby log-on attempts so far (its own log).
lobby_attempts() { grep -ac "正在尝试连接Property Server" "$1/Tarnwick.log"; }
# The lobby log-ons (27/2) the lobby server took so far, and the lobby connections that
# ended (the simulated server ends none by itself here: the program did).
lobby_logons() { grep -c "^lobby: [0-9]* asks 27/2 " "$work/server.log"; }
lobby_ends() { grep -c "^lobby: connection [0-9]* ends " "$work/server.log"; }
# After a sign-in ended: its lobby connection has ended, and for `$1` seconds
# nothing of it goes on (no lobby connection, no lobby log-on, no room entered). `$2` names
# the end in the failures.
nothing_goes_on() {
  local connections logons entered
  wait_for 10 eval '(($(lobby_ends) == $(lobby_connections)))' || fail "$2: the lobby connection did not end"
  connections=$(lobby_connections) logons=$(lobby_logons) entered=$(lines_of "Room host: EnterGameRoom")
  sleep "$1"
  (($(lobby_connections) == connections)) || fail "$2: the lobby connected again"
  (($(lobby_logons) == logons)) || fail "$2: a lobby log-on went out"
  (($(lines_of "Room host: EnterGameRoom") == entered)) || fail "$2: a room was entered"
  ! grep -q "bad request" "$work/server.log" || fail "$2: $(grep -m1 'bad request' "$work/server.log")"
}
# Waits until the sign-in has ended: the log-on card is back (more than `$1` "logged off"
# lines) and the self panel shows nobody.
wait_signed_off() {
  wait_for 20 more_than "$1" "UI: logged off" || fail "$2: not back at the log-on card"
  [[ $(grep -a "UI: user " "$work/Tarnwick.log" | tail -1) == *"UI: user  gold 0 bank 0 ingots 0" ]] ||
    fail "$2: the self panel shows $(grep -a 'UI: user ' "$work/Tarnwick.log" | tail -1)"
}
# Starts the program, driven through its interface (tests/e2e/ui-input.sh), and logs on as
# demo1; its pid lands in $pid and $client_pid.
start_and_log_on() {
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$launched
  log_on demo1 123456
}
# Keeps a screenshot of the whole screen in the run's folder.
screenshot() { import -window root "$work/$1.png" 2>/dev/null; [[ -n ${KEEP_E2E:-} ]] && echo "  screenshot: $work/$1.png"; }

# Two copies of the program, each in a folder of its own with its own user folders, log
# on with one account (demo1), the first in $work: the lobby server pushes the first out
# (27/110). Sets first, second (their folders), first_pid, second_pid, first_frame,
# second_frame, and `messages` (the first's messages before the log-on elsewhere); leaves
# `work` and `frame` at the first.
two_programs_of_one_account() {
  start_platform
  first=$work second=$work/second
  cp -r "$bin"/. "$second"/
  rm -rf "$second"/*.log "$second"/Log "$second"/home
  cp "$first/GameClient.INI" "$second/"
  mkdir -p "$second/home/Documents" "$second/home/config" "$second/home/runtime"
  chmod 700 "$second/home/runtime"

  start_and_log_on
  first_pid=$pid
  wait_for 30 log_has "UI: lobby server state 3" || fail "the first program's lobby did not connect"
  first_frame=$frame
  sleep 2  # what the lobby shows at its log-on
  messages=$(lines_of "UI: message")

  (cd / && XDG_DOCUMENTS_DIR="$second/home/Documents" XDG_CONFIG_HOME="$second/home/config" \
             XDG_RUNTIME_DIR="$second/home/runtime" exec "$second/Tarnwick" >"$second/stdout.txt" 2>"$second/stderr.txt") &
  second_pid=$!; pids+=("$second_pid")
  work=$second client_pid=$second_pid
  log_on demo1 123456
  wait_for 30 log_has "UI: lobby server state 3" || fail "the second program's lobby did not connect"
  second_frame=$frame
  work=$first frame=$first_frame client_pid=$first_pid
}
# The log-on card's list of saved accounts: its button at the right end of the account box,
# its rows (15 pixels each, the look's font) right below it, in the order of the saved
# accounts' user ids.
choose_saved() {  # ROW ACCOUNT: the account at that row (1 first), chosen from the list
  local left top right bottom chosen
  read -r left top right bottom < <(grep -a "UI: place Account " "$work/Tarnwick.log" | tail -1 |
                                     awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  chosen=$(lines_of "UI: account chosen $2:")
  take_keyboard Account
  xdotool mousemove --window "$frame" $((right - 12)) $(((top + bottom) / 2)) click 1
  sleep 0.5
  xdotool mousemove --window "$frame" $((left + 30)) $((bottom + 10 + 15 * ($1 - 1))) click 1
  wait_for 10 more_than "$chosen" "UI: account chosen $2:" || fail "$2 could not be chosen from the list"
}
# What the card showed when the account was last chosen from the list, or typed whole:
# "记住密码 ticked, password filled" and so on.
chosen_shows() { grep -a "UI: account chosen $1:" "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: account chosen [^:]*: //'; }
typed_shows() { grep -a "UI: account typed $1:" "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: account typed [^:]*: //'; }
# The saved accounts the card listed when it last came back.
saved_listed() { grep -a "UI: saved accounts: " "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: saved accounts: //'; }

# The notices of a log-on elsewhere a program (by pid) shows.
notices_of() { xdotool search --all --pid "$1" --name '^重复登入提示$' 2>/dev/null | wc -l; }

# The frame has no title bar of a window manager's: its caption band (the top 129 pixels,
# on the bare GUI sheet) moves it, and a double click there maximises and restores it, under
# a window manager as on a bare server. The frame's place and size: "X Y WIDTHxHEIGHT".
frame_geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$X $Y ${WIDTH}x$HEIGHT"
}
frame_at() { [[ $(frame_geometry "$1") == "$2" ]]; }
# Drags the band of frame `$1` by `$2` `$3` pixels from a point of the bare sheet (or of a
# dialog's caption band, `$4` pixels below its top), in steps as a hand does, and lets go
# once the window has followed (the pointer stirs meanwhile: what moves a window is the
# pointer's motion). Fails when it does not follow.
drag_band() {
  local frame=$1 dx=$2 dy=$3 x y step from want
  from=$(frame_geometry "$frame")
  read -r x y _ <<<"$from"
  want="$((x + dx)) $((y + dy)) ${from##* }"
  x=$((x + 40)) y=$((y + ${4:-30}))
  xdotool mousemove "$x" "$y" mousedown 1
  for step in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.05
    xdotool mousemove $((x + dx * step / 10)) $((y + dy * step / 10))
  done
  for step in $(seq 100); do
    frame_at "$frame" "$want" && break
    xdotool mousemove_relative -- 1 0 mousemove_relative -- -1 0
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.5
  frame_at "$frame" "$want" || fail "a drag of the band by $dx,$dy from $from left the frame at $(frame_geometry "$frame")"
}
# Double-clicks the band of frame `$1` as a hand does, 200 ms between the clicks, and waits
# until the frame has the place and size `$2`. (openbox holds the pointer at each press in
# a window until it has focused and raised that window; a second click of the test's input
# that comes before that now and then goes nowhere: measured with 1 ms between the clicks,
# and under load with 80 ms.)
double_click_band() {
  local before
  before=$(frame_geometry "$1")
  xdotool mousemove --window "$1" 40 30 click --repeat 2 --delay 200 1
  wait_for 20 frame_at "$1" "$2" || fail "a double click on the band left the frame at $(frame_geometry "$1") (was $before, want $2)"
}
# Keeps a screenshot as `$1` once the screen shows more than a blank: the frame has been
# drawn after its change.
screenshot_drawn() {
  wait_for 20 bash -c "import -window root '$work/$1.png' 2>/dev/null && ((\$(convert '$work/$1.png' -format '%k' info:) > 16))" ||
    fail "the screen stays blank for $1"
  [[ -z ${KEEP_E2E:-} ]] || echo "  screenshot: $work/$1.png"
}
# Drag, drag again; maximise, restore, maximise, restore. The frame `$frame` is at rest, not
# maximised; screenshots `$1`-moved and `$1`-maximised.
move_and_maximise_by_the_band() {
  local rest moved screen
  screen=$(xdotool getdisplaygeometry | tr ' ' x)
  drag_band "$frame" -60 40
  screenshot_drawn "$1-moved"
  drag_band "$frame" 100 -30
  moved=$(frame_geometry "$frame")
  double_click_band "$frame" "0 0 $screen"
  screenshot_drawn "$1-maximised"
  double_click_band "$frame" "$moved"
  double_click_band "$frame" "0 0 $screen"
  double_click_band "$frame" "$moved"
}
# The centre of window `$1`: "X Y".
centre_of() {
  local x y size
  read -r x y size <<<"$(frame_geometry "$1")"
  echo "$((x + ${size%x*} / 2)) $((y + ${size#*x} / 2))"
}
near() { (($1 - $2 <= 1 && $2 - $1 <= 1)); }
# Opens the card's 找回密码 dialog, twice, closing it with Escape: it comes up in front of the
# frame each time, centred on it the first time, with the keyboard; it stays in front when
# the user clicks the frame, and moves by its caption band (under a window manager), not by
# a click there.
find_password_comes_to_the_front() {
  local round dialog frame_x frame_y dialog_x dialog_y moved
  for round in 1 2; do
    click FindPassword
    wait_for 20 bash -c "xdotool search --onlyvisible --name '^找回密码\$' >/dev/null" || fail "no 找回密码 dialog (round $round)"
    dialog=$(xdotool search --onlyvisible --name '^找回密码$' | head -1)
    wait_for 10 bash -c "[[ \$('$probe' topname) == 找回密码 ]]" || fail "找回密码 is not in front: $("$probe" topname) is (round $round)"
    if ((round == 1)); then
      read -r frame_x frame_y < <(centre_of "$frame")
      read -r dialog_x dialog_y < <(centre_of "$dialog")
      near "$frame_x" "$dialog_x" && near "$frame_y" "$dialog_y" ||
        fail "找回密码 opened at $(frame_geometry "$dialog"), not centred on the frame at $(frame_geometry "$frame")"
      screenshot_drawn find-password
    fi
    wait_for 10 bash -c "[[ \$(xdotool getactivewindow) == $dialog ]]" || fail "找回密码 opened without the keyboard (round $round)"
    # A click on the frame beside the dialog: the frame takes the keyboard, the dialog
    # stays in front of it.
    xdotool mousemove --window "$frame" 60 200 click 1
    wait_for 10 bash -c "[[ \$(xdotool getactivewindow) == $frame ]]" || fail "a click on the frame left it without the keyboard (round $round)"
    sleep 0.5
    [[ $("$probe" topname) == 找回密码 ]] || fail "a click on the frame put $("$probe" topname) over 找回密码 (round $round)"
    drag_band "$dialog" 70 -50 10
    ((round == 2)) || screenshot_drawn find-password-moved
    # A click on the caption moves nothing, nor does the pointer after it.
    moved=$(frame_geometry "$dialog")
    read -r dialog_x dialog_y _ <<<"$moved"
    xdotool mousemove $((dialog_x + 60)) $((dialog_y + 10)) click 1
    xdotool mousemove_relative -- 80 60
    sleep 0.5
    xdotool mousemove_relative -- -30 40
    sleep 0.5
    [[ $(frame_geometry "$dialog") == "$moved" ]] || fail "a click on the caption of 找回密码 moved it from $moved to $(frame_geometry "$dialog") (round $round)"
    wait_for 10 bash -c "[[ \$(xdotool getactivewindow) == $dialog ]]" || fail "找回密码 took no keyboard by its caption (round $round)"
    xdotool key Escape
    wait_for 10 bash -c "! xdotool search --onlyvisible --name '^找回密码\$' >/dev/null" || fail "Escape did not close 找回密码 (round $round)"
  done
}

case $scenario in
starts_renders_and_closes)
  [[ -n ${DISPLAY:-} ]] || exit 77
  export TARNWICK_FRAME_LOG=1
  launch /UserToken:7 --e2e; pid=$launched
  wait_for 30 log_has "*** First frame rendered *****" || fail "no frame rendered"
  log_has "*** Initializing App*****" || fail "no start line"
  log_has "Cmd:/UserToken:7 --e2e" || fail "no command line"
  size=$("$probe" geometry vmplay) || fail "no window of class vmplay"
  [[ $size == 1024x740 ]] || fail "window is $size"

  # Frames are paced at one per 30 ms (a stall is caught up by three frames at most): read
  # the one-second counts after the start. A busy machine slows some seconds down but can
  # never speed one up, so no second has more than 40; the counts are read until four are
  # in and one of them has 25 or more (on a loaded machine that second may come later).
  frame_rates() {
    grep 'Frames ' "$work/Tarnwick.log" | tail -n +2 |
      awk '{for (i = 1; i <= NF; i++) if ($i == "Frames") printf "%.1f ", $(i+1) * 1000 / $(i+3)}'
  }
  # Exit status 0: paced (four or more counts, one at the paced rate, none above it);
  # 1: not yet; 2: a second faster than the pacing allows.
  rates_paced() {
    awk -v r="$(frame_rates)" 'BEGIN { n = split(r, a); best = 0
          for (i = 1; i <= n; i++) { if (a[i] > 40) exit 2; if (a[i] > best) best = a[i] }
          exit !(n >= 4 && best >= 25) }'
  }
  rates_read() { rates_paced; (($? != 1)); }
  wait_for 40 rates_read
  rates=$(frame_rates)
  echo "frames per second: $rates"
  rates_paced || fail "frame rates $rates"

  inner=$("$probe" inner vmplay)
  [[ $inner == 1024x740 ]] || fail "render window is $inner"

  import -window root "$work/shot.png" || fail "no screenshot"
  colours=$(convert "$work/shot.png" -format '%k' info:)
  echo "colours on screen: $colours"
  ((colours > 16)) || fail "screen looks blank ($colours colours)"

  # Keys come through the frame (F3 arms the name probe), the mouse through the render
  # window: the next press names the GUI window under the pointer.
  frame=$(xdotool search --class vmplay | head -1)

  # The root window shows its picture: the middle of the frame has the picture's middle
  # colour (the picture is stretched over the frame).
  eval "$(xdotool getwindowgeometry --shell "$frame")"
  seen=$(convert "$work/shot.png" -format "%[fx:int(255*p{$((X + 512)),$((Y + 370))}.r)] %[fx:int(255*p{$((X + 512)),$((Y + 370))}.g)] %[fx:int(255*p{$((X + 512)),$((Y + 370))}.b)]" info:)
  want=$(convert "$work/Res/UI/background.png" -format '%[fx:int(255*p{128,128}.r)] %[fx:int(255*p{128,128}.g)] %[fx:int(255*p{128,128}.b)]' info:)
  echo "middle of the frame: $seen, of the picture: $want"
  awk -v s="$seen" -v w="$want" 'BEGIN { split(s, a); split(w, b)
        for (i = 1; i <= 3; i++) if (a[i] - b[i] > 8 || b[i] - a[i] > 8) exit 1 }' ||
    fail "the frame does not show the root window's picture ($seen, want $want)"
  xdotool mousemove --window "$frame" 600 400
  xdotool windowfocus --sync "$frame" 2>/dev/null || xdotool windowfocus "$frame"
  xdotool key F3
  sleep 0.2
  xdotool click 1
  # The armed probe names the window under the press: the press reached the GUI. Presses
  # write nothing else there.
  wait_for 10 grep -qx "Tarnwick" "$work/stderr.txt" || fail "the press did not reach the GUI, or F3 did not arm the name probe"
  ! grep -q "GuiFrameListener::" "$work/stderr.txt" || fail "a debug line per mouse press"

  # The boss key (the configured Ctrl+F12) hides the frame and brings it back.
  xdotool key ctrl+F12
  wait_for 10 bash -c "! '$probe' geometry vmplay >/dev/null" || fail "the boss key did not hide the frame"
  xdotool key ctrl+F12
  wait_for 10 bash -c "'$probe' geometry vmplay >/dev/null" || fail "the boss key did not bring the frame back"

  # The render window follows the frame's size.
  xdotool windowsize "$frame" 1100 800
  wait_for 10 bash -c "[[ \$('$probe' inner vmplay) == 1100x800 ]]" || fail "render window stays $("$probe" inner vmplay)"

  "$probe" close vmplay || fail "cannot close"
  start=$SECONDS
  wait_for 6 not_running "$pid" || fail "still running 6 s after closing"
  wait "$pid"; rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc"
  echo "closed after $((SECONDS - start)) s"
  [[ ! -e $work/PlazMiniDump.dmp ]] || fail "a crash dump was written"
  ;;

second_instance_hands_over)
  [[ -n ${DISPLAY:-} ]] || exit 77
  printf '[GameFrame]\r\nOnlyOneInstance=1\r\nRegPath=vmplay\r\nInitMaxWindow=0\r\n' >"$work/GameClient.INI"
  launch; first=$launched
  wait_for 30 log_has "*** First frame rendered *****" || fail "first instance did not render"
  "$probe" cover & pids+=($!)
  wait_for 10 bash -c "[[ \$('$probe' top) == cover ]]" || fail "cover window not on top"
  launch; second=$launched
  wait_for 20 not_running "$second" || fail "second instance keeps running"
  wait "$second"; rc=$?
  [[ $rc == 0 ]] || fail "second instance exit code $rc"
  log_has "*** OnlyOneInstance, already run *****" || fail "second instance did not log"
  log_has "*** First frame rendered *****" || fail "the second instance emptied the first's log"
  log_has "*** Initializing App*****" || fail "no start line"
  log_has "Cmd:" || fail "no command line"
  wait_for 10 bash -c "[[ \$('$probe' top) == vmplay ]]" || fail "first instance not brought to the front"
  running "$first" || fail "first instance ended"
  "$probe" close vmplay
  wait_for 6 not_running "$first" || fail "first instance still running after closing"
  # The first instance wrote on (its closing) after the second's lines: both stay.
  log_has "*** OnlyOneInstance, already run *****" || fail "the first instance wrote over the second's lines"
  (($(lines_of "*** Initializing App*****") == 2)) || fail "not both starts are in the log"
  ;;

crash_is_reported)
  [[ -n ${DISPLAY:-} ]] || exit 77
  launch; pid=$launched
  wait_for 30 log_has "*** First frame rendered *****" || fail "no frame rendered"
  kill -SEGV "$pid"
  wait_for 10 not_running "$pid" || fail "still running after the fault"
  wait "$pid"; rc=$?
  ((rc == 128 + 11)) || fail "exit status $rc, not the fault's"
  [[ -s $work/PlazMiniDump.dmp ]] || fail "no dump beside the program"
  grep -q "^signal: 11 SIGSEGV" "$work/PlazMiniDump.dmp" || fail "the dump names no signal"
  grep -q "^memory map:" "$work/PlazMiniDump.dmp" || fail "the dump has no memory map"
  log_has "Saved dump file to '$work/PlazMiniDump.dmp'" || fail "the log does not tell"
  # A fresh copy of the program shows the report.
  wait_for 20 bash -c "xdotool search --name '^PlazMiniDump\$' >/dev/null" || fail "no report window"
  reporter=$(xdotool getwindowpid "$(xdotool search --name '^PlazMiniDump$' | head -1)")
  [[ -n $reporter ]] && kill "$reporter"
  ;;

no_display_fails_cleanly)
  start=$SECONDS
  (cd / && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$work/Tarnwick" >"$work/stdout.txt" 2>"$work/stderr.txt")
  rc=$?
  echo "exit code $rc after $((SECONDS - start)) s"
  ((rc != 0 && rc < 128)) || fail "exit code $rc"
  log_has "*** D3d setup Failed *****" || fail "no failure line"
  grep -q "DISPLAY" "$work/stderr.txt" || { cat "$work/stderr.txt" >&2; fail "no message on standard error"; }
  [[ ! -e $work/PlazMiniDump.dmp ]] || fail "a crash dump was written"
  ;;

connects_to_the_lobby_server_and_closes_in_order)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The user logs on through the simulated platform's log-on server, which names
  # 127.0.0.1 as the lobby server; the lobby server there is the test peer.
  "$peer" "$work" & pids+=($!); peerpid=$!
  wait_for 10 test -s "$work/peer.port" || fail "the lobby server did not start"
  port=$(cat "$work/peer.port")
  (cd "$work" && exec "$server" --logon-port 0 --lobby-port 0 --lobby-address 127.0.0.1 \
                                --log "$work/server.log" >"$work/server.out" 2>&1) & pids+=($!)
  wait_for 30 grep -q '^READY' "$work/server.out" || fail "the simulated server did not start: $(cat "$work/server.out")"
  logon_port=$(sed -n 's/^READY logon=\([0-9]*\).*/\1/p' "$work/server.out")
  printf '[GameFrame]\r\nInitMaxWindow=0\r\n[LOGON]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n[PROPERTY]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n' \
         "$logon_port" "$port" >"$work/GameClient.INI"
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched
  wait_for 30 log_has "*** First frame rendered *****" || fail "no frame rendered"
  [[ ! -e $work/peer.log ]] || fail "the lobby connected before the user logged on"
  log_on demo1 123456
  wait_for 30 grep -qx accepted "$work/peer.log" || fail "the lobby did not connect to 127.0.0.1:$port"
  log_has "Property Server IP [127.0.0.1], port[$port]" || fail "the attempt is not logged"
  # The server's chat message reaches the lobby service by its main command (which drops
  # it: 3 bytes are too short for a chat line).
  wait_for 10 log_has "Lobby service: 30/1 dropped, 3 bytes" || fail "the reply was not routed"
  # Another user's line, its name and text full of control bytes: one clean line in the chat.
  wait_for 20 log_has "UI: chat [31m甲乙：你好[2J[31m甲乙" || fail "the chat line is not shown clean"
  ! grep -a "UI: chat" "$work/Tarnwick.log" | grep -q $'[\x1b\x07\r]' || fail "a control byte reached the chat"
  [[ -n ${SHOTS:-} ]] && import -window root "$SHOTS/lobby-chat.png"

  "$probe" close vmplay || fail "cannot close"
  wait_for 10 grep -qx closed "$work/peer.log" || fail "the lobby server did not see the connection close"
  wait_for 6 not_running "$pid" || fail "still running after closing"
  wait "$pid"; rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc"
  # The closing steps, in their order.
  last=0
  for step in "*** CMainFrame::OnClose *****" "Closing: rooms" "Closing: log-out" "Closing: downloads" \
              "Closing: resolver" "Closing: options" "Closing: the window goes"; do
    line=$(grep -nF -- "$step" "$work/Tarnwick.log" | head -1 | cut -d: -f1)
    [[ -n $line ]] || fail "no step \"$step\""
    ((line > last)) || fail "step \"$step\" out of order"
    last=$line
  done
  wait "$peerpid" || fail "the lobby server ended badly"
  ;;

remembers_the_password_across_starts)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # A user logs on with "记住密码" ticked and closes the lobby; at each of the next two starts
  # the card shows the account, its password and the box ticked, and 登录 alone logs on. With
  # the box unticked the next start keeps no password, and "清除记录" forgets a remembered
  # one; a registration and the guest after a remembered log-on leave it kept. Last, the
  # progress of a game list that never ends keeps its 取消, which brings the card back. Keys
  # and clicks as a user makes them, against the simulated platform.
  start_server() {  # NAME [FAULTS]: the server's log-on and lobby ports in logon_port, lobby_port
    : >"$work/$1.faults"
    [[ -n ${2:-} ]] && printf '%s\n' "$2" >"$work/$1.faults"
    (cd "$work" && exec "$server" --logon-port 0 --lobby-port 0 --faults "$work/$1.faults" \
                                  --log "$work/$1.log" >"$work/$1.out" 2>&1) & pids+=($!)
    wait_for 30 grep -q '^READY' "$work/$1.out" || fail "the simulated server did not start: $(cat "$work/$1.out")"
    logon_port=$(sed -n 's/^READY logon=\([0-9]*\).*/\1/p' "$work/$1.out")
    lobby_port=$(sed -n 's/^READY.*lobby=\([0-9]*\).*/\1/p' "$work/$1.out")
    printf '[GameFrame]\r\nInitMaxWindow=0\r\n[LOGON]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n[PROPERTY]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n' \
           "$logon_port" "$lobby_port" >"$work/GameClient.INI"
  }
  start_server server
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  starts=0
  start() {  # the lobby, each start with a log of its own; waits for the log-on card
    [[ -f $work/Tarnwick.log ]] && mv "$work/Tarnwick.log" "$work/Tarnwick-$starts.log"
    starts=$((starts + 1))
    launch; pid=$launched
    wait_for 90 log_has "UI: logon card: " || fail "no log-on card at start $starts"
    frame=$(xdotool search --class vmplay | head -1)
  }
  close_lobby() {
    "$probe" close vmplay || fail "cannot close"
    wait_for 20 not_running "$pid" || fail "still running after closing"
    wait "$pid" || fail "exit code $? at start $starts"
  }
  card() { grep -a "UI: logon card: " "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: logon card: //'; }
  users_dat="$work/home/Documents/vmplay/Users/Users.dat"
  cipher() { dd if="$users_dat" bs=1 skip=176 count=1024 2>/dev/null | tr -d '\0'; }
  shot() { import -window root "$work/$1.png" 2>/dev/null; [[ -n ${KEEP_E2E:-} ]] && echo "screenshot: $work/$1.png"; }
  log_on_as_shown() {  # 登录 with what the card shows
    local logons
    logons=$(lines_of "UI: logged on")
    click Login
    wait_for 30 more_than "$logons" "UI: logged on" || fail "登录 with what the card showed did not log on ($(card))"
  }

  start
  [[ $(card) == "记住密码 unticked, password empty" ]] || fail "the first start shows $(card)"
  log_on demo1 123456 remember
  close_lobby
  remembered=$(cipher)
  [[ -n $remembered ]] || fail "no password was kept with 记住密码 ticked"
  for round in 1 2; do
    start
    log_has "UI: logon account demo1" || fail "start $starts offers no demo1"
    [[ $(card) == "记住密码 ticked, password filled" ]] || fail "start $starts shows $(card)"
    sleep 1
    shot remembered-$round
    log_on_as_shown
    close_lobby
    [[ -n $(cipher) ]] || fail "the log-on of start $starts forgot the password"
  done

  # Unticked: the next start keeps no password, in no file.
  start
  set_remember unticked
  log_on_as_shown
  close_lobby
  start
  [[ $(card) == "记住密码 unticked, password empty" ]] || fail "start $starts after unticking shows $(card)"
  [[ -z $(cipher) ]] || fail "Users.dat kept a password with 记住密码 unticked"
  grep -rqaF -- "$remembered" "$work/home" && fail "the remembered password is still in $(grep -rlaF -- "$remembered" "$work/home")"

  # Ticked again, then 清除记录: nothing is offered at the next start.
  log_on demo1 123456 remember
  close_lobby
  start
  [[ $(card) == "记住密码 ticked, password filled" ]] || fail "start $starts shows $(card)"
  remembered=$(cipher)
  click ClearAccounts
  wait_for 20 log_has "UI: message 确定要清除" || fail "no question before clearing the saved accounts"
  click OK
  wait_for 20 log_has "UI: saved accounts cleared" || fail "the saved accounts were not cleared"
  close_lobby
  start
  log_has "UI: logon account (none)" || fail "an account was offered after 清除记录"
  [[ $(card) == "记住密码 unticked, password empty" ]] || fail "start $starts after 清除记录 shows $(card)"
  [[ -z $(cipher) ]] || fail "Users.dat kept a password after 清除记录"
  grep -rqaF -- "$remembered" "$work/home" && fail "the password is still in $(grep -rlaF -- "$remembered" "$work/home")"
  close_lobby

  # Another road after a log-on with the box ticked, in the same run: a new account
  # registered on the registration card (which shows no 记住密码), then the guest with the box
  # unticked. At the next start the card shows the last account as the user left it (never
  # ticked), and demo1's kept password stays in the key store.
  start
  log_on demo1 123456 remember
  remembered=$(cipher)
  log_off
  click Register
  wait_for 20 log_has "UI: place Submit " || fail "the registration card did not show"
  logons=$(lines_of "UI: logged on")
  type_registration roads01 roaduser pass01
  xdotool key Return
  wait_for 30 more_than "$logons" "UI: logged on" || fail "the registered account was not logged on"
  close_lobby
  start
  log_has "UI: logon account roads01" || fail "start $starts offers no roads01"
  [[ $(card) == "记住密码 unticked, password empty" ]] || fail "the registered account shows $(card) at start $starts"
  [[ -z $(cipher) ]] || fail "Users.dat kept the registered account's password"
  grep -rqaF -- "$remembered" "$work/home/config" || fail "the registration lost demo1's kept password"
  set_remember unticked
  logons=$(lines_of "UI: logged on")
  click Guest
  wait_for 30 more_than "$logons" "UI: logged on" || fail "the guest was not logged on"
  close_lobby
  start
  [[ $(card) == "记住密码 unticked, password empty" ]] || fail "the guest shows $(card) at start $starts"
  grep -rqaF -- "$remembered" "$work/home/config" || fail "the guest's log-on lost demo1's kept password"
  sleep 1
  shot after-other-roads
  close_lobby

  # A game list that never ends (its end comes under another sub command): the progress
  # stays over the lobby with its 取消, which brings the card back.
  start_server endless '71/1 sub 999 reply=71/102'
  start
  retype_into Account demo1
  retype_into Password 123456
  click Login
  wait_for 30 log_has "UI: progress 正在读取服务器列表信息" || fail "the list's progress was not shown"
  wait_for 10 log_has "UI: place ProgressCancel " || fail "the list's progress offers no 取消"
  sleep 2
  shot progress-list
  log_has "UI: progress stopped" && fail "the progress went while the list was still coming"
  screens=$(lines_of "UI: logon screen shown")
  click ProgressCancel
  wait_for 20 more_than "$screens" "UI: logon screen shown" || fail "取消 did not bring the log-on card back"
  log_has "UI: progress stopped" || fail "the progress stayed after 取消"
  close_lobby
  ;;

the_card_follows_the_account_chosen_from_its_list)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # Two saved accounts, demo1 with "记住密码" ticked and demo2 without; at the next start
  # the card offers both. The account box has the keyboard (which once hid its list's button
  # under the box): a click on the button drops the list, each account chosen from it shows
  # its own box and password, and 登录 with what the card shows logs on the account chosen.
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$pid
  log_on demo1 123456 remember
  log_off
  log_on demo2 123456 forget
  "$probe" close vmplay || fail "cannot close"
  wait_for 20 not_running "$pid" || fail "still running after closing"

  mv "$work/Tarnwick.log" "$work/Tarnwick-1.log"
  launch; pid=$launched client_pid=$pid
  wait_for 90 log_has "UI: logon card: " || fail "no log-on card at the second start"
  frame=$(xdotool search --all --pid "$pid" --class vmplay | head -1)
  log_has "UI: logon account demo2" || fail "the second start offers $(grep -a 'UI: logon account' "$work/Tarnwick.log")"
  choose() { choose_saved "$@"; }
  shown() { chosen_shows "$1"; }
  for round in 1 2; do
    choose 1 demo1
    [[ $(shown demo1) == "记住密码 ticked, password filled" ]] || fail "demo1 chosen shows $(shown demo1)"
    ((round == 1)) && { sleep 0.5; screenshot chosen-demo1; }
    choose 2 demo2
    [[ $(shown demo2) == "记住密码 unticked, password empty" ]] || fail "demo2 chosen shows $(shown demo2)"
  done
  choose 1 demo1
  logons=$(grep -c "asks 71/1 " "$work/server.log")
  logged=$(lines_of "UI: logged on")
  click Login
  wait_for 30 more_than "$logged" "UI: logged on" || fail "登录 with the account chosen did not log on"
  [[ $(grep -c "asks 71/1 " "$work/server.log") == $((logons + 1)) ]] || fail "not one log-on"
  wait_for 20 log_has "UI: user 演示一号 " || fail "not logged on as demo1"
  ;;

the_card_follows_the_store_across_accounts)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # In one run, as a user drives it: demo3 logs on with "记住密码" ticked and logs off, demo2
  # logs on without it and logs off. demo3 typed into the account box, or chosen from the
  # list, shows the box ticked and its password; 登录 with what the card shows logs demo3 on
  # and leaves its kept password as it was. Then 清除记录, and demo1 with the box ticked: after
  # its log-off the list offers demo1 alone, its password with it.
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$pid
  store="$work/home/config/Tarnwick/registry"
  kept() {  # USERID: the enciphered password the key store keeps for the saved account
    awk -v key="\"UserInfo\" \"$1\"" '/^key / { on = index($0, key) > 0 }
      on && /^value "UserPassword"/ { print $NF }' "$store" 2>/dev/null
  }
  row_of() { saved_listed | tr -d ' ' | tr ',' '\n' | grep -nx "$1" | cut -d: -f1; }
  log_on demo3 123456 remember
  log_off
  kept_some() { local cipher; cipher=$(kept "$1"); [[ -n $cipher && $cipher != '""' ]]; }
  wait_for 10 kept_some 10003 || fail "demo3's password was not kept"
  demo3=$(kept 10003)
  log_on demo2 123456 forget
  log_off
  [[ $(saved_listed) == *demo2* && $(saved_listed) == *demo3* ]] || fail "the card lists $(saved_listed)"
  typed=$(lines_of "UI: account typed demo3:")
  retype_into Account demo3
  wait_for 10 more_than "$typed" "UI: account typed demo3:" || fail "typing demo3 did not fill the card"
  [[ $(typed_shows demo3) == "记住密码 ticked, password filled" ]] || fail "demo3 typed shows $(typed_shows demo3)"
  sleep 0.5
  screenshot typed-demo3
  logons=$(grep -c "asks 71/1 " "$work/server.log")
  logged=$(lines_of "UI: logged on")
  click Login
  wait_for 30 more_than "$logged" "UI: logged on" || fail "登录 with what the card showed did not log on"
  [[ $(grep -c "asks 71/1 " "$work/server.log") == $((logons + 1)) ]] || fail "not one log-on"
  wait_for 20 log_has "UI: user 演示三号 " || fail "not logged on as demo3: $(grep -a 'UI: user ' "$work/Tarnwick.log" | tail -1)"
  log_off
  [[ $(kept 10003) == "$demo3" ]] || fail "the log-on as shown changed demo3's kept password"
  choose_saved "$(row_of demo3)" demo3
  [[ $(chosen_shows demo3) == "记住密码 ticked, password filled" ]] || fail "demo3 chosen shows $(chosen_shows demo3)"
  sleep 0.5
  screenshot chosen-demo3
  choose_saved "$(row_of demo2)" demo2
  [[ $(chosen_shows demo2) == "记住密码 unticked, password empty" ]] || fail "demo2 chosen shows $(chosen_shows demo2)"
  [[ $(kept 10003) == "$demo3" ]] || fail "demo3's kept password changed"

  click ClearAccounts
  wait_for 20 log_has "UI: message 确定要清除" || fail "no question before clearing the saved accounts"
  click OK
  wait_for 20 log_has "UI: saved accounts cleared" || fail "the saved accounts were not cleared"
  [[ $(saved_listed) == "(none)" ]] || fail "the card lists $(saved_listed) after 清除记录"
  log_on demo1 123456 remember
  log_off
  [[ $(saved_listed) == demo1 ]] || fail "after 清除记录 and demo1's log-on the card lists $(saved_listed)"
  choose_saved 1 demo1
  [[ $(chosen_shows demo1) == "记住密码 ticked, password filled" ]] || fail "demo1 chosen shows $(chosen_shows demo1)"
  sleep 0.5
  screenshot after-clear-demo1
  ;;

the_stores_the_user_linked_remember_the_account)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The user keeps the files that remember accounts (the key store, the password key and
  # Users.dat) in a folder of dot files, each linked from its place: 记住密码 logs on through
  # the links, and the next start offers the account with its password, which 登录 alone
  # logs on; the links stay links. The same links made by another user: each is refused and
  # named in a notice, the card offers nothing and the log-on goes on remembering nothing,
  # and the files behind them stay byte for byte. The files put back in their places, the
  # next start offers the account with its password again.
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  dots=$work/home/dots
  mkdir -m 700 "$dots"
  stores=("$work/home/config/Tarnwick/registry" "$work/home/config/Tarnwick/password.key"
          "$work/home/Documents/vmplay/Users/Users.dat")
  leads=("保存帐号的记录文件" "保存密码的密钥文件" "系统配置文件")
  starts=0
  start() {  # the lobby, each start with a log of its own; waits for the log-on card
    [[ -f $work/Tarnwick.log ]] && mv "$work/Tarnwick.log" "$work/Tarnwick-$starts.log"
    starts=$((starts + 1))
    launch; pid=$launched client_pid=$launched
    wait_for 90 log_has "UI: logon card: " || fail "no log-on card at start $starts"
    frame=$(xdotool search --all --pid "$pid" --class vmplay | head -1)
  }
  close_lobby() {
    "$probe" close vmplay || fail "cannot close"
    wait_for 20 not_running "$pid" || fail "still running after closing"
    wait "$pid" || fail "exit code $? at start $starts"
  }
  card() { grep -a "UI: logon card: " "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: logon card: //'; }
  notices_up() { xdotool search --all --pid "$pid" --name '^提示信息$' 2>/dev/null | wc -l; }
  notice_up() { (($(notices_up) > 0)); }
  fewer_notices() { (($(notices_up) < $1)); }
  answer_notice() {  # SHOT: a notice on screen, raised, kept as a screenshot, then Return on its 确定
    local box up
    wait_for 20 notice_up || fail "no notice on screen ($1)"
    up=$(notices_up)
    box=$(xdotool search --all --pid "$pid" --name '^提示信息$' | head -1)
    xdotool windowraise "$box"
    xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
    sleep 0.5
    screenshot "$1"
    xdotool key Return
    wait_for 10 fewer_notices "$up" || fail "the notice did not close ($1)"
  }
  sums() { for store in "${stores[@]}"; do sha256sum <"$dots/${store##*/}"; done; }

  start
  log_on demo1 123456 remember
  close_lobby
  for store in "${stores[@]}"; do
    [[ -f $store ]] || fail "no $store after the first log-on"
    mv "$store" "$dots/" && ln -s "$dots/${store##*/}" "$store" || fail "cannot link $store"
  done
  for round in 1 2; do
    start
    [[ $(card) == "记住密码 ticked, password filled" ]] || fail "through the links the card shows $(card) ($round)"
    log_has "UI: logon account demo1" || fail "through the links the card offers no demo1 ($round)"
    logged=$(lines_of "UI: logged on")
    click Login
    wait_for 30 more_than "$logged" "UI: logged on" || fail "登录 through the links did not log on ($round)"
    ((round == 1)) && { sleep 1; screenshot linked-logged-on; }
    close_lobby
    for store in "${stores[@]}"; do
      [[ -L $store && -f $dots/${store##*/} ]] || fail "$store is no longer a link to the dot files"
    done
  done
  log_has "是一个链接" && fail "a link the user made was refused"

  if [[ $(id -u) == 0 ]]; then
    for store in "${stores[@]}"; do chown -h 65534:65534 "$store"; done
    before=$(sums)
    start
    # Users.dat at the start, the key store with the card.
    for shot in refused-first refused-second; do answer_notice "$shot"; done
    for i in 0 2; do
      log_has "${leads[$i]}“${stores[$i]}”是一个链接" || fail "the notice does not name ${stores[$i]}"
    done
    [[ $(card) == "记住密码 unticked, password empty" ]] || fail "behind refused links the card shows $(card)"
    log_on demo1 123456 remember
    answer_notice refused-key
    log_has "${leads[1]}“${stores[1]}”是一个链接" || fail "the notice does not name ${stores[1]}"
    close_lobby
    [[ $(sums) == "$before" ]] || fail "a file behind a refused link changed"
    for store in "${stores[@]}"; do
      [[ -L $store && $(stat -c %u "$store") == 65534 ]] || fail "$store is no longer the other user's link"
      ls "${store%/*}" | grep -q 'damaged\|\.link$' && fail "something was kept aside beside $store"
    done
  else
    echo "another user's links: skipped (only root can make a link another user's)"
  fi

  # Put back: each file in its link's place.
  for store in "${stores[@]}"; do rm "$store" && mv "$dots/${store##*/}" "$store" || fail "cannot put $store back"; done
  start
  [[ $(card) == "记住密码 ticked, password filled" ]] || fail "the files put back, the card shows $(card)"
  log_has "UI: logon account demo1" || fail "the files put back, the card offers no demo1"
  notice_up && fail "a notice with the files put back"
  logged=$(lines_of "UI: logged on")
  click Login
  wait_for 30 more_than "$logged" "UI: logged on" || fail "登录 with the files put back did not log on"
  close_lobby
  ;;

a_room_question_goes_with_its_room)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The platform stops while the user is in a room: the room asks whether to leave it. The
  # platform comes back refusing the lobby's version (27/104), which ends the sign-in and
  # closes the room: its question goes with it, unanswered, and the refused version is told.
  . "$(dirname "$0")/restartable-server.sh"
  start_first_server || fail "the simulated server did not start: $(cat "$work/server.out")"
  printf '[GameFrame]\r\nInitMaxWindow=0\r\n[LOGON]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n[PROPERTY]\r\nServerIP=127.0.0.1\r\nServerPort=%s\r\nServerPortCount=1\r\n' \
         "$logon_port" "$lobby_port" >"$work/GameClient.INI"
  start_and_log_on
  wait_for 30 log_has "UI: place game10 " || fail "the game 10 is not shown in the tree"
  click game10
  wait_for 30 log_has "UI: rooms of 斗地主" || fail "the game's rooms were not listed"
  read -r left top right bottom < <(grep -a "UI: place RoomList " "$work/Tarnwick.log" | tail -1 | awk '{ print $(NF-3), $(NF-2), $(NF-1), $NF }')
  xdotool mousemove --window "$frame" $(((left + right) / 2)) $((top + 38)) click 1
  double_click Enter
  wait_for 30 log_has "UI: room tables " || fail "the room was not entered"

  question="与游戏服务器的连接已经中断，是否退出当前游戏房间？"
  kill "$server_pid"
  wait_for 20 not_running "$server_pid" || fail "the server did not stop"
  wait_for 20 log_has "UI: message $question" || fail "the lost room was not asked about"
  printf '27/2 outdated times=1\n' >"$work/faults.txt"
  start_server "$logon_port" "$lobby_port" "$room_base" server2 --faults "$work/faults.txt" ||
    fail "the second server did not start: $(cat "$work/server2.out")"
  wait_for 30 log_has "Sign-in ended: back to the log-on card" || fail "the refused version did not end the sign-in"
  wait_for 10 log_has "UI: room closed " || fail "the room was not closed"
  wait_for 10 log_has "UI: message withdrawn $question" || fail "the room's question stayed after its room closed"
  wait_for 10 log_has "UI: message 游戏大厅版本过旧" || fail "the refused version is not told"
  sleep 1
  screenshot question-gone
  log_has "UI: room kept " && fail "the closed room's question was answered"
  ;;

a_termination_signal_closes_in_order)
  [[ -n ${DISPLAY:-} ]] || exit 77
  launch; pid=$launched
  wait_for 30 log_has "*** First frame rendered *****" || fail "no frame rendered"
  kill -TERM "$pid"
  wait_for 6 not_running "$pid" || fail "still running after SIGTERM"
  wait "$pid"; rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc"
  log_has "*** CMainFrame::OnClose *****" || fail "SIGTERM did not take the close path"
  log_has "Closing: the window goes" || fail "the closing did not finish"
  [[ ! -e $work/PlazMiniDump.dmp ]] || fail "a crash dump was written"
  ;;

a_client_pushed_out_stays_off_line)
  [[ -n ${DISPLAY:-} ]] || exit 77
  two_programs_of_one_account

  # The first program: off line, told once, in one box that counts down.
  off_line="UI: lobby server state 4 大厅服务器已离线：您的帐号已在其他地方登录"
  wait_for 20 log_has "$off_line" || fail "the pushed-out program's status line does not say it is off line"
  log_has "Property Server: off line until the next log-on (the account logged on elsewhere)" ||
    fail "the pushed-out program's connection is not off line"
  # The sign-in ended: the log-on card under the notice.
  wait_signed_off 0 "the log-on elsewhere"
  connections=$(lobby_connections) attempts=$(lobby_attempts "$first")
  notices() { notices_of "$first_pid"; }
  notice_up() { (($(notices) == 1)); }
  wait_for 10 notice_up || fail "no notice of the log-on elsewhere"
  # The other program out of the way for a look at the first one's screen.
  xdotool windowmove "$second_frame" 1280 0
  sleep 1
  screenshot pushed-out

  # The rest of the count-down: no lobby connection, no second box; the notice closes the
  # program when it ends.
  most=0
  deadline=$((SECONDS + 60))
  while running "$first_pid" && ((SECONDS < deadline)); do
    n=$(notices)
    ((n > most)) && most=$n
    sleep 0.5
  done
  not_running "$first_pid" || fail "the pushed-out program did not close at the end of its count-down"
  ((most == 1)) || fail "$most notices of the log-on elsewhere at once"
  (($(lines_of "UI: message") == messages)) || fail "a box of the interface beside the notice: $(grep -a 'UI: message' "$first/Tarnwick.log" | tail -1)"
  (($(lobby_connections) == connections)) || fail "the pushed-out program connected to the lobby server again"
  (($(lobby_attempts "$first") == attempts)) || fail "the pushed-out program tried to connect again"
  ! grep -q "bad request 27/2" "$work/server.log" || fail "a lobby log-on from a cleared record"
  # The second program stays logged on: pushed out nobody in turn.
  (($(grep -c "replies 27/110" "$work/server.log") == 1)) || fail "$(grep -c 'replies 27/110' "$work/server.log") log-ons elsewhere told"
  running "$second_pid" || fail "the second program ended"
  work=$second
  ! log_has "UI: lobby server state 4" || fail "the second program went off line"
  work=$first
  ;;

a_client_pushed_out_may_log_on_again)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The one pushed out is back at the log-on card under the notice and logs on again before
  # the count-down ends: its lobby logs on once, the notice goes, and the lobby stays after
  # the count-down. The other program is pushed out in turn and closes at the end of its.
  two_programs_of_one_account
  wait_signed_off 0 "the log-on elsewhere"
  notice_up() { (($(notices_of "$first_pid") == 1)); }
  wait_for 10 notice_up || fail "no notice of the log-on elsewhere"
  xdotool windowmove "$second_frame" 1280 0  # the first program's card in reach
  sleep 1
  connected=$(lines_of "UI: lobby server state 3") logons=$(lobby_logons)
  log_on demo1 123456
  wait_for 30 more_than "$connected" "UI: lobby server state 3" || fail "the lobby did not connect again"
  (($(lobby_logons) == logons + 1)) || fail "$(($(lobby_logons) - logons)) lobby log-ons for the new sign-in"
  notice_gone() { (($(notices_of "$first_pid") == 0)); }
  wait_for 10 notice_gone || fail "the notice of the ended sign-in stayed"
  log_has "Lobby service: the notice of the log-on elsewhere goes: a new sign-in" || fail "the notice's end is not logged"

  # The second program, pushed out in turn, closes at the end of its count-down; the first
  # stays, connected.
  work=$second
  wait_for 20 log_has "UI: lobby server state 4 大厅服务器已离线：您的帐号已在其他地方登录" ||
    fail "the second program was not pushed out in turn"
  wait_signed_off 0 "the second program pushed out"
  work=$first
  second_notice() { (($(notices_of "$second_pid") == 1)); }
  wait_for 10 second_notice || fail "the second program shows no notice"
  # Its notice out of the way for a look at the first program.
  xdotool search --pid "$second_pid" --name '^重复登入提示$' windowmove %@ 1280 0
  sleep 1
  screenshot logged-on-again
  wait_for 60 not_running "$second_pid" || fail "the second program did not close at the end of its count-down"
  sleep 2
  running "$first_pid" || fail "the program that logged on again closed"
  [[ $(grep -a "UI: lobby server state" "$first/Tarnwick.log" | tail -1) == *"state 3 "* ]] ||
    fail "the first program's lobby: $(grep -a 'UI: lobby server state' "$first/Tarnwick.log" | tail -1)"
  ! grep -q "bad request" "$work/server.log" || fail "a bad request: $(grep -m1 'bad request' "$work/server.log")"
  ;;

a_refused_version_stays_off_until_the_next_log_on)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The lobby server refuses the lobby's version at the first lobby log-on (27/104): the
  # sign-in ends there, as a log-off ends one; nothing connects until the next log-on.
  printf '27/2 outdated times=1\n' >"$work/faults.txt"
  start_platform --faults "$work/faults.txt"
  start_and_log_on
  wait_for 30 log_has "UI: message 游戏大厅版本过旧，请安装新版本的游戏大厅后再登录！" || fail "the refused version is not told"
  log_has "UI: lobby server state 4 大厅服务器已离线：游戏大厅版本过旧" || fail "the lobby connection is not off line"
  wait_signed_off 0 "the refused version"
  sleep 1
  screenshot refused-version
  closes=$(lines_of "message closed")
  click OK
  wait_for 20 more_than "$closes" "message closed" || fail "the notice did not close"
  nothing_goes_on 8 "the refused version"

  # The next log-on: its lobby connects with one lobby log-on, and a click that asks the
  # lobby is sent.
  connected=$(lines_of "UI: lobby server state 3") logons=$(lobby_logons)
  log_on demo1 123456
  wait_for 30 more_than "$connected" "UI: lobby server state 3" || fail "the next log-on's lobby did not connect"
  (($(lobby_logons) == logons + 1)) || fail "$(($(lobby_logons) - logons)) lobby log-ons for the next sign-in"
  click SignIn
  wait_for 20 log_has "UI: panel SignIn open" || fail "the sign-in did not open"
  wait_for 10 log_has "UI: place SignToday " || fail "no place of 签到"
  until_sent() { grep -q "asks 24/6" "$work/server.log"; }
  click SignToday
  wait_for 20 until_sent || fail "the next sign-in's request was not sent"
  ! grep -q "bad request" "$work/server.log" || fail "a bad request: $(grep -m1 'bad request' "$work/server.log")"
  ;;

the_room_walk_ends_at_log_off)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # With AutoConnect the frame walks into the rooms of the list after the log-on; the user
  # logs off at once and stays at the log-on card, the password box in hand.
  frame_settings=$'AutoConnect=1\r\n'
  start_platform
  start_and_log_on
  wait_for 20 log_has "UI: place LogOff " || fail "no place of the log-off button"
  log_off
  entered=$(lines_of "Room host: EnterGameRoom") told=$(lines_of "你还没有登录")
  take_keyboard Password
  sleep 10  # three steps of the walk
  screenshot logged-off
  (($(lines_of "Room host: EnterGameRoom") == entered)) || fail "a room was entered after the log-off"
  (($(lines_of "你还没有登录") == told)) || fail "the log-on card was told to log on"
  has_keyboard Password || fail "the password box lost the keyboard"
  ;;

a_damaged_key_store_is_told_at_the_start)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # What stands where the key store should be: the program starts, shows its log-on screen
  # and tells the user, whatever it is; nothing waits on a FIFO or reads /dev/zero through
  # a link (refused and named, and left as it is); a store whose first line an editor
  # touched keeps its saved accounts; a store
  # of the size the store reads, of short lines each of another account and all of them
  # damaged, costs the start no more than a small one and is told in a few lines.
  store="$work/home/config/Tarnwick/registry"
  many_lines() {  # 30000 saved accounts, each with a damaged line, then 2000 lost key lines
    awk 'BEGIN {
      print "tarnwick-keystore 1"
      for (i = 0; i < 30000; i++)
        printf "key \"Software\" \"vmplay\" \"GameClient\" \"UserInfo\" \"%d\"\nvalue \"UserAccount\" sz \"acct%d\"\nvalue \"UserPassword\" bad\n", 100000 + i, i
      for (i = 0; i < 2000; i++)
        printf "kex \"Software\" \"vmplay\" \"GameClient\" \"UserInfo\" \"%d\"\nvalue \"UserAccount\" sz \"lost%d\"\n", 200000 + i, i
    }'
  }
  saved_store() {  # two saved accounts, the last one chosen, the first line damaged, CR line ends
    printf 'tarnwick-keystorf 1\r\n'
    printf 'key "Software" "MiravelGame" "Tarnwick" "vmplay"\r\nvalue "LastUserID" dword 10002\r\n'
    for id in 10001 10002; do
      printf 'key "Software" "vmplay" "GameClient" "UserInfo" "%s"\r\n' "$id"
      printf 'value "UserAccount" sz "demo%s"\r\nvalue "UserPassword" sz ""\r\n' "${id: -1}"
    done
  }
  export TARNWICK_UI_TRACE=1
  for kind in fifo zero-link first-line many-lines; do
    rm -rf "$work/home/config" "$work/Tarnwick.log"
    mkdir -p "$work/home/config/Tarnwick"
    case $kind in
    fifo) mkfifo "$store" ;;
    zero-link) ln -s /dev/zero "$store" ;;
    first-line) saved_store >"$store" ;;
    many-lines) many_lines >"$store" ;;
    esac
    launch; pid=$launched
    wait_for 60 grep -aqF "UI: place Login" "$work/Tarnwick.log" || fail "$kind: no log-on screen"
    wait_for 10 log_has "key store damaged: the user is told" || fail "$kind: the user is not told"
    case $kind in
    first-line)
      log_has "保存帐号的记录文件中有 1 行已损坏并被略去" || fail "$kind: the notice does not say what was lost"
      wait_for 20 log_has "UI: logon account demo2" || fail "$kind: the saved account is not offered"
      grep -aq '^key "Software" "vmplay" "GameClient" "UserInfo" "10002"$' "$store" ||
        fail "$kind: the store was not rewritten with its accounts"
      ;;
    many-lines)
      # The notice names a few of each and counts the rest.
      notice=$(grep -a "\[提示信息\] 保存帐号的记录文件" "$work/Tarnwick.log" | tail -1)
      [[ $notice == *"有 34000 行已损坏"* ]] || fail "$kind: the notice does not count the lost lines: ${notice:0:300}"
      [[ $notice == *"100000、100001"*"等 30000 个"* ]] || fail "$kind: the accounts that lost values are not counted: ${notice:0:300}"
      [[ $notice == *"lost0（用户ID 200000）"*"等 2000 个"* ]] || fail "$kind: the lost accounts are not counted: ${notice:0:300}"
      ((${#notice} < 1500)) || fail "$kind: a notice of ${#notice} bytes"
      grep -aq '^key "Software" "vmplay" "GameClient" "UserInfo" "129999"$' "$store" ||
        fail "$kind: the store was not rewritten with its accounts"
      ;;
    zero-link)
      log_has "保存帐号的记录文件“${store}”是一个链接" || fail "$kind: the notice does not name the link"
      [[ -L $store && $(readlink "$store") == /dev/zero ]] || fail "$kind: the link was not left as it was"
      ! ls "$work/home/config/Tarnwick" | grep -q '^registry.damaged-' || fail "$kind: the link was kept aside"
      ;;
    *)
      log_has "保存帐号的记录文件已损坏，无法读取" || fail "$kind: the notice does not say the file is damaged"
      [[ -f $store || ! -e $store ]] || fail "$kind: the odd file is still in the store's place"
      ;;
    esac
    [[ $kind == zero-link ]] || ls "$work/home/config/Tarnwick" | grep -q '^registry.damaged-' ||
      fail "$kind: nothing kept aside"
    # The notice's box, answered as the user answers it: Return on its 确定.
    wait_for 20 bash -c "xdotool search --name '^提示信息\$' >/dev/null" || fail "$kind: no notice on screen"
    sleep 0.5
    import -window root "$work/shot-$kind.png" 2>/dev/null
    [[ -n ${SHOTS:-} ]] && cp "$work/shot-$kind.png" "$SHOTS/"
    box=$(xdotool search --name '^提示信息$' | head -1)
    xdotool windowactivate --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
    xdotool key Return
    wait_for 10 bash -c "! xdotool search --name '^提示信息\$' >/dev/null" || fail "$kind: the notice did not close"
    "$probe" close vmplay || fail "$kind: cannot close"
    wait_for 20 not_running "$pid" || fail "$kind: still running after closing"
    wait "$pid"; rc=$?
    [[ $rc == 0 ]] || fail "$kind: exit code $rc"
    echo "$kind: told at the start"
  done
  ;;

a_kick_and_a_room_servers_log_off_end_the_sign_in)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # With AutoConnect the frame walks into a room 3 s after each log-on. The lobby server
  # kicks the first sign-in at its first question of the sign-in state (24/8, right after
  # the lobby log-on); the room server logs the second off at its room log-on (11/2); the
  # third logs off by the status bar's button, a room open.
  room_text="你已被系统管理员请下线，请重新登录！"
  printf '24/8 logoff times=1\n11/2 logoff %s times=1\n' "$room_text" >"$work/faults.txt"
  frame_settings=$'AutoConnect=1\r\n'
  start_platform --faults "$work/faults.txt"
  start_and_log_on
  wait_for 20 log_has "UI: message 你已经被管理员踢下线！" || fail "the kick is not told"
  wait_signed_off 0 "the kick"
  sleep 1
  screenshot kicked
  closes=$(lines_of "message closed")
  click OK
  wait_for 20 more_than "$closes" "message closed" || fail "the kick's message did not close"
  nothing_goes_on 8 "the kick"

  logons=$(lobby_logons)
  log_on demo1 123456
  wait_for 20 log_has "Room host: EnterGameRoom" || fail "the room walk did not enter a room"
  wait_signed_off 1 "the room server's log-off"
  (($(lobby_logons) == logons + 1)) || fail "$(($(lobby_logons) - logons)) lobby log-ons for the second sign-in"
  wait_for 20 log_has "UI: room closed " || fail "the room was not closed"
  wait_for 20 log_has "UI: message $room_text" || fail "the room server's text is not shown"
  sleep 1
  screenshot room-logged-off
  closes=$(lines_of "message closed")
  click OK
  wait_for 20 more_than "$closes" "message closed" || fail "the room server's message did not close"
  nothing_goes_on 8 "the room server's log-off"

  logons=$(lobby_logons) entered=$(lines_of "Room host: EnterGameRoom")
  log_on demo1 123456
  wait_for 20 more_than "$entered" "Room host: EnterGameRoom" || fail "the room walk did not enter a room again"
  (($(lobby_logons) == logons + 1)) || fail "$(($(lobby_logons) - logons)) lobby log-ons for the third sign-in"
  log_off
  wait_signed_off 2 "the log-off"
  nothing_goes_on 8 "the log-off"
  ;;

closes_while_server_names_hang)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # Every server of the settings is named by a host whose look-up never answers (a name
  # server gone silent: tests/support/silent-dns.sh). The user logs on, which looks the
  # log-on server's name up too, and closes the lobby while the progress says so: it ends at
  # once and cleanly, the look-ups left behind.
  silent=$(dirname "$0")/../support/silent-dns.sh
  export TARNWICK_SILENT_DNS_LOG=$work/questions.txt
  "$silent" true || exit 77
  printf '[GameFrame]\r\nInitMaxWindow=0\r\n[LOGON]\r\nServerIP=logon.hang.test\r\n[PROPERTY]\r\nServerIP=lobby.hang.test\r\n[Download]\r\nServerIP=down.hang.test\r\n' \
         >"$work/GameClient.INI"
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  asked() { grep -qx "$1" "$work/questions.txt" 2>/dev/null; }
  for round in 1 2; do
    rm -f "$work/Tarnwick.log" "$work/questions.txt"
    (cd / && exec "$silent" "$work/Tarnwick" >>"$work/stdout.txt" 2>>"$work/stderr.txt") &
    pid=$!; pids+=("$pid")
    wait_for 90 grep -aqF "UI: place Login" "$work/Tarnwick.log" || fail "no log-on screen"
    for name in logon.hang.test lobby.hang.test down.hang.test; do
      wait_for 20 asked "$name" || fail "$name was not looked up"
    done
    if ((round == 1)); then
      # Closed at the log-on card.
      sleep 1
      screenshot hung-names-card
    else
      # Closed while the log-on waits for its server's address.
      frame=$(xdotool search --class vmplay | head -1)
      retype_into Account demo1
      retype_into Password 123456
      click Login
      wait_for 20 log_has "UI: progress 正在查找服务器[logon.hang.test]的地址" || fail "the log-on does not say it looks its server up"
      sleep 1
      screenshot hung-names-progress
    fi
    "$probe" close vmplay || fail "cannot close"
    wait_for 6 not_running "$pid" || fail "still running 6 s after closing (round $round)"
    wait "$pid"; rc=$?
    [[ $rc == 0 ]] || fail "exit code $rc (round $round)"
    log_has "Closing: the look-up of logon.hang.test is left behind; it ends by itself" ||
      fail "the close does not say it left the look-up behind (round $round)"
    log_has "Closing: the window goes" || fail "the closing did not finish (round $round)"
    ! log_has "OnURLResolved" || fail "a look-up answered: $(grep -a OnURLResolved "$work/Tarnwick.log")"
    [[ ! -e $work/PlazMiniDump.dmp ]] || fail "a crash dump was written"
  done
  ;;

the_frame_moves_and_maximises_under_a_window_manager)
  [[ -n ${DISPLAY:-} ]] || exit 77
  if "$probe" wm >/dev/null; then echo "a window manager runs on this display already"; exit 77; fi
  # Its debugging lines (the windows it focuses and moves) go with a failure's report.
  (exec openbox --sm-disable --debug >"$work/openbox.log" 2>&1) &
  report_too=$work/openbox.log
  pids+=($!)
  wait_for 10 bash -c "[[ \$('$probe' wm) == Openbox ]]" || fail "openbox did not start: $(cat "$work/openbox.log")"
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$launched
  wait_for 90 log_has "*** First frame rendered *****" || fail "no frame rendered"
  wait_for 30 log_has "UI: place Login" || fail "no log-on screen"
  frame=$(xdotool search --all --onlyvisible --pid "$pid" --class vmplay | head -1)
  centred=$(frame_geometry "$frame")
  [[ $centred == "128 142 1024x740" ]] || fail "the frame opened at $centred"
  screenshot_drawn wm-rest

  # A second lobby opens a step aside, not over the first.
  rendered=$(lines_of "*** First frame rendered *****")
  launch; second=$launched
  wait_for 90 more_than "$rendered" "*** First frame rendered *****" || fail "the second lobby rendered no frame"
  second_frame=$(xdotool search --all --onlyvisible --pid "$second" --class vmplay | head -1)
  [[ $(frame_geometry "$second_frame") == "160 174 1024x740" ]] ||
    fail "the second lobby opened at $(frame_geometry "$second_frame")"
  screenshot_drawn wm-second
  kill -TERM "$second"
  wait_for 30 not_running "$second" || fail "the second lobby did not close"

  move_and_maximise_by_the_band wm
  find_password_comes_to_the_front
  # The frame takes the keyboard and the mouse as before: a log-on by real keys.
  log_on demo1 123456
  "$probe" close vmplay || fail "cannot close"
  wait_for 10 not_running "$pid" || fail "still running 10 s after closing"
  wait "$pid"; rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc"
  ;;

the_frame_moves_and_maximises_on_a_bare_server)
  [[ -n ${DISPLAY:-} ]] || exit 77
  if "$probe" wm >/dev/null; then echo "a window manager runs on this display"; exit 77; fi
  launch; pid=$launched
  wait_for 90 log_has "*** First frame rendered *****" || fail "no frame rendered"
  frame=$(xdotool search --all --onlyvisible --pid "$pid" --class vmplay | head -1)
  [[ $(frame_geometry "$frame") == "128 142 1024x740" ]] || fail "the frame opened at $(frame_geometry "$frame")"
  screenshot_drawn bare-rest
  move_and_maximise_by_the_band bare
  "$probe" close vmplay || fail "cannot close"
  wait_for 10 not_running "$pid" || fail "still running 10 s after closing"
  wait "$pid"; rc=$?
  [[ $rc == 0 ]] || fail "exit code $rc"
  ;;

a_refused_bank_password_is_typed_again)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # demo1 withdraws 300 with a wrong bank password: "银行密码错误，请重新输入！" comes, Return
  # answers it, and the right password typed as told goes into the emptied box, which has the
  # keyboard again: the money moves, as the simulated server's figures say. Twice, then again
  # in the bank opened a second time. Keys as a user types them.
  start_platform
  start_and_log_on
  wait_for 30 log_has "UI: lobby server state 3" || fail "the lobby server is not connected"
  server_bank() { grep -a "^  figures of 10001: " "$work/server.log" | tail -1 | sed 's/.*, bank //'; }
  withdrawals() { grep -c "^lobby: [0-9]* asks 23/2 " "$work/server.log"; }
  refused="UI: message 银行密码错误，请重新输入！"
  bank=20000 round=0
  for opening in 1 2; do
    opens=$(lines_of "UI: panel Bank open")
    click OpenBank
    wait_for 20 more_than "$opens" "UI: panel Bank open" || fail "the bank did not open ($opening)"
    for attempt in $(seq $((3 - opening))); do
      round=$((round + 1))
      retype_into Amount 300
      xdotool key Tab
      wait_for 10 has_keyboard Password || fail "Tab did not reach the bank password (round $round)"
      xdotool type --delay 40 654320
      refusals=$(lines_of "$refused") asked=$(withdrawals)
      sleep 1.1  # past the lobby's interval since the last request
      xdotool key Return
      wait_for 20 more_than "$refusals" "$refused" || fail "the wrong password was not refused (round $round)"
      (($(withdrawals) == asked + 1)) || fail "the wrong password went out $(($(withdrawals) - asked)) times"
      [[ $(server_bank) == "$bank" || ($round == 1 && -z $(server_bank)) ]] || fail "a refused withdrawal moved money"
      sleep 1  # the user reads the notice
      screenshot refused-$round
      focused=$(focus_lines Password) closes=$(lines_of "UI: message closed")
      xdotool key Return
      wait_for 10 more_than "$closes" "UI: message closed" || fail "Return did not answer the notice (round $round)"
      wait_for 10 focused_since Password "$focused" || fail "the bank password did not get the keyboard back (round $round)"
      xdotool type --delay 40 654321
      xdotool key Return
      bank=$((bank - 300))
      wait_for 20 eval '[[ $(server_bank) == '"$bank"' ]]' ||
        fail "the right password typed again moved no money: the server holds $(server_bank), not $bank (round $round)"
      screenshot withdrawn-$round
    done
    closes=$(lines_of "UI: panel Bank closed")
    xdotool key Escape
    wait_for 20 more_than "$closes" "UI: panel Bank closed" || fail "Escape did not close the bank"
  done
  ! grep -q "bad request" "$work/server.log" || fail "$(grep -m1 'bad request' "$work/server.log")"
  ;;

a_changed_password_is_the_one_remembered)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # demo1 logs on with "记住密码" and changes its log-on password in 设置 → 帐号安全; after
  # 切换帐号 the card offers the new password, and 登录 alone logs on with it; so it does
  # after a restart of the lobby (the same server, which holds the new password).
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$launched
  log_on demo1 123456 remember
  wait_for 30 log_has "UI: lobby server state 3" || fail "the lobby server is not connected"
  opens=$(lines_of "UI: panel Settings open")
  click OpenSettings
  wait_for 20 more_than "$opens" "UI: panel Settings open" || fail "设置 did not open"
  places=$(lines_of "UI: place Old ")
  click TabSecurityTab
  wait_for 20 more_than "$places" "UI: place Old " || fail "帐号安全 did not show"
  type_into Old 123456
  for field in abcdef abcdef; do
    xdotool key Tab
    xdotool type --delay 40 "$field"
  done
  sleep 1.1  # past the lobby's interval since the last request
  xdotool key Return
  wait_for 20 log_has "UI: message 密码修改成功！" || fail "the change was not taken"
  grep -q "^  log-on password of 10001 changed" "$work/server.log" || fail "the server did not change the password"
  sleep 1
  screenshot changed
  closes=$(lines_of "UI: message closed")
  xdotool key Return
  wait_for 10 more_than "$closes" "UI: message closed" || fail "Return did not answer the notice"
  card() { grep -a "UI: password box " "$work/Tarnwick.log" | tail -1 | sed 's/.*UI: password box //'; }
  log_on_as_shown() {
    local logons
    logons=$(lines_of "UI: logged on")
    click Login
    wait_for 30 more_than "$logons" "UI: logged on" || fail "登录 with the password the card offered did not log on"
  }
  log_off
  [[ $(card) == filled ]] || fail "after 切换帐号 the card offers no password"
  refusals=$(grep -c "refused with code 3" "$work/server.log")
  log_on_as_shown
  (($(grep -c "refused with code 3" "$work/server.log") == refusals)) || fail "the card offered the old password"
  "$probe" close vmplay || fail "cannot close"
  wait_for 20 not_running "$pid" || fail "still running after closing"
  mv "$work/Tarnwick.log" "$work/Tarnwick-1.log"
  launch; pid=$launched client_pid=$launched
  wait_for 90 log_has "UI: logon card: " || fail "no log-on card after the restart"
  frame=$(xdotool search --all --pid "$pid" --class vmplay | head -1)
  grep -a "UI: logon card: " "$work/Tarnwick.log" | tail -1 | grep -q "记住密码 ticked, password filled" ||
    fail "the restarted card shows $(grep -a 'UI: logon card: ' "$work/Tarnwick.log" | tail -1)"
  sleep 1
  screenshot restarted
  log_on_as_shown
  ! grep -q "refused with code 3" "$work/server.log" || fail "a log-on was refused with the old password"
  ;;

a_guest_is_kept_out_of_the_bank)
  [[ -n ${DISPLAY:-} ]] || exit 77
  # The guest of this machine opens the bank: the panel says it has none and offers nothing
  # to send; opened again, the same; demo1 after it has its bank again.
  start_platform
  export TARNWICK_UI_TRACE=1
  . "$(dirname "$0")/ui-input.sh"
  launch; pid=$launched client_pid=$launched
  wait_for 90 grep -aqF "UI: place Login" "$work/Tarnwick.log" || fail "no log-on screen"
  frame=$(xdotool search --all --pid "$pid" --class vmplay | head -1)
  logons=$(lines_of "UI: logged on")
  click Guest
  wait_for 30 more_than "$logons" "UI: logged on" || fail "the guest was not logged on"
  wait_for 30 log_has "UI: message 该账号属于游客账号，银行功能不能使用!" || fail "the guest was not told at its log-on"
  click OK
  wait_for 30 log_has "UI: lobby server state 3" || fail "the lobby server is not connected"
  for opening in 1 2; do
    opens=$(lines_of "UI: panel Bank open") notes=$(lines_of "UI: bank: 该账号属于游客账号")
    click OpenBank
    wait_for 20 more_than "$opens" "UI: panel Bank open" || fail "the bank did not open ($opening)"
    more_than "$notes" "UI: bank: 该账号属于游客账号" || fail "the bank did not tell the guest it has none ($opening)"
    sleep 1
    screenshot guest-bank-$opening
    xdotool key Return
    closes=$(lines_of "UI: panel Bank closed")
    xdotool key Escape
    wait_for 20 more_than "$closes" "UI: panel Bank closed" || fail "Escape did not close the bank"
  done
  ! grep -q "asks 23/[0-9]* " "$work/server.log" || fail "a bank request went out: $(grep -m1 'asks 23/' "$work/server.log")"
  log_off
  log_on demo1 123456
  opens=$(lines_of "UI: panel Bank open")
  click OpenBank
  wait_for 20 more_than "$opens" "UI: panel Bank open" || fail "demo1's bank did not open"
  wait_for 10 log_has "UI: place Withdraw " || fail "demo1's bank shows no pages"
  ;;

*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac
echo "PASS: $scenario"
