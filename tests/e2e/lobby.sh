#!/usr/bin/env bash
# End-to-end scenarios of Tarnwick, each in a program folder of its own.
#   lobby.sh <scenario> <program folder of the build> <x11probe> [<lobby_peer> <PlatformServer>]
set -uo pipefail
scenario=$1 bin=$2 probe=$3 peer=${4:-} server=${5:-}

fail() {
  echo "FAIL: $*" >&2
  [[ -f $work/Tarnwick.log ]] && sed 's/^/  log: /' "$work/Tarnwick.log" >&2
  [[ -s $work/stderr.txt ]] && tail -20 "$work/stderr.txt" | sed 's/^/  stderr: /' >&2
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

*)
  echo "unknown scenario $scenario" >&2
  exit 2
  ;;
esac
echo "PASS: $scenario"
