#!/usr/bin/env bash
# How long --export-game takes to join a 3-hour recording into one movie with
# a chapter per pitch, against `cat` of the same files into one file on the
# same disk. Makes a 2-minute low-resolution source and stream-copies it in a
# loop into three one-hour camera files (kept in $BUILD_DIR/export-game for
# later runs, about 1 GiB), serves 600 pitches with the local stand-in
# service, and times each ROUNDS times (default 2) from a warm page cache.
# The export is timed from the run's line that starts the movie, its last
# step, to the movie synced to the disk, as cat's copy is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/export-game
rounds=${ROUNDS:-2}
game_pk=2000002
hour=3600
pitch_count=600

"$root/scripts/build" tarnwick_cli tarnwick_service
cli=$build/src/cli/tarnwick_cli
ffmpeg=$(command -v ffmpeg)

# 17:10:03 Eastern daylight time on 7 April 2024 is 21:10:03 UTC.
start_epoch=$(date -u -d '2024-04-07 21:10:03' +%s)
mkdir -p "$work/recording" "$work/pitches"
source_file=$work/source.mp4
if [[ ! -s $source_file ]]; then
  echo "Generating a 2-minute source"
  # 640x360 at 30 fps, a keyframe every 2 s, with AAC sound, as a venue camera might record.
  "$ffmpeg" -hide_banner -loglevel error -f lavfi -i "testsrc2=size=640x360:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 120 -c:v libx264 -preset ultrafast -g 60 \
    -pix_fmt yuv420p -c:a aac -b:a 128k -y "$source_file.partial.mp4"
  mv "$source_file.partial.mp4" "$source_file"
fi
for part in 1 2 3; do
  file=$work/recording/part$part.mp4
  [[ -s $file ]] && continue
  creation=$(date -u -d "@$((start_epoch - 4 * 3600 + (part - 1) * hour))" +%Y-%m-%dT%H:%M:%SZ)
  echo "Looping the source into $file (one hour, stream copy)"
  "$ffmpeg" -hide_banner -loglevel error -stream_loop -1 -i "$source_file" -t "$hour" -c copy \
    -metadata creation_time="$creation" -y "$file.partial.mp4"
  mv "$file.partial.mp4" "$file"
done

# One pitch of 8 s every 18 s from 10 s on.
source "$root/bench/lib/pitch-list.sh"
write_pitch_list "$work/pitches/$game_pk.json" "$start_epoch" "$pitch_count" 10000 18000 8000 67

source "$root/scripts/lib/local-service.sh"
start_local_service "$build" "$work/pitches" "$work/service.out"
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT
url=$service_url

source "$root/bench/lib/timing.sh"
cat "$work/recording"/*.mp4 > /dev/null  # every run starts from a warm page cache

# Each console line with the time it came: the export runs from the line that
# starts the movie to the one that saves it, whatever the cuts before it took.
stamped() { while IFS= read -r line; do printf '%s %s\n' "$(now)" "$line"; done; }

cat_times=() export_times=() run_times=()
for ((round = 1; round <= rounds; round++)); do
  rm -f "$work/joined.bin"
  begin=$(now)
  cat "$work/recording"/part{1,2,3}.mp4 > "$work/joined.bin"
  sync "$work/joined.bin"  # both times run until the file is on the disk
  cat_times+=("$(seconds_since "$begin")")
  rm -f "$work/joined.bin"

  rm -rf "$work/clips" "$work/game.mp4"
  begin=$(now)
  TARNWICK_API_URL=$url "$cli" "$work/recording" -o "$work/clips" --game-pk "$game_pk" --jobs 4 \
    --export-game "$work/game.mp4" 2> "$work/export.err" | stamped > "$work/export.out"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || { echo "the run failed, see $work/export.err" >&2; exit 1; }
  sync "$work/game.mp4"
  to=$(now)
  run_times+=("$(seconds_since "$begin")")
  # The movie is the run's last step: from its first line to the file on the disk.
  from=$(awk '/ Writing the game movie /{ print $1 }' "$work/export.out")
  export_times+=("$(awk -v a="$from" -v b="$to" 'BEGIN { printf "%.3f", b - a }')")
done

chapters=$(ffprobe -v error -show_chapters -of csv "$work/game.mp4" | wc -l)
bytes=$(stat -c %s "$work/game.mp4")
rm -rf "$work/game.mp4" "$work/clips"
cat_best=$(fastest "${cat_times[@]}") export_best=$(fastest "${export_times[@]}")
echo "3-hour recording, 3 files, $((bytes / 1048576)) MiB joined, $chapters chapters"
echo "cat of the files:           ${cat_times[*]} s (best $cat_best)"
echo "the movie of --export-game: ${export_times[*]} s (best $export_best)"
echo "the whole run (600 clips):  ${run_times[*]} s"
awk -v e="$export_best" -v c="$cat_best" 'BEGIN { printf "export / cat: %.2f\n", e / c }'
