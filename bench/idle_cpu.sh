#!/usr/bin/env bash
# CPU time an idle tarnwick window uses over 10 seconds, read from
# /proc/PID/stat (utime + stime) before and after. Two windows are measured on
# a private Xvfb display: a fresh one (no arguments, six still spinners) and
# one opened on a generated recording whose six previews, and the prefetched
# frames of every other offset, have all been grabbed.
#
#   bench/idle_cpu.sh          the Linux program
#   bench/idle_cpu.sh --wine   tarnwick.exe from the Windows distribution
#                              folder under wine, in a prefix of its own; the
#                              prefix's wineserver is measured beside it
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
wine=false
[[ ${1:-} == --wine ]] && wine=true
work=$build/idle-cpu
game_pk=717465
idle_seconds=10

"$root/scripts/build" tarnwick tarnwick_service
tarnwick=$build/src/gui/tarnwick
if $wine; then
  windows=${WINDOWS_BUILD_DIR:-$root/build-windows}
  "$root/scripts/build-windows"
  version=$(sed -n 's/^project(tarnwick VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
  dist=$windows/dist/tarnwick-$version-windows-x64
  work=$build/idle-cpu-wine
fi
ticks_per_second=$(getconf CLK_TCK)

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# A free display number: neither its socket nor its lock file exists.
display=
for number in $(seq 90 189); do
  [[ -e /tmp/.X11-unix/X$number || -e /tmp/.X$number-lock ]] && continue
  Xvfb ":$number" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [[ -e /tmp/.X11-unix/X$number ]] && break; sleep 0.1; done
  if [[ -e /tmp/.X11-unix/X$number ]]; then display=:$number; break; fi
done
[[ -n $display ]] || { echo "No Xvfb display could be started" >&2; exit 1; }

# Two 4-second files starting 17:10:03 Eastern (21:10:03 UTC), three pitches.
rm -rf "$work"
mkdir -p "$work/recording" "$work/pitches"
for part in 1 2; do
  ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc2=size=320x180:rate=10 -t 4 \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 1 \
    -metadata creation_time=2024-04-07T17:10:03Z -y "$work/recording/part$part.mp4"
done
cat > "$work/pitches/$game_pk.json" <<'JSON'
{"clips": [
  {"play_id": "a1", "batter_name": "A", "inning": 1, "start_time": "2024-04-07T21:10:03.500Z", "end_time": "2024-04-07T21:10:04.500Z"},
  {"play_id": "b2", "batter_name": "B", "inning": 1, "start_time": "2024-04-07T21:10:05.500Z", "end_time": "2024-04-07T21:10:06.500Z"},
  {"play_id": "c3", "batter_name": "C", "inning": 2, "start_time": "2024-04-07T21:10:08Z", "end_time": "2024-04-07T21:10:09.500Z"}]}
JSON

if $wine; then
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8 DISPLAY=$display
  unset WINEPATH FFMPEG_PATH
  wineboot -i >/dev/null 2>&1
  trap 'cleanup; wineserver -k 2>/dev/null || true' EXIT
fi
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

source "$root/scripts/lib/local-service.sh"
start_local_service "$build" "$work/pitches" "$work/service.out"
pids+=("$service_pid")
url=$service_url

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# Whether the window has an ffmpeg running. Under wine a finished child can
# linger as a zombie, so the bundled ffmpeg.exe is looked for by its command line.
grabbing() {
  if $wine; then
    grep -lsaF "$(windows_path "$dist")\ffmpeg\ffmpeg.exe" /proc/[0-9]*/cmdline >/dev/null
  else
    pgrep -P "$1" >/dev/null
  fi
}

# The wineserver of our prefix: the one whose environment names it.
wineserver_pid() {
  local environ
  for environ in $(grep -lsaF "WINEPREFIX=$WINEPREFIX" /proc/[0-9]*/environ); do
    local pid=${environ#/proc/}
    pid=${pid%/environ}
    [[ $(cat "/proc/$pid/comm" 2>/dev/null) == wineserver* ]] && { echo "$pid"; return; }
  done
}

# Waits until the window has had no ffmpeg child for 3 seconds in a row.
wait_for_quiet() {
  local pid=$1 quiet=0
  for _ in $(seq 600); do
    if grabbing "$pid"; then quiet=0; else quiet=$((quiet + 1)); fi
    ((quiet >= 15)) && return 0
    sleep 0.2
  done
  echo "The window kept grabbing frames for two minutes" >&2
  return 1
}

measure() {
  local name=$1
  shift
  local program=("$tarnwick")
  $wine && program=(wine "$dist/tarnwick.exe")
  DISPLAY=$display GSETTINGS_BACKEND=memory LIBGL_ALWAYS_SOFTWARE=1 TARNWICK_API_URL=$url \
    "${program[@]}" "$@" > "$work/$name.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  # A wine program takes a few seconds before its first ffmpeg.exe.
  if $wine; then sleep 10; else sleep 2; fi
  wait_for_quiet "$pid"
  local server=
  $wine && server=$(wineserver_pid)
  local before after server_before=0 server_after=0
  before=$(cpu_ticks "$pid")
  [[ -z $server ]] || server_before=$(cpu_ticks "$server")
  sleep "$idle_seconds"
  after=$(cpu_ticks "$pid")
  [[ -z $server ]] || server_after=$(cpu_ticks "$server")
  # SIGTERM would end a wine program outright; WM_CLOSE closes it as Windows does.
  if $wine; then wine taskkill /IM tarnwick.exe >/dev/null; else kill -TERM "$pid"; fi
  wait "$pid" || true
  awk -v name="$name" -v ticks=$((after - before)) -v hz="$ticks_per_second" -v span="$idle_seconds" \
    'BEGIN { printf "%-18s %6.2f s CPU in %d s idle (%.2f%%)\n", name ":", ticks / hz, span, 100 * ticks / hz / span }'
  if [[ -n $server ]]; then
    awk -v ticks=$((server_after - server_before)) -v hz="$ticks_per_second" -v span="$idle_seconds" \
      'BEGIN { printf "%-18s %6.2f s CPU in %d s idle (%.2f%%)\n", "  its wineserver:", ticks / hz, span, 100 * ticks / hz / span }'
  fi
}

if $wine; then
  recording=$(windows_path "$work/recording")
  clips=$(windows_path "$work/clips")
else
  recording=$work/recording
  clips=$work/clips
fi
measure fresh
measure previews "$recording" --output "$clips" --game-pk "$game_pk"
