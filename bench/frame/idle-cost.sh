#!/usr/bin/env bash
# Launch-to-first-frame time and CPU used over 10 idle seconds: Tarnwick (its frame with the
# GUI, the skin attributes and the default skin loaded, the lobby connection idle) beside a
# bare OGRE program that renders the same viewport at the same 30 ms pacing, once cleared
# only ("bare") and once with the picture the idle lobby shows, the skin's background
# ("bare+bg", the like-for-like yardstick: on a software renderer the pixels dominate).
# Optimised build; runs under a virtual X server when no display is set.
#   bench/frame/idle-cost.sh [idle seconds]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
idle=${1:-10}
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
build="$top/build-bench"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_TESTS=ON >/dev/null
cmake --build "$build" --target Tarnwick bare_ogre -j3 >/dev/null

work=$(mktemp -d /tmp/tarnwick-idle-XXXXXX)
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
cp -r "$build/bin"/. "$work"/
mkdir -p "$work/home/Documents" "$work/home/config" "$work/home/runtime"
chmod 700 "$work/home/runtime"
export XDG_DOCUMENTS_DIR="$work/home/Documents" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/home/runtime"
ticks=$(getconf CLK_TCK)

now_ms() { date +%s%3N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure <name> <marker file> <marker text> <command...>
measure() {
  local name=$1 file=$2 marker=$3; shift 3
  local start; start=$(now_ms)
  "$@" >"$work/$name.out" 2>&1 &
  local pid=$!
  until grep -qF -- "$marker" "$file" 2>/dev/null; do
    kill -0 $pid 2>/dev/null || { echo "$name ended early" >&2; cat "$work/$name.out" >&2; exit 1; }
    sleep 0.01
  done
  local first=$(( $(now_ms) - start ))
  sleep 1
  local before; before=$(cpu_ticks $pid)
  sleep "$idle"
  local after; after=$(cpu_ticks $pid)
  kill $pid; wait $pid 2>/dev/null || true
  local cpu; cpu=$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$idle" 'BEGIN { printf "%.2f", t / hz }')
  local pct; pct=$(awk -v t=$((after - before)) -v hz="$ticks" -v s="$idle" 'BEGIN { printf "%.1f", 100 * t / hz / s }')
  printf '%-10s launch to first frame %5d ms   CPU over %s s idle: %s s (%s%% of a core)\n' \
         "$name" "$first" "$idle" "$cpu" "$pct"
  echo "$cpu" >"$work/$name.cpu"
}

# The lobby with its default skin, whose background covers the whole frame.
printf '[GameFrame]\r\nInitMaxWindow=0\r\nSkinID=1\r\n' >"$work/GameClient.INI"
measure bare "$work/bare.out" "first frame" "$build/bench/bare_ogre" "$work"
measure bare+bg "$work/bare+bg.out" "first frame" "$build/bench/bare_ogre" "$work" --background Skin/Default/Background.png
measure Tarnwick "$work/Tarnwick.log" "*** First frame rendered *****" "$work/Tarnwick"
for yardstick in bare bare+bg; do
  awk -v t="$(cat "$work/Tarnwick.cpu")" -v b="$(cat "$work/$yardstick.cpu")" -v n="$yardstick" \
      'BEGIN { if (b > 0) printf "Tarnwick / %s CPU: %.2f (target <= 1.5)\n", n, t / b }'
done
