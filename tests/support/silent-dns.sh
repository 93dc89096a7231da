#!/usr/bin/env bash
# Runs a command where every host-name look-up that reaches the name servers hangs, as
# behind a name server that has gone silent: in network and mount namespaces of its own,
# /etc/resolv.conf names 127.0.0.1 (with long waits), where a name server takes every
# question and answers none. It notes the name of each question, one a line, in the file
# that TARNWICK_SILENT_DNS_LOG names (set here for the command). Only the loopback
# interface is up in there; files reached by path (an X server's socket) stay reachable.
#   silent-dns.sh <command> [argument...]
# Exit status: the command's; 77 when the namespaces cannot be made here.
set -uo pipefail

if [[ ${1:-} == --inside ]]; then
  shift
  ip link set lo up || exit 77
  mount --bind "$TARNWICK_SILENT_DNS_DIR/resolv.conf" /etc/resolv.conf || exit 77
  python3 - "$TARNWICK_SILENT_DNS_LOG" "$TARNWICK_SILENT_DNS_DIR/ready" <<'EOF' &
import socket, sys
server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
server.bind(("127.0.0.1", 53))
# Questions over TCP are taken and never answered either.
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.bind(("127.0.0.1", 53))
tcp.listen(16)
log = open(sys.argv[1], "a", buffering=1)
open(sys.argv[2], "w").close()
while True:
    data, peer = server.recvfrom(4096)
    at, labels = 12, []
    while at < len(data) and data[at] and len(labels) < 64:
        labels.append(data[at + 1:at + 1 + data[at]].decode("ascii", "replace"))
        at += 1 + data[at]
    log.write(".".join(labels) + "\n")
EOF
  server=$!
  for _ in $(seq 100); do
    [[ -e $TARNWICK_SILENT_DNS_DIR/ready ]] && break
    sleep 0.05
  done
  [[ -e $TARNWICK_SILENT_DNS_DIR/ready ]] || { kill "$server"; exit 77; }
  "$@"
  rc=$?
  kill "$server" 2>/dev/null
  exit $rc
fi

command -v unshare >/dev/null && command -v ip >/dev/null && command -v python3 >/dev/null || exit 77
TARNWICK_SILENT_DNS_DIR=$(mktemp -d /tmp/silent-dns-XXXXXX) || exit 77
export TARNWICK_SILENT_DNS_DIR
export TARNWICK_SILENT_DNS_LOG=${TARNWICK_SILENT_DNS_LOG:-$TARNWICK_SILENT_DNS_DIR/questions.txt}
trap 'rm -rf "$TARNWICK_SILENT_DNS_DIR"' EXIT
printf 'nameserver 127.0.0.1\noptions timeout:30 attempts:5\n' >"$TARNWICK_SILENT_DNS_DIR/resolv.conf"
: >>"$TARNWICK_SILENT_DNS_LOG"
# A user who is not root maps to root inside, which the namespaces need.
map=()
((EUID == 0)) || map=(--map-root-user)
unshare "${map[@]}" --mount --net true 2>/dev/null || exit 77
unshare "${map[@]}" --mount --net "$0" --inside "$@"
