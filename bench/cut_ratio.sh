#!/usr/bin/env bash
# How much a full tarnwick_cli run costs over the bare ffmpeg cuts it makes.
# Generates an hour-long two-file recording (kept in $BUILD_DIR/cut-ratio for
# later runs), serves 300 pitches with the local stand-in service, times the
# program, then times the very same ffmpeg commands run back to back from a
# plain shell loop, and prints both wall times and their ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/cut-ratio
game_pk=2000001
part_seconds=1800
pitch_count=300

"$root/scripts/build" tarnwick_cli tarnwick_service
cli=$build/src/cli/tarnwick_cli
service=$build/tools/service/tarnwick_service
ffmpeg=$(command -v ffmpeg)

# 17:10:03 Eastern daylight time on 7 April 2024 is 21:10:03 UTC.
start_epoch=$(date -u -d '2024-04-07 21:10:03' +%s)
mkdir -p "$work/recording" "$work/pitches"
for part in 1 2; do
  file=$work/recording/part$part.mp4
  [[ -s $file ]] && continue
  offset=$(( (part - 1) * part_seconds ))
  creation=$(date -u -d "@$((start_epoch - 4 * 3600 + offset))" +%Y-%m-%dT%H:%M:%SZ)
  echo "Generating $file (30 minutes, takes a few minutes)"
  # 640x360 at 30 fps with a keyframe every 2 s, as a venue camera might record.
  "$ffmpeg" -hide_banner -loglevel error -ss "$offset" -f lavfi -i "testsrc2=size=640x360:rate=30" \
    -t "$part_seconds" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 60 \
    -metadata creation_time="$creation" -y "$file.partial.mp4"
  mv "$file.partial.mp4" "$file"
done

# Pitches of 7.5 s every 11.95 s from 5 s on; a few cross the file boundary.
stamp() {  # milliseconds after the recording start -> RFC 3339 UTC
  TZ=UTC printf '%(%Y-%m-%dT%H:%M:%S)T.%03dZ' $((start_epoch + $1 / 1000)) $(($1 % 1000))
}
{
  echo '{"clips": ['
  for ((i = 0; i < pitch_count; i++)); do
    at=$((5000 + i * 11950))
    printf '  {"play_id": "bench-%03d", "batter_name": "Batter %d", "inning": %d, "pitch_number": %d, "pitch_result": "Ball", "start_time": "%s", "end_time": "%s"}' \
      "$i" $((i % 9)) $((1 + i / 34)) $((1 + i % 6)) "$(stamp "$at")" "$(stamp $((at + 7500)))"
    ((i + 1 < pitch_count)) && echo , || echo
  done
  echo ']}'
} > "$work/pitches/$game_pk.json"

service_log=$work/service.out
"$service" "$work/pitches" --port 0 > "$service_log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [[ -s $service_log ]] && break
  sleep 0.1
done
url=$(head -n 1 "$service_log")
[[ $url == http://* ]] || { echo "The local clip-data service did not start" >&2; exit 1; }

# A first run with a stand-in ffmpeg writes down every command (one argument
# per line) and a copy of each concat list, which the program deletes.
commands=$work/commands
rm -rf "$commands" "$work/recorder" "$work/clips"
mkdir -p "$commands" "$work/recorder"
cat > "$work/recorder/ffmpeg" <<EOF
#!/bin/sh
n=\$(ls '$commands' | grep -c '\.args\$' || true)
name=\$(printf '%04d' "\$n")
printf '%s\n' "\$@" > '$commands/'\$name.args
prev=
for a; do
  if [ "\$prev" = -i ]; then case "\$a" in *.txt) cp "\$a" '$commands/'\$name.list; printf '%s\n' "\$a" > '$commands/'\$name.where;; esac; fi
  prev=\$a
done
EOF
chmod +x "$work/recorder/ffmpeg"
FFMPEG_PATH=$work/recorder TARNWICK_API_URL=$url "$cli" "$work/recording" -o "$work/clips" --game-pk "$game_pk" \
  > "$work/recorded.out" 2>&1
cut_count=$(ls "$commands" | grep -c '\.args$')
rm -rf "$work/clips"

now() { date +%s.%N; }
seconds_since() { awk -v from="$1" -v to="$(now)" 'BEGIN { printf "%.3f", to - from }'; }
cat "$work/recording"/*.mp4 > /dev/null  # both runs start from a warm page cache

begin=$(now)
TARNWICK_API_URL=$url "$cli" "$work/recording" -o "$work/clips" --game-pk "$game_pk" > "$work/cli.out" 2>&1
program_seconds=$(seconds_since "$begin")
grep -q '^All done!$' "$work/cli.out" || { echo "tarnwick_cli did not finish, see $work/cli.out" >&2; exit 1; }
saved=$(grep -c '^Saved ' "$work/cli.out")

# The same commands from a plain loop; concat lists are put back first, as
# the program writes them before each joined cut.
begin=$(now)
for args_file in "$commands"/*.args; do
  base=${args_file%.args}
  list=
  if [[ -f $base.list ]]; then
    list=$(cat "$base.where")
    cp "$base.list" "$list"
  fi
  mapfile -t args < "$args_file"
  "$ffmpeg" "${args[@]}"
  if [[ -n $list ]]; then rm -f "$list"; fi
done
loop_seconds=$(seconds_since "$begin")

echo "pitches: $pitch_count, ffmpeg cuts: $cut_count, saved by tarnwick_cli: $saved"
printf 'tarnwick_cli:      %8.3f s\n' "$program_seconds"
printf 'plain ffmpeg loop: %8.3f s\n' "$loop_seconds"
awk -v a="$program_seconds" -v b="$loop_seconds" 'BEGIN { printf "ratio:             %8.3f\n", a / b }'
