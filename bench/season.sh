#!/usr/bin/env bash
# What the season workflow costs over running the same games by hand: eight
# generated games of about 40 pitches each, cut with a numeric offset
#   1. by a shell loop of the same tarnwick_cli lines, two at a time (xargs -P 2),
#   2. by the workflow with -j 2,
#   3. by the workflow on the local one-node Slurm cluster (as root only), with
#      -j 2 as well, so that it too runs two games at a time,
# each from empty output folders. Prints the times, the workflow's ratio to the
# loop (aim: at most 1.05) and the overhead per game.
#
#   bench/season.sh            GAMES=4 PITCHES=20 for a quicker look
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/season-bench
games=${GAMES:-8}
pitches=${PITCHES:-40}

"$root/scripts/install-deps" snakemake slurm-wlm munge
"$root/scripts/build" tarnwick_cli tarnwick_service >/dev/null
cli=$build/src/cli/tarnwick_cli
source "$root/scripts/lib/local-service.sh"
mkdir -p "$work/games" "$work/pitches"

# Each game: 14 s per pitch, 8 s clips, 320x180 at 30 fps, two files; made once.
seconds=$((pitches * 14 + 20))
for g in $(seq "$games"); do
  folder=$work/games/game$g
  [[ -f $folder/part2.mp4 ]] && continue
  mkdir -p "$folder"
  half=$((seconds / 2))
  for part in 1 2; do
    ffmpeg -hide_banner -loglevel error -f lavfi -i "testsrc2=size=320x180:rate=30:duration=$half" \
      -c:v libx264 -preset ultrafast -g 60 -metadata "creation_time=2024-04-07T17:$(printf %02d $((part == 1 ? 10 : 10 + half / 60))):$(printf %02d $((part == 1 ? 0 : half % 60)))Z" \
      -y "$folder/part$part.mp4"
  done
done
python3 - "$work/pitches" "$games" "$pitches" <<'PY'
import json, sys
from datetime import datetime, timedelta, timezone
folder, games, pitches = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start = datetime(2024, 4, 7, 21, 10, 0, tzinfo=timezone.utc)
for g in range(1, games + 1):
    clips = []
    for p in range(pitches):
        begin = start + timedelta(seconds=10 + 14 * p)
        clips.append({"play_id": f"g{g}-p{p}", "batter_name": f"Batter {p % 9}", "inning": 1 + p // 6,
                      "pitch_number": 1 + p % 5, "pitch_result": "Ball",
                      "start_time": begin.strftime("%Y-%m-%dT%H:%M:%SZ"),
                      "end_time": (begin + timedelta(seconds=8)).strftime("%Y-%m-%dT%H:%M:%SZ")})
    with open(f"{folder}/{9000 + g}.json", "w") as file:
        json.dump({"clips": clips}, file)
PY

manifest=$work/season.csv
{
  echo "game_pk,source,output,calibration_offset"
  for g in $(seq "$games"); do echo "$((9000 + g)),games/game$g,clips/game$g,0"; done
} > "$manifest"
# The loop runs exactly the lines the workflow runs.
lines=$work/lines.txt
PYTHONPATH=$root/workflow python3 - "$manifest" "$cli" > "$lines" <<'PY'
import shlex, sys
from manifest import cli_arguments, log_path, read_manifest
for game in read_manifest(sys.argv[1]):
    print(f"mkdir -p {shlex.quote(game.output_path)} && {shlex.join(cli_arguments(game, sys.argv[2], 1))} "
          f"> {shlex.quote(log_path(game))} 2>&1 && touch {shlex.quote(game.output_path)}/.tarnwick-done")
PY

start_local_service "$build" "$work/pitches" "$work/service.log"
trap 'kill "$service_pid" 2>/dev/null; "$root/scripts/lib/local-slurm" stop "$work/slurm" 2>/dev/null || true' EXIT
export TARNWICK_API_URL=$service_url

fresh() { rm -rf "$work/clips" "$work/.snakemake" "$work/season-report.csv"; sync; }
elapsed() { awk -v begin="$1" -v now="$(date +%s.%N)" 'BEGIN { print now - begin }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
per_game() { awk -v a="$1" -v b="$2" -v n="$games" 'BEGIN { printf "%.2fs", (a - b) * 2 / n }'; }
clips_made() { find "$work/clips" -name '*.mp4' ! -name '*.partial.mp4' | wc -l; }

fresh
begin=$(date +%s.%N)
tr '\n' '\0' < "$lines" | xargs -0 -P 2 -I{} bash -c {}
loop=$(elapsed "$begin")
loop_clips=$(clips_made)

fresh
begin=$(date +%s.%N)
snakemake -s "$root/workflow/Snakefile" -d "$work" --config manifest="$manifest" tarnwick_cli="$cli" \
  -j 2 --keep-going --rerun-incomplete --quiet >"$work/local.log" 2>&1
local_time=$(elapsed "$begin")
local_clips=$(clips_made)

slurm_time=""
if [[ $(id -u) -eq 0 ]]; then
  eval "$("$root/scripts/lib/local-slurm" start "$work/slurm")"
  fresh
  begin=$(date +%s.%N)
  snakemake -s "$root/workflow/Snakefile" -d "$work" --config manifest="$manifest" tarnwick_cli="$cli" \
    --profile "$root/workflow/profiles/slurm" -j 2 --quiet >"$work/slurm.log" 2>&1
  slurm_time=$(elapsed "$begin")
  slurm_clips=$(clips_made)
  "$root/scripts/lib/local-slurm" stop "$work/slurm"
fi

printf '%d games, %d pitches each, on %d cores\n' "$games" "$pitches" "$(nproc)"
printf '%-28s %8s %7s %8s %14s\n' run seconds clips ratio "overhead/game"
printf '%-28s %8.1f %7d %8s %14s\n' "shell loop, 2 at a time" "$loop" "$loop_clips" 1.00 -
printf '%-28s %8.1f %7d %8s %14s\n' "workflow -j 2" "$local_time" "$local_clips" \
  "$(ratio "$local_time" "$loop")" "$(per_game "$local_time" "$loop")"
if [[ -n $slurm_time ]]; then
  printf '%-28s %8.1f %7d %8s %14s\n' "workflow, Slurm profile" "$slurm_time" "$slurm_clips" \
    "$(ratio "$slurm_time" "$loop")" "$(per_game "$slurm_time" "$loop")"
fi
