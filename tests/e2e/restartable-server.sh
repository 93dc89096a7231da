# The simulated platform for scenarios that stop it and start it again on the same ports
# (the rooms' servers included): sourced after `work`, `server` (the PlatformServer
# program), `pids` and poll.sh are defined.

# start_server LOGON LOBBY ROOMS NAME [ARGUMENT...]: the server with its output in NAME.out,
# its log in NAME.log and its pid in server_pid (the arguments go to it); false when it
# ended before it was ready. The rooms take a run of ports from ROOMS on.
start_server() {
  local name=$4
  (cd "$work" && exec "$server" --logon-port "$1" --lobby-port "$2" --room-port "$3" "${@:5}" \
     --log "$work/$name.log" >"$work/$name.out" 2>&1) &
  server_pid=$!
  server_out="$work/$name.out"
  pids+=("$server_pid")
  ready_or_ended() { grep -q '^READY' "$server_out" || not_running "$server_pid"; }
  wait_for 30 ready_or_ended && grep -q '^READY' "$server_out"
}

# start_program: the program copied into `work`, set to log on at the platform started last
# (logon_port, lobby_port), started from another folder; its pid in `pid` (and in pids).
start_program() {
  printf '[GameFrame]\nInitMaxWindow=0\n[LOGON]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n[PROPERTY]\nServerIP=127.0.0.1\nServerPort=%s\nServerPortCount=1\n' \
         "$logon_port" "$lobby_port" >"$work/GameClient.INI"
  (cd / && exec "$work/Tarnwick" >"$work/stdout.txt" 2>"$work/stderr.txt") &
  pid=$!
  pids+=("$pid")
}

# start_first_server [ARGUMENT...]: the server "server" on ports the system chose, its rooms
# on a run of ports of the script's choosing (room_base on) so that a second server can take
# every port of the first; sets logon_port and lobby_port; false when it did not start.
# The rooms' run (about 1,100 ports) lies below the ports the system hands out for outgoing
# connections and for port 0, so that no connection of another program takes one of them.
start_first_server() {
  local ephemeral attempt
  read -r ephemeral _ </proc/sys/net/ipv4/ip_local_port_range 2>/dev/null || ephemeral=32768
  ((ephemeral > 13000)) || ephemeral=32768
  for attempt in 1 2 3 4 5; do
    room_base=$((10000 + RANDOM % ((ephemeral - 11200) / 100) * 100))
    start_server 0 0 "$room_base" server "$@" && break
    grep -q 'cannot listen' "$work/server.out" || break
  done
  grep -q '^READY' "$work/server.out" || return 1
  logon_port=$(sed -n 's/^READY logon=\([0-9]*\).*/\1/p' "$work/server.out")
  lobby_port=$(sed -n 's/^READY.*lobby=\([0-9]*\).*/\1/p' "$work/server.out")
}
