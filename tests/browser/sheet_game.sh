#!/usr/bin/env bash
# The browser tests' game: a one-minute H.264/AAC recording and 20 pitches,
# one outside the recording (skipped) and one whose cut a stand-in ffmpeg
# refuses (failed), served by tarnwick_service and cut by tarnwick_cli with
# two jobs. Leaves the output folder, with its clip sheet, in WORK/clips.
#
#   sheet_game.sh WORK TARNWICK_CLI TARNWICK_SERVICE
set -euo pipefail
work=$1 cli=$2 service=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
game_pk=3500
rm -rf "$work"
mkdir -p "$work/game" "$work/pitches" "$work/tools"

# 17:10:03 by the camera's Eastern clock is 21:10:03 UTC. A picture that
# changes every frame and a tone, at a size and codec every browser plays.
ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=480x270:rate=30" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 30 -c:a aac -b:a 64k \
  -metadata creation_time=2024-04-07T17:10:03Z -y "$work/game/game.mp4"

start_epoch=$(date -u -d '2024-04-07 21:10:03' +%s)
stamp() {  # milliseconds after the recording start -> RFC 3339 UTC
  TZ=UTC printf '%(%Y-%m-%dT%H:%M:%S)T.%03dZ' $((start_epoch + $1 / 1000)) $(($1 % 1000))
}
batters=("Rúben Ostávio" "Kel O'Varra" "<img src=x onerror=alert(1)>" "Dale Wendt Jr.")
results=("Ball" "Called Strike" "Foul" "In play, out(s)")
{
  echo '{"clips": ['
  for ((i = 0; i < 20; i++)); do
    at=$((2000 + i * 2800))
    id=$(printf 'pitch-%02d' "$i")
    ((i == 7)) && id=fail-me
    # The last pitch is thrown after the recording has ended.
    ((i == 19)) && at=90000
    batter=${batters[$((i / 5))]}
    printf '  {"play_id": "%s", "batter_name": "%s", "inning": %d, "pitch_number": %d, "pitch_result": "%s", "start_time": "%s", "end_time": "%s"}' \
      "$id" "$batter" $((1 + i / 7)) $((1 + i % 5)) "${results[$((i % 4))]}" "$(stamp "$at")" "$(stamp $((at + 2000)))"
    ((i + 1 < 20)) && echo , || echo
  done
  echo ']}'
} > "$work/pitches/$game_pk.json"

# ffmpeg as it is, but for the one cut it refuses as a full disk would.
real_ffmpeg=$(command -v ffmpeg)
cat > "$work/tools/ffmpeg" <<SCRIPT
#!/bin/sh
for word in "\$@"; do
  case "\$word" in *fail-me*.partial.mp4) echo "No space left on device" >&2; exit 1 ;; esac
done
exec "$real_ffmpeg" "\$@"
SCRIPT
chmod +x "$work/tools/ffmpeg"
ln -s "$(command -v ffprobe)" "$work/tools/ffprobe"

source "$root/scripts/lib/local-service.sh"
start_local_service_program "$service" "$work/pitches" "$work/service.log"
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
TARNWICK_API_URL=$service_url FFMPEG_PATH=$work/tools \
  "$cli" "$work/game/game.mp4" -o "$work/clips" --game-pk "$game_pk" --jobs 2 > "$work/run.log" 2>&1
test -s "$work/clips/index.html"
