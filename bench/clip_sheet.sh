#!/usr/bin/env bash
# What the clip sheet (index.html and a picture a clip, made in the cuts'
# pool) adds to a run: tarnwick_cli over 300 pitches at --jobs 2 (JOBS), with
# the sheet and with --no-sheet, ROUNDS (default 3) times each in turn, and
# the fastest of each with their ratio. The recording is cut_ratio.sh's (two
# 30-minute files, 640x360, 30 fps, a key frame every 2 s), generated here
# when that benchmark has not made it yet and kept in $BUILD_DIR/cut-ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
recording=$build/cut-ratio/recording
work=$build/clip-sheet-bench
jobs=${JOBS:-2}
rounds=${ROUNDS:-3}

"$root/scripts/build" tarnwick_cli tarnwick_service
cli=$build/src/cli/tarnwick_cli

start_epoch=$(date -u -d '2024-04-07 21:10:03' +%s)
mkdir -p "$work/pitches"
source "$root/bench/lib/venue-recording.sh"
game_pk=$venue_game_pk pitch_count=$venue_pitch_count
make_venue_recording "$recording" "$start_epoch" "$venue_part_seconds"
write_venue_pitches "$work/pitches/$game_pk.json" "$start_epoch"

source "$root/scripts/lib/local-service.sh"
start_local_service "$build" "$work/pitches" "$work/service.out"
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true' EXIT

source "$root/bench/lib/timing.sh"
cat "$recording"/*.mp4 > /dev/null  # every run starts from a warm page cache
declare -A times
run() {  # NAME [ARGS...]
  local name=$1 begin
  shift
  rm -rf "$work/clips"
  begin=$(now)
  if ! TARNWICK_API_URL=$service_url "$cli" "$recording" -o "$work/clips" --game-pk "$game_pk" --jobs "$jobs" "$@" \
    > "$work/$name.out" 2>&1; then
    echo "tarnwick_cli $* failed, see $work/$name.out" >&2
    exit 1
  fi
  times[$name]+="$(seconds_since "$begin") "
}
for ((round = 0; round < rounds; round++)); do
  run bare --no-sheet
  run sheet
  pictures=$(find "$work/clips/thumbs" -name '*.jpg' | wc -l)
  [[ -s $work/clips/index.html && $pictures -eq $pitch_count ]] ||
    { echo "the sheet's run left $pictures pictures" >&2; exit 1; }
done
read -r -a bare_times <<< "${times[bare]}"
read -r -a sheet_times <<< "${times[sheet]}"
bare=$(fastest "${bare_times[@]}") sheet=$(fastest "${sheet_times[@]}")
echo "$pitch_count pitches, --jobs $jobs, fastest of $rounds (all: bare ${times[bare]}/ sheet ${times[sheet]})"
printf '  --no-sheet      %8.1f s\n' "$bare"
printf '  with the sheet  %8.1f s   ratio %.3f (target: at most 1.15)\n' "$sheet" \
  "$(awk -v a="$sheet" -v b="$bare" 'BEGIN { print a / b }')"
