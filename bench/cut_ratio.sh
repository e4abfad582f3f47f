#!/usr/bin/env bash
# How much a full tarnwick_cli run costs over the bare ffmpeg cuts it makes.
# Generates an hour-long two-file recording (kept in $BUILD_DIR/cut-ratio for
# later runs), serves 300 pitches with the local stand-in service, times the
# program with --jobs 1, 2 and 4 (JOBS="1 2 4"), then times the very same
# ffmpeg commands run back to back from a plain shell loop, and prints the wall
# times and their ratios. ROUNDS (default 2) sets how often each is run.
#
# WINE_TOOLS=FOLDER times tarnwick_cli.exe of the Windows build instead, under
# wine, with the ffmpeg.exe and ffprobe.exe in FOLDER, against the same
# commands run by cmd.exe from a batch file under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$build/cut-ratio

"$root/scripts/build" tarnwick_cli tarnwick_service
cli=$build/src/cli/tarnwick_cli
ffmpeg=$(command -v ffmpeg)
wine_tools=${WINE_TOOLS:+$(cd "$WINE_TOOLS" && pwd)}
if [[ -n $wine_tools ]]; then
  windows_build=${WINDOWS_BUILD_DIR:-$root/build-windows}
  "$root/scripts/build-windows" tarnwick_cli
  # A prefix of the benchmark's own, with one wineserver for the whole run.
  export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEPATH=
  # Started before wineboot: a server that wineboot left running for a few
  # seconds would refuse -p.
  wineserver -k 2>/dev/null || true
  wineserver -p
  wineboot -i >/dev/null 2>&1
fi
windows_path() { local path=${1//\//\\}; echo "Z:$path"; }

# 17:10:03 Eastern daylight time on 7 April 2024 is 21:10:03 UTC.
start_epoch=$(date -u -d '2024-04-07 21:10:03' +%s)
mkdir -p "$work/pitches"
source "$root/bench/lib/venue-recording.sh"
game_pk=$venue_game_pk pitch_count=$venue_pitch_count
make_venue_recording "$work/recording" "$start_epoch" "$venue_part_seconds" "$ffmpeg"
write_venue_pitches "$work/pitches/$game_pk.json" "$start_epoch"

source "$root/scripts/lib/local-service.sh"
start_local_service "$build" "$work/pitches" "$work/service.out"
trap 'kill "$service_pid" 2>/dev/null; wait "$service_pid" 2>/dev/null || true
      [[ -z $wine_tools ]] || wineserver -k 2>/dev/null || true' EXIT
url=$service_url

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
ln -s "$(command -v ffprobe)" "$work/recorder/ffprobe"  # FFMPEG_PATH names the folder of both tools
if ! FFMPEG_PATH=$work/recorder TARNWICK_API_URL=$url "$cli" "$work/recording" -o "$work/clips" \
  --game-pk "$game_pk" > "$work/recorded.out" 2>&1; then
  echo "Recording the commands failed, see $work/recorded.out" >&2
  exit 1
fi
cut_count=$(ls "$commands" | grep -c '\.args$')
rm -rf "$work/clips"

source "$root/bench/lib/timing.sh"
cat "$work/recording"/*.mp4 > /dev/null  # every run starts from a warm page cache

declare -A program_seconds
run_program() {  # JOBS
  rm -rf "$work/clips"
  local begin status=0
  begin=$(now)
  if [[ -n $wine_tools ]]; then
    FFMPEG_PATH=$(windows_path "$wine_tools") TARNWICK_API_URL=$url wine "$windows_build/src/cli/tarnwick_cli.exe" \
      "$(windows_path "$work/recording")" -o "$(windows_path "$work/clips")" --game-pk "$game_pk" --jobs "$1" \
      > "$work/cli-$1.out" 2>&1 || status=$?
  else
    TARNWICK_API_URL=$url "$cli" "$work/recording" -o "$work/clips" --game-pk "$game_pk" --jobs "$1" \
      > "$work/cli-$1.out" 2>&1 || status=$?
  fi
  program_seconds[$1]+="$(seconds_since "$begin") "
  if [[ $status -ne 0 ]]; then
    echo "tarnwick_cli --jobs $1 failed, see $work/cli-$1.out" >&2
    exit 1
  fi
}

# Under wine, the same loop as a batch file: each line starts ffmpeg.exe from
# within wine, as the program does, with the recorded paths on drive Z:.
write_batch_loop() {
  local args_file base arg line
  {
    echo '@echo off'
    for args_file in "$commands"/*.args; do
      base=${args_file%.args}
      if [[ -f $base.list ]]; then
        sed "s|^file '/|file 'Z:/|" "$base.list" > "$base.wine-list"
        echo "copy /y \"$(windows_path "$base.wine-list")\" \"$(windows_path "$(cat "$base.where")")\" >nul"
      fi
      line="\"$(windows_path "$wine_tools/ffmpeg.exe")\""
      while IFS= read -r arg; do
        [[ $arg == /* ]] && arg=$(windows_path "$arg")
        line+=" \"$arg\""
      done < "$args_file"
      echo "$line"
      if [[ -f $base.list ]]; then echo "del \"$(windows_path "$(cat "$base.where")")\""; fi
    done
  } | sed 's/$/\r/' > "$work/loop.bat"
}
[[ -z $wine_tools ]] || write_batch_loop

# The same commands from a plain loop into fresh folders; concat lists are put
# back first, as the program writes them before each joined cut.
run_loop() {
  rm -rf "$work/clips"
  if [[ -n $wine_tools ]]; then
    for args_file in "$commands"/*.args; do mkdir -p "$(dirname "$(tail -n 1 "$args_file")")"; done
    local begin
    begin=$(now)
    wine cmd /c "$(windows_path "$work/loop.bat")" > "$work/loop.out" 2>&1
    loop_seconds+=("$(seconds_since "$begin")")
    return
  fi
  local args_file base list begin
  for args_file in "$commands"/*.args; do mkdir -p "$(dirname "$(tail -n 1 "$args_file")")"; done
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
  loop_seconds+=("$(seconds_since "$begin")")
}

# Rounds alternate the two so that load from elsewhere hits both alike; the
# fastest of each is compared.
read -r -a job_counts <<< "${JOBS:-1 2 4}"
loop_seconds=()
for ((round = 0; round < ${ROUNDS:-2}; round++)); do
  for jobs in "${job_counts[@]}"; do run_program "$jobs"; done
  run_loop
done
best_loop=$(fastest "${loop_seconds[@]}")

echo "cores: $(nproc), pitches: $pitch_count, ffmpeg cuts: $cut_count"
echo "plain ffmpeg loop runs: ${loop_seconds[*]} s"
for jobs in "${job_counts[@]}"; do
  read -r -a runs <<< "${program_seconds[$jobs]}"
  saved=$(grep -c '^Saved ' "$work/cli-$jobs.out")
  best=$(fastest "${runs[@]}")
  awk -v j="$jobs" -v a="$best" -v b="$best_loop" -v runs="${runs[*]}" -v saved="$saved" \
    'BEGIN { printf "--jobs %-2s runs: %s s, %s saved, ratio of the fastest to the loop: %.3f\n", j, runs, saved, a / b }'
done
